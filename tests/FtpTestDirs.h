#pragma once
// The folders of an FTP test: a fresh data folder with the client's folders in it, and the
// server's root with the user's home and the log of the commands the server received.
#include "TestDirs.h"

#include "ftp/uZelmor2FTP.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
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
    // Starts s and waits until ends (counted by its OnSessionEnd) is set or timeoutMs pass;
    // during runs right after the start. Returns the restarts made; s is freed.
    static int RunToEnd(zelmor::TZelmor2FTP *s, const int &ends, int timeoutMs,
                        const std::function<void(zelmor::TZelmor2FTP *)> &during)
    {
        s->Start();
        if (during)
            during(s);
        (void)QTest::qWaitFor([&] { return ends > 0; }, timeoutMs);
        QTest::qWait(20); // anything that would come after the end shows now
        const int restarts = s->Restarts();
        s->CloseLog();
        delete s;
        return restarts;
    }
    QString Dir(const QString &sub) const { return m_docs->Base() + sub; }
    QString Home() const { return m_server.path() + "/ZM0012345"; }

    std::unique_ptr<TSharedDocs> m_docs;
    QTemporaryDir m_server;
    QString m_cmdlog;
};
