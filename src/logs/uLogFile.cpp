#include "uLogFile.h"

#include "ShortLine.h"

#include "config/uComSettings.h"
#include "config/uPaths.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/TextCodec.h"
#include "platform/TimeStamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace zelmor {

QString LogDir()
{
    return WithSeparator(ClientFolder(TClientFolder::Log));
}

TLogFile::TLogFile(const QString &fileName) : m_fileName(fileName)
{
    if (!fileName.isEmpty()) {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        if (QFileInfo::exists(fileName)) {
            QFile f(fileName);
            if (!f.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
            const QByteArray data = f.readAll();
            for (QByteArray line : data.split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                m_lines << FromLocal8Bit(line);
            }
            if (data.endsWith('\n') || data.isEmpty())
                m_lines.removeLast();
        }
    }
    m_lines.prepend(Stamped(QStringLiteral("===== LOG START =====")));
}

TLogFile::~TLogFile()
{
    if (m_closed)
        return;
    try {
        Close();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

QString TLogFile::Stamped(const QString &text)
{
    return CurrentTimeStamp() + QStringLiteral(" : ") + text;
}

void TLogFile::Add(const QString &text)
{
    // One text is one line of the file, or the line bound would not hold when it is read back.
    m_lines.prepend(Stamped(ShortLine(text)));
    while (m_lines.size() > m_maxLines)
        m_lines.removeLast();
}

void TLogFile::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_lines.prepend(Stamped(QStringLiteral("===== LOG END  =====")));
    if (m_lines.isEmpty() || m_fileName.isEmpty())
        return;
    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    // Text in the code page of the system, as the helpdesk's tools expect.
    QByteArray out;
    ToLocal8Bit(text, out);
    // Replaced as a whole, so a failed write leaves the old log in place.
    QString why;
    if (!WriteFileAtomically(m_fileName, out, &why))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_fileName, why));
}

} // namespace zelmor
