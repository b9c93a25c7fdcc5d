#include "uFileQueue.h"

#include "platform/FileUtils.h"

#include <QFileInfo>

namespace zelmor {

void TFileQueue::Reset(const QString &dir)
{
    m_dir = dir;
    m_names.clear();
    m_error.clear();
    m_at = 0;
}

QString TFileQueue::Next(const std::function<bool(const QString &)> &skip,
                         const std::function<void(const QString &)> &unusable)
{
    for (bool scanned = false;; scanned = true) {
        while (m_at < m_names.size()) {
            const QString path = WithSeparator(m_dir) + m_names[m_at++];
            // Gone since the scan (sent, or taken away by its owner), or not to be sent.
            if (QFileInfo::exists(path) && !skip(path))
                return path;
        }
        if (scanned)
            return QString();
        m_names = ScanFiles(m_dir, QStringLiteral("*.*"), &m_error);
        m_at = 0;
        for (const QString &name : UnusableFileNames(m_dir))
            unusable(name);
    }
}

} // namespace zelmor
