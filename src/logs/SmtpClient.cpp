#include "SmtpClient.h"

#include "CurlLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QThread>

namespace zelmor {

namespace {

bool IsAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    return true;
}

// A header value as RFC 2047 encoded words when it holds more than printable ASCII; each
// word stays within the 75 characters a word may have, split between characters.
QByteArray HeaderText(const QString &text)
{
    if (IsAscii(text))
        return text.toLatin1();
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        QString one(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            one += text[++i];
        const QByteArray bytes = one.toUtf8();
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

QByteArray AngleAddress(const QString &address) { return "<" + address.toUtf8() + ">"; }

QByteArray SmtpUrl(const QString &host, int port)
{
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("smtp://%1:%2").arg(h).arg(port).toUtf8();
}

int OnProgress(void *cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *flag = static_cast<const std::atomic<bool> *>(cancel);
    return flag && flag->load() ? 1 : 0;
}

TMailFailure Classify(CURLcode rc, long serverCode)
{
    switch (rc) {
    case CURLE_OK:
        return TMailFailure::None;
    case CURLE_ABORTED_BY_CALLBACK:
        return TMailFailure::Cancelled;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return TMailFailure::NotReachable;
    case CURLE_OPERATION_TIMEDOUT:
        // A server that never greeted is as good as not there.
        return serverCode == 0 ? TMailFailure::NotReachable : TMailFailure::TimedOut;
    default:
        return serverCode >= 400 ? TMailFailure::Refused : TMailFailure::Broken;
    }
}

// The server's replies reach the header callback line by line; the last line of each
// ("554 5.7.1 ..." after continuation lines "250-...") is kept, for the user to be told
// the refusal in the server's words.
size_t OnReplyLine(char *data, size_t size, size_t count, void *replies)
{
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.size() >= 3 && (line.size() == 3 || line[3] == ' '))
        static_cast<QList<QByteArray> *>(replies)->append(line);
    return n;
}

// The last reply with the given code: the refusal, not the QUIT that followed it.
QByteArray ReplyWithCode(const QList<QByteArray> &replies, long code)
{
    const QByteArray prefix = QByteArray::number(code);
    for (auto it = replies.crbegin(); it != replies.crend(); ++it)
        if (it->startsWith(prefix) && (it->size() == 3 || it->at(3) == ' '))
            return *it;
    return QByteArray();
}

// Owns what one transfer needs and frees it whichever way the transfer ends.
struct TCurlMail {
    const TCurlApi &api;
    CURL *curl = api.easy_init();
    curl_mime *mime = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;
    explicit TCurlMail(const TCurlApi &a) : api(a) {}
    ~TCurlMail()
    {
        api.slist_free_all(recipients);
        api.slist_free_all(headers);
        api.mime_free(mime);
        if (curl)
            api.easy_cleanup(curl);
    }
    void AddHeader(curl_slist *&list, const QByteArray &line) { list = api.slist_append(list, line.constData()); }
};

void BuildMime(TCurlMail &m, const TMailMessage &message)
{
    const TCurlApi &api = m.api;
    m.mime = api.mime_init(m.curl);
    curl_mimepart *text = api.mime_addpart(m.mime);
    const QByteArray body = message.Text.toUtf8();
    api.mime_data(text, body.constData(), size_t(body.size()));
    api.mime_type(text, "text/plain; charset=utf-8");
    api.mime_encoder(text, IsAscii(message.Text) ? "7bit" : "quoted-printable");
    for (const TMailAttachment &a : message.Attachments) {
        curl_mimepart *part = api.mime_addpart(m.mime);
        // Copied by curl: the attachment is what the caller read, whatever the file does now.
        api.mime_data(part, a.Data.constData(), size_t(a.Data.size()));
        api.mime_filename(part, a.FileName.toUtf8().constData());
        api.mime_type(part, "application/octet-stream");
        api.mime_encoder(part, "base64");
    }
}

// A display name: a quoted string when it is plain ASCII, encoded words otherwise.
QByteArray DisplayName(const QString &name)
{
    if (!IsAscii(name))
        return HeaderText(name);
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

QByteArray DateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

void BuildHeaders(TCurlMail &m, const TMailMessage &message)
{
    QByteArray from = AngleAddress(message.Sender);
    if (!message.SenderName.isEmpty())
        from = DisplayName(message.SenderName) + " " + from;
    m.AddHeader(m.headers, "From: " + from);
    QByteArray to;
    for (const QString &r : message.Recipients) {
        m.AddHeader(m.recipients, AngleAddress(r));
        to += (to.isEmpty() ? "" : ", ") + AngleAddress(r);
    }
    m.AddHeader(m.headers, "To: " + to);
    m.AddHeader(m.headers, "Subject: " + HeaderText(message.Subject));
    m.AddHeader(m.headers, "Date: " + DateHeader());
}

} // namespace

TMailResult SendMail(const TMailMessage &message, const TMailLimits &limits, const std::atomic<bool> *cancel)
{
    TMailResult result;
    const TCurlApi *api = CurlApi(&result.Detail);
    if (!api) {
        result.Failure = TMailFailure::NoLibrary;
        return result;
    }
    // Outlives the handle: its cleanup may still read the reply to QUIT.
    QList<QByteArray> replies;
    TCurlMail m(*api);
    if (!m.curl) {
        result.Detail = QStringLiteral("no SMTP client available");
        return result;
    }
    BuildMime(m, message);
    BuildHeaders(m, message);
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray url = SmtpUrl(message.Host, message.Port);
    const QByteArray sender = AngleAddress(message.Sender);
    api->easy_setopt(m.curl, CURLOPT_URL, url.constData());
    api->easy_setopt(m.curl, CURLOPT_MAIL_FROM, sender.constData());
    api->easy_setopt(m.curl, CURLOPT_MAIL_RCPT, m.recipients);
    api->easy_setopt(m.curl, CURLOPT_HTTPHEADER, m.headers);
    api->easy_setopt(m.curl, CURLOPT_MIMEPOST, m.mime);
    api->easy_setopt(m.curl, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, limits.ConnectMs)));
    api->easy_setopt(m.curl, CURLOPT_TIMEOUT_MS, long(qMax(1, limits.TotalMs)));
    api->easy_setopt(m.curl, CURLOPT_NOSIGNAL, 1L); // runs off the main thread
    api->easy_setopt(m.curl, CURLOPT_ERRORBUFFER, error);
    api->easy_setopt(m.curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    api->easy_setopt(m.curl, CURLOPT_XFERINFODATA, cancel);
    api->easy_setopt(m.curl, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(m.curl, CURLOPT_HEADERFUNCTION, &OnReplyLine);
    api->easy_setopt(m.curl, CURLOPT_HEADERDATA, &replies);
    // Verified as always by libcurl (trust store and host name); a failed verification ends
    // the mail, it never goes on in plain text.
    api->easy_setopt(m.curl, CURLOPT_USE_SSL, long(message.Tls == 0 ? CURLUSESSL_NONE : message.Tls == 2 ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray caFile = QFile::encodeName(message.TlsCaFile.trimmed());
    if (!caFile.isEmpty())
        api->easy_setopt(m.curl, CURLOPT_CAINFO, caFile.constData());
    const CURLcode rc = api->easy_perform(m.curl);
    long code = 0;
    api->easy_getinfo(m.curl, CURLINFO_RESPONSE_CODE, &code);
    result.ServerCode = int(code);
    result.Failure = Classify(rc, code);
    if (rc == CURLE_OK)
        return result;
    // A refusal is told in the server's own words; the library's ("Weird server reply")
    // would hide why.
    const QByteArray refusal = result.Failure == TMailFailure::Refused ? ReplyWithCode(replies, code) : QByteArray();
    if (!refusal.isEmpty())
        result.Detail = QString::fromUtf8(refusal);
    else
        result.Detail = QString::fromUtf8(error[0] ? error : api->easy_strerror(rc));
    return result;
}

QString MailAddress(const QString &localPart, const QString &domain, const QString &fallback)
{
    // atext of RFC 5322: what a local part may hold without quotes.
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    QString local;
    for (QChar c : localPart) {
        const bool ok = c.unicode() < 0x80 && (c.isLetterOrNumber() || specials.contains(c) || c == QLatin1Char('.'));
        const QChar put = ok ? c : QLatin1Char('_');
        if (put == QLatin1Char('.') && (local.isEmpty() || local.endsWith(QLatin1Char('.'))))
            continue;
        local += put;
    }
    while (local.endsWith(QLatin1Char('.')))
        local.chop(1);
    if (local.isEmpty())
        local = fallback;
    return local + QLatin1Char('@') + domain;
}

TSmtpClient::TSmtpClient(QObject *parent) : QObject(parent) {}

TSmtpClient::~TSmtpClient()
{
    if (m_thread) {
        m_cancel->store(true);
        m_thread->wait();
        delete m_thread;
    }
}

void TSmtpClient::Send(const TMailMessage &message, const TMailLimits &limits)
{
    if (m_thread)
        return;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<TMailResult>();
    auto cancel = m_cancel;
    m_thread = QThread::create([message, limits, result, cancel] { *result = SendMail(message, limits, cancel.get()); });
    connect(m_thread, &QThread::finished, this, [this, result] {
        m_thread->deleteLater();
        m_thread = nullptr;
        emit Finished(*result);
    });
    m_thread->start();
}

} // namespace zelmor
