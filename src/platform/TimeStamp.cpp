#include "TimeStamp.h"

#include <QLocale>

#include <limits>

namespace zelmor {

namespace {

// The long time without a time zone, as a time stamp shows it.
QString TimeFormat(const QLocale &locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

} // namespace

QString FormatTimeStamp(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    const bool regional = locale.language() != QLocale::C;
    const QString date = regional ? locale.toString(when.date(), QLocale::ShortFormat)
                                  : when.date().toString(QStringLiteral("dd-MM-yyyy"));
    if (when.time() == QTime(0, 0))
        return date;
    const QString time = regional ? locale.toString(when.time(), TimeFormat(locale))
                                  : when.time().toString(QStringLiteral("HH:mm:ss"));
    return date + QLatin1Char(' ') + time;
}

QString CurrentTimeStamp()
{
    return CachedTimeStamp(QDateTime::currentMSecsSinceEpoch());
}

QString CachedTimeStamp(qint64 msecs)
{
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QString first, rest;
    const qint64 now = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    if (now != second) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(now * 1000);
        // Only the second's first millisecond can be midnight exactly; the rest show the time.
        first = FormatTimeStamp(start);
        rest = FormatTimeStamp(start.addMSecs(1));
        second = now;
    }
    return msecs == now * 1000 ? first : rest;
}

} // namespace zelmor
