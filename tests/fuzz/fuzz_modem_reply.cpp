// The modem's replies as the reply matcher sees them: a start and an end string, case rule and
// whether the strings are kept, then the bytes the line brings, cut into pieces anywhere.
// Input: flags, start length, end length, start, end, then the line's bytes.
#include "FuzzSupport.h"

#include "serial/ReplyMatcher.h"

using namespace zelmor;

namespace {

struct TOutcome {
    bool complete = false;
    qsizetype endsAt = -1; // offset in the stream just after the reply
    QByteArray reply;
};

TOutcome Match(const TReplySettings &settings, const QByteArray &line, quint32 seed)
{
    TReplyMatcher m;
    m.Arm(settings);
    TOutcome o;
    for (qsizetype at = 0; at < line.size();) {
        qsizetype n = line.size() - at;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            n = qMin<qsizetype>(n, 1 + (seed >> 16) % 61);
        }
        const qsizetype used = m.Feed(line.constData() + at, n);
        zfuzz::Check(used >= 0 && used <= n, "the matcher used bytes it was not given");
        if (m.Complete()) {
            zfuzz::Check(!m.Enabled(), "a complete matcher is still armed");
            o.complete = true;
            o.endsAt = at + used;
            o.reply = m.Reply();
            zfuzz::Check(m.Feed("more", 4) == 0, "a complete matcher took more bytes");
            break;
        }
        zfuzz::Check(used == n, "an incomplete matcher left bytes unused");
        at += n;
    }
    return o;
}

bool SameIgnoringCase(const QByteArray &a, const QByteArray &b, bool ignoreCase)
{
    return ignoreCase ? a.toLower() == b.toLower() : a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    TReplySettings s;
    s.IgnoreCase = data[0] & 1;
    s.IncludeStrings = data[0] & 2;
    const quint32 seed = quint32(data[0]) << 8 | 1u;
    const size_t startLen = data[1] % 16, endLen = data[2] % 16;
    size_t at = 3;
    if (size < at + startLen + endLen)
        return 0;
    s.StartString = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(startLen));
    at += startLen;
    s.EndString = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(endLen));
    at += endLen;
    const QByteArray line(reinterpret_cast<const char *>(data + at), qsizetype(size - at));

    const TOutcome whole = Match(s, line, 0);
    const TOutcome pieces = Match(s, line, seed);
    zfuzz::Check(whole.complete == pieces.complete && whole.endsAt == pieces.endsAt && whole.reply == pieces.reply,
                 "the reply depends on how the line's bytes were cut");
    if (!whole.complete)
        return 0;
    const QByteArray upTo = line.left(whole.endsAt);
    zfuzz::Check(whole.reply.size() <= TReplyMatcher::MaxReply + s.StartString.size() + s.EndString.size(),
                 "a reply longer than the matcher keeps");
    if (!s.EndString.isEmpty()) {
        zfuzz::Check(SameIgnoringCase(upTo.right(s.EndString.size()), s.EndString, s.IgnoreCase),
                     "a reply that completed before its end string came");
    }
    if (s.IncludeStrings) {
        zfuzz::Check(SameIgnoringCase(whole.reply.left(s.StartString.size()), s.StartString, s.IgnoreCase) &&
                         SameIgnoringCase(whole.reply.right(s.EndString.size()), s.EndString, s.IgnoreCase),
                     "a reply that does not hold its start and end strings");
    }
    // What lies between the strings is what the line brought, unless it ran past the bound.
    if (whole.endsAt <= TReplyMatcher::MaxReply) {
        const QByteArray body = s.IncludeStrings
            ? whole.reply.mid(s.StartString.size(), whole.reply.size() - s.StartString.size() - s.EndString.size())
            : whole.reply;
        zfuzz::Check(upTo.left(upTo.size() - s.EndString.size()).endsWith(body), "a reply that is not the line's text");
    }
    return 0;
}
