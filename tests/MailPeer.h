#pragma once
// The SMTP peer (aiosmtpd) and what it captured, for the tests of the mail to the helpdesk.
#include "Peers.h"

#include "config/Profile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

class TMailPeer {
public:
    // mode: accept, refuse-rcpt, refuse-data or silent (see tests/peers/smtpd_capture.py).
    // tls: the certificate's path without .pem and "offer" or "require" (STARTTLS).
    explicit TMailPeer(const QString &mode, const QStringList &tls = {})
        : m_peer(new TPeer(QStringLiteral("smtpd_capture.py"), QStringList{mode, m_out.path()} + tls)) {}
    int Port() const { return m_peer->Port(); }
    // The n-th mail the server accepted, waited for; empty when none came.
    QJsonObject Mail(int n = 1, int waitMs = 10000) const
    {
        const QString path = QDir(m_out.path()).filePath(QStringLiteral("mail%1.json").arg(n));
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(path) && t.elapsed() < waitMs)
            QTest::qWait(20);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    bool AnyMail() const { return QFile::exists(QDir(m_out.path()).filePath(QStringLiteral("mail1.json"))); }

private:
    QTemporaryDir m_out;
    std::unique_ptr<TPeer> m_peer;
};

// The decoded attachments of a captured mail: file name -> bytes, in the mail's order.
inline QList<QPair<QString, QByteArray>> Attachments(const QJsonObject &mail)
{
    QList<QPair<QString, QByteArray>> list;
    for (const QJsonValue &v : mail.value("attachments").toArray())
        list << qMakePair(v["filename"].toString(), QByteArray::fromBase64(v["data"].toString().toLatin1()));
    return list;
}

// Points the client's [SERVICE] mail settings in iniFile at port on 127.0.0.1.
inline void UseMailServer(const QString &iniFile, int port)
{
    zelmor::TProfileFile ini(iniFile);
    ini.WriteString("SERVICE", "MAILHOST", "127.0.0.1");
    ini.WriteInteger("SERVICE", "MAILPORT", port);
    ini.WriteString("SERVICE", "MAILDOMAIN", "clients.zelmor.test");
    ini.WriteString("SERVICE", "HELPDESK", "helpdesk@zelmor.test");
    ini.Flush();
}
