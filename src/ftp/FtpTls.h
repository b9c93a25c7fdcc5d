#pragma once
// The TLS side of an FTP session: the configuration both connections share, and the words
// for what went wrong. Verification is never switched off: the system's trust store and the
// host name, plus a private certificate authority when one is named.
#include "config/uComSettings.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

class QSslError;

namespace zelmor {

// Out of range counts as the default, "when offered".
TFtpTlsMode FtpTlsModeOf(int value);

// The control connection's configuration; false with the reason when caFile cannot be used.
bool MakeFtpTlsConfiguration(const QString &caFile, QSslConfiguration &config, QString *why);
// False with why when a certificate authority is named ([INTERNET] FTPTLSCAFILE) that cannot be
// read; checked without loading the TLS library.
bool FtpTlsCaFileReadable(const QString &caFile, QString *why);

// Of the trusted authorities, those that anchor the control connection's chain: in it, or
// named as the issuer of one of its certificates. A data connection trusts only these: a
// store of every system authority, built again for each data connection, cost more CPU than
// the rest of the transfer. Empty when none is found (then the caller keeps them all).
QList<QSslCertificate> AuthoritiesOfChain(const QList<QSslCertificate> &trusted, const QList<QSslCertificate> &chain);

// A refusal of AUTH TLS that means "not offered here": such a server is used in plain text
// when TLS is wanted only where offered. A 4xx is a passing fault, not a refusal.
bool AuthTlsNotOffered(int replyCode);

// A refusal of the login on a connection in plain text because the server wants it encrypted:
// 533 and 534 say so by their code (denied for the server's security policy), other refusals,
// a 421 that hangs up included, only in their words.
bool LoginRefusedForWantOfTls(int replyCode, const QString &text);

// The certificate's faults, as one line.
QString TlsErrorsText(const QList<QSslError> &errors);

} // namespace zelmor
