/*
 * Appends framed error reports to a plain text file. The constructor only picks the file name;
 * WriteHeader opens the file for appending, writes a blank line when the file already held text,
 * and then a frame of rule, time stamp and rule. WriteText writes only while the file is open, so
 * it has to follow a header that opened it. AppendErrorReport runs that order for one report, and
 * the destructor closes the file.
 */
#include "uSimpleExceptionLog.h"

#include "uLogFile.h"

#include "platform/FileUtils.h"
#include "platform/SharedFolders.h"
#include "platform/TimeStamp.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace zelmor {

TSimpleExceptionLog::TSimpleExceptionLog(const QString &fileName)
{
    m_file.setFileName(fileName.isEmpty() ? DefaultFileName() : fileName);
}

QString TSimpleExceptionLog::DefaultFileName()
{
    const QString name = ProgramBaseName() + QStringLiteral("_Err.log");
    const QString beside = ProgramDir() + QStringLiteral("log");
    const QFileInfo dir(beside);
    const QString file = WithSeparator(beside) + name;
    // The folder beside the program is used only if it exists and can be written, and the file in
    // it is absent or writable; otherwise the data directory's log folder.
    if (dir.isDir() && dir.isWritable() && (!QFileInfo::exists(file) || QFileInfo(file).isWritable()))
        return file;
    return LogDir() + name;
}

bool TSimpleExceptionLog::Open()
{
    if (m_file.isOpen()) {
        // A second header on a file that is still open gets the blank separator line.
        m_empty = false;
        return true;
    }
    QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // In append mode the size is the text already there, so an empty file gets no leading blank
    // line.
    m_empty = m_file.size() == 0;
    return true;
}

void TSimpleExceptionLog::Close()
{
    if (m_file.isOpen())
        m_file.close();
    m_empty = false;
}

void TSimpleExceptionLog::WriteLine(const QString &line)
{
    // Latin-1 bytes: characters outside it do not survive.
    m_file.write(line.toLatin1());
    m_file.write("\r\n");
}

void TSimpleExceptionLog::WriteHeader(int width)
{
    // A width of 0 means 100, and any smaller width is raised to 20. With 100, the rules are 100
    // "=" and the stamp is padded to 96, so "= " plus 96 plus " =" is also 100.
    if (width == 0)
        width = 100;
    width = qMax(width, 20);
    if (!Open())
        return;
    if (!m_empty)
        WriteLine(QString());
    const QString rule(width, QLatin1Char('='));
    WriteLine(rule);
    WriteLine(QStringLiteral("= ") + FormatTimeStamp(QDateTime::currentDateTime()).leftJustified(width - 4) +
              QStringLiteral(" ="));
    WriteLine(rule);
}

void TSimpleExceptionLog::WriteText(const QString &text, int indent)
{
    if (!m_file.isOpen())
        return;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A text that ends in a line break gives no extra empty line.
    if (t.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        WriteLine(QString(indent, QLatin1Char(' ')) + line);
    }
    // Flushed after every text, so the report reaches the disk even if the program ends soon
    // after.
    m_file.flush();
}

} // namespace zelmor

namespace zelmor {

bool AppendErrorReport(const QString &message, const QString &className, int width)
{
    TSimpleExceptionLog log;
    log.WriteHeader(width);
    if (!log.IsOpen())
        return false;
    QString text = message;
    // The message always ends with a full stop before the class line follows.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    log.WriteText(text + QStringLiteral("\n\nException class: ") + className + QLatin1Char('\n') +
                      QString(width, QLatin1Char('-')),
                  0);
    return true;
}

} // namespace zelmor
