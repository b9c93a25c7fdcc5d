/*
 * Builds the TLS setup for FTP sessions and reads server replies for what they say about TLS.
 * MakeFtpTlsConfiguration starts from Qt's defaults with peer verification and session reuse, then
 * adds a PEM or DER authority file to the system store. AuthoritiesOfChain matches certificates by
 * sorted name keys, and the remaining helpers turn reply codes and errors into decisions and text.
 */
#include "FtpTls.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>

namespace zelmor {

TFtpTlsMode FtpTlsModeOf(int value)
{
    // Example: 1, -1 or 7 all give WhenOffered; only 0 and 2 choose another mode.
    switch (value) {
    case 0: return TFtpTlsMode::Never;
    case 2: return TFtpTlsMode::Required;
    default: return TFtpTlsMode::WhenOffered;
    }
}

bool MakeFtpTlsConfiguration(const QString &caFile, QSslConfiguration &config, QString *why)
{
    config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    // The data connections resume the control connection's session: servers demand it, so
    // that nobody else can take over a data connection.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    config.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
    // A blank or whitespace-only name leaves the system store as the only trust.
    if (caFile.trimmed().isEmpty())
        return true;
    const QString path = caFile.trimmed();
    QList<QSslCertificate> cas = QSslCertificate::fromPath(path, QSsl::Pem);
    // PEM is tried first; a DER file yields nothing as PEM and is read on the second try.
    if (cas.isEmpty())
        cas = QSslCertificate::fromPath(path, QSsl::Der);
    if (cas.isEmpty()) {
        // An unreadable file keeps the reason FtpTlsCaFileReadable wrote; only a readable one gets
        // the "no certificate" text.
        if (FtpTlsCaFileReadable(path, why))
            *why = QStringLiteral("%1 holds no certificate ([INTERNET] FTPTLSCAFILE)").arg(path);
        return false;
    }
    // Besides the system's: adding to the configuration alone would end the loading of the
    // system's authorities on demand, and trust only the named one.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + cas);
    return true;
}

namespace {

QString NameKey(const QSslCertificate &c, bool issuer)
{
    QStringList parts;
    const QList<QByteArray> attributes = issuer ? c.issuerInfoAttributes() : c.subjectInfoAttributes();
    for (const QByteArray &a : attributes)
        parts << QString::fromLatin1(a) + u'=' + (issuer ? c.issuerInfo(a) : c.subjectInfo(a)).join(u'+');
    // Sorted so attribute order does not matter: O=B then CN=A, and CN=A then O=B, both give
    // "CN=A\nO=B".
    parts.sort();
    return parts.join(u'\n');
}

} // namespace

QList<QSslCertificate> AuthoritiesOfChain(const QList<QSslCertificate> &trusted, const QList<QSslCertificate> &chain)
{
    QStringList issuers;
    for (const QSslCertificate &c : chain)
        issuers << NameKey(c, true);
    // A trusted authority is kept when it is itself in the chain, or its subject key equals the
    // issuer key of any chain certificate.
    QList<QSslCertificate> anchors;
    for (const QSslCertificate &ca : trusted)
        if (chain.contains(ca) || issuers.contains(NameKey(ca, false)))
            anchors << ca;
    return anchors;
}

bool FtpTlsCaFileReadable(const QString &caFile, QString *why)
{
    const QString path = caFile.trimmed();
    if (path.isEmpty() || QFileInfo(path).isReadable())
        return true;
    *why = QStringLiteral("%1 cannot be read ([INTERNET] FTPTLSCAFILE)").arg(path);
    return false;
}

bool AuthTlsNotOffered(int replyCode) { return replyCode >= 500 && replyCode < 600; }

bool LoginRefusedForWantOfTls(int replyCode, const QString &text)
{
    if (replyCode == 533 || replyCode == 534)
        return true;
    static const QRegularExpression wantsTls(QStringLiteral("TLS|SSL|encrypt|secur|clear ?text"), QRegularExpression::CaseInsensitiveOption);
    // Example: "530 Please use AUTH TLS" matches, "530 Login incorrect" does not, and a 2xx never
    // does.
    return replyCode >= 400 && replyCode < 600 && text.contains(wantsTls);
}

QString TlsErrorsText(const QList<QSslError> &errors)
{
    QStringList parts;
    // A message repeated across errors appears once, in first-seen order.
    for (const QSslError &e : errors)
        if (!parts.contains(e.errorString()))
            parts << e.errorString();
    return parts.join(QStringLiteral("; "));
}

} // namespace zelmor
