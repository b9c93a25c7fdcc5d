#include "uFileLedger.h"

#include "platform/FileUtils.h"

#include <QFileInfo>

namespace zelmor {

namespace {
QString PostNameKey(const QString &postFile, const QString &name) { return postFile + QLatin1Char('\n') + name; }
} // namespace

TFileLedger::TFileLedger(const QString &dataDir)
    : m_fetchPath(dataDir + QStringLiteral("zm2fetched.txt")), m_sent(dataDir + QStringLiteral("zm2sent.txt")),
      m_sending(dataDir + QStringLiteral("zm2sending.txt")), m_fetched(m_fetchPath)
{
}

QString TFileLedger::SendReadError() const
{
    return !m_sent.ReadError().isEmpty() ? m_sent.ReadError() : m_sending.ReadError();
}

void TFileLedger::SettleSends()
{
    m_sending.Settle([this](const QString &path, const QString &postFile) {
        return !FileExists(path) || (!postFile.isEmpty() && (!FileExists(postFile) || m_sent.Contains(path, postFile))) ||
               (postFile.isEmpty() && m_sent.Contains(path));
    });
}

void TFileLedger::SendSettled(const QString &path, const QString &postFile)
{
    if (postFile.isEmpty() && !FileExists(path) && !SyncFolder(QFileInfo(path).absolutePath()))
        return;
    m_sending.Done(path, postFile);
}

void TFileLedger::SkipPostName(const QString &postFile, const QString &name)
{
    m_skippedNames.insert(PostNameKey(postFile, name));
    m_postIncomplete.insert(postFile);
}

bool TFileLedger::PostNameSkipped(const QString &postFile, const QString &name) const
{
    return m_skippedNames.contains(PostNameKey(postFile, name));
}

bool TFileLedger::Placed(const QString &serverName, const QString &localPath)
{
    return m_fetched.Placed(serverName, localPath, QFileInfo(localPath).size(), TFetchJournal::HashOfFile(localPath));
}

bool TFileLedger::FirstFetchFailure(const QString &serverName)
{
    if (m_fetchFailures.contains(serverName))
        return false;
    m_fetchFailures.insert(serverName);
    return true;
}

void TFileLedger::Compact()
{
    m_sending.Compact();
    m_fetched.Compact();
}

} // namespace zelmor
