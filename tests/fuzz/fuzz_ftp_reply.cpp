// FTP replies from a server: the byte stream cut into pieces wherever the network may cut it.
// The pieces must give the same replies, and the same verdict, as the stream in one piece.
#include "FuzzSupport.h"

#include "ftp/FtpReply.h"

using namespace zelmor;

namespace {

struct TOutcome {
    QList<TFtpReply> replies;
    bool ok = true;
};

TOutcome Parse(const QByteArray &bytes, quint32 seed)
{
    TFtpReplyParser parser;
    TOutcome o;
    for (qsizetype at = 0; at < bytes.size() && o.ok;) {
        qsizetype n = bytes.size();
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            n = 1 + (seed >> 16) % 97;
        }
        QString error;
        o.ok = parser.Feed(bytes.mid(at, n), o.replies, &error);
        zfuzz::Check(o.ok || !error.isEmpty(), "a refused reply stream gives no reason");
        at += n;
    }
    // After a refusal the parser refuses everything until it is reset, then starts afresh.
    if (!o.ok) {
        QList<TFtpReply> more;
        zfuzz::Check(!parser.Feed("220 ok\r\n", more) && more.isEmpty(), "a refused parser took more input");
        parser.Reset();
        zfuzz::Check(parser.Feed("220 ok\r\n", more) && more.size() == 1 && more[0].Code == 220,
                     "a reset parser does not read a plain reply");
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose where the stream is cut.
    const quint32 seed = quint32(data[0]) << 8 | data[1] | 1u;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const TOutcome whole = Parse(bytes, 0);
    const TOutcome pieces = Parse(bytes, seed);
    zfuzz::Check(whole.ok == pieces.ok, "the verdict depends on how the stream was cut");
    zfuzz::Check(whole.replies.size() == pieces.replies.size(), "the replies depend on how the stream was cut");
    for (qsizetype i = 0; i < whole.replies.size(); ++i) {
        const TFtpReply &r = whole.replies[i];
        zfuzz::Check(r.Code == pieces.replies[i].Code && r.Lines == pieces.replies[i].Lines,
                     "a reply depends on how the stream was cut");
        zfuzz::Check(r.Code >= 100 && r.Code <= 599, "a reply code out of range", QString::number(r.Code));
        zfuzz::Check(!r.Lines.isEmpty() && r.Lines.first().startsWith(QString::number(r.Code)),
                     "a reply whose first line does not carry its code");
        zfuzz::Check(r.AnnouncedSize() >= -1, "a negative announced size");
        zfuzz::Check(r.Text().size() <= TFtpReplyParser::kMaxReply + TFtpReplyParser::kMaxLine,
                     "a reply longer than the parser allows");
    }
    return 0;
}
