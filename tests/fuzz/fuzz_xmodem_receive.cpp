// Xmodem blocks from the far end, received: the bytes cut into pieces anywhere, with or without
// the timer running out between pieces. Only whole, checked blocks reach the file, each once,
// and the answers on the line are the protocol's own.
#include "FuzzSupport.h"

#include "serial/Xmodem.h"

using namespace zelmor;

namespace {

// Holds what one receive run produced. sent is every byte the receiver put on the line, written is
// the blocks handed to WriteBlock joined together, finished is each code passed to Finished, and
// counted is the receiver's own byte count.
struct TOutcome {
    QByteArray sent;
    QByteArray written;
    QList<int> finished;
    qint64 counted = 0;
};

TOutcome Receive(const QByteArray &line, quint32 seed, bool timeouts)
{
    TXmodemMachine m;
    TOutcome o;
    m.Send = [&](const QByteArray &b) { o.sent += b; };
    m.WriteBlock = [&](const QByteArray &b) {
        // Every block reaching the file is xm::BlockSize or 1024 bytes long.
        zfuzz::Check(b.size() == xm::BlockSize || b.size() == 1024, "a block of another size was written");
        o.written += b;
        // The write always succeeds, so a refusal never comes from the file side.
        return true;
    };
    m.ArmTimer = [](long ticks) { zfuzz::Check(ticks >= 0, "a negative wait"); };
    m.Finished = [&](int code) { o.finished << code; };
    m.StartReceive();
    // Feeding stops once the receiver is no longer in progress, and the rest of the line is
    // dropped.
    for (qsizetype at = 0; at < line.size() && m.InProgress();) {
        qsizetype n = line.size() - at;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            // With a non-zero seed, each piece is 1 to 150 bytes, drawn from a linear congruential
            // step. Seed 0 feeds the line in one piece.
            n = qMin<qsizetype>(n, 1 + (seed >> 16) % 150);
        }
        const qsizetype used = m.Feed(line.constData() + at, n);
        zfuzz::Check(used >= 0 && used <= n, "the receiver used bytes it was not given");
        // A running receiver must take every byte it is given. Only a finished one may stop short.
        zfuzz::Check(used == n || !m.InProgress(), "a running receiver left bytes unused");
        at += n;
        // The timeout decision reuses the seed just advanced, so roughly one piece in five is
        // followed by a timeout.
        if (timeouts && (seed >> 8) % 5 == 0)
            m.Timeout();
    }
    o.counted = m.BytesTransferred();
    // A finished receiver must refuse further input.
    if (!m.InProgress())
        zfuzz::Check(m.Feed("\x01", 1) == 0, "a finished receiver took more bytes");
    return o;
}

// These checks hold for any run, however the line was cut and whether or not timeouts occurred.
void Sound(const TOutcome &o, const QByteArray &line)
{
    zfuzz::Check(o.finished.size() <= 1, "a transfer finished more than once");
    zfuzz::Check(o.counted == o.written.size(), "the count differs from what was written");
    zfuzz::Check(o.written.size() <= line.size(), "more written than the line brought");
    for (char c : o.sent)
        zfuzz::Check(c == xm::ACK || c == xm::NAK || c == xm::CAN || c == 'C', "a byte on the line that is no answer");
    const qsizetype cans = o.sent.count(xm::CAN);
    // A cancel is exactly two CAN bytes, and they are the last bytes sent.
    zfuzz::Check(cans == 0 || (cans == 2 && o.sent.endsWith(QByteArray(2, xm::CAN))),
                 "a cancel that is not two CANs at the end");
    if (!o.finished.isEmpty() && o.finished.first() == xeOK)
        zfuzz::Check(line.contains(xm::EOT), "a transfer ended well without an end of transmission");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Or-ing in 1 keeps the seed non-zero, so the pieces run is always cut. For example, bytes
    // 0x12 0x34 give seed 0x1235.
    const quint32 seed = quint32(data[0]) << 8 | data[1] | 1u;
    const QByteArray line(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const TOutcome whole = Receive(line, 0, false);
    const TOutcome pieces = Receive(line, seed, false);
    Sound(whole, line);
    Sound(pieces, line);
    // The whole run and the cut run must agree on everything they sent, wrote and reported. The
    // run with timeouts is only checked by Sound, since timeouts may change the outcome.
    zfuzz::Check(whole.sent == pieces.sent && whole.written == pieces.written && whole.finished == pieces.finished,
                 "the transfer depends on how the line's bytes were cut");
    Sound(Receive(line, seed, true), line);
    return 0;
}
