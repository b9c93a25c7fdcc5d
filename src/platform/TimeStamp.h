#pragma once
#include <QDateTime>
#include <QString>

namespace zelmor {

// The user's short date, a blank and the long time (hours, minutes, seconds); the time is
// left out when the value is midnight exactly. Day-month-year where the system has no
// regional settings of its own.
QString FormatTimeStamp(const QDateTime &when);
// The time stamp of now. Worked out once a second: a log stamps every command, and the
// local time and the locale's formats are costly to look up each time.
QString CurrentTimeStamp();
// The time stamp of a moment (milliseconds since the epoch) through the same cache.
QString CachedTimeStamp(qint64 msecsSinceEpoch);

} // namespace zelmor
