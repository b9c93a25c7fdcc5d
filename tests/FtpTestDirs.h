#pragma once
// The folders of an FTP test: a fresh data folder with the client's folders in it, and the
// server's root with the user's home and the log of the commands the server received.
#include "TestDirs.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

class TFtpTestDirs {
protected:
    void ResetDirs()
    {
        m_docs = std::make_unique<TSharedDocs>();
        for (const char *d : {"", "log", "msg", "msg/in", "msg/out", "zelpost"})
            QDir().mkpath(Dir(d));
        QDir(m_server.path()).removeRecursively();
        QDir().mkpath(Home());
        m_cmdlog = m_server.path() + "/commands.log";
    }
    QString Dir(const QString &sub) const { return m_docs->Base() + sub; }
    QString Home() const { return m_server.path() + "/ZM0012345"; }

    std::unique_ptr<TSharedDocs> m_docs;
    QTemporaryDir m_server;
    QString m_cmdlog;
};
