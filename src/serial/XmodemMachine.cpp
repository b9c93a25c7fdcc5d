// The Xmodem protocol alone: see Xmodem.h.
#include "Xmodem.h"

namespace zelmor {

using namespace xm;

namespace {

// The sum of the bytes modulo 256; for example, 0x80 and 0x90 give 0x10.
quint8 Checksum(const char *data, qsizetype n)
{
    quint8 sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum = quint8(sum + quint8(data[i]));
    return sum;
}

// This is CRC-16 with polynomial 0x1021, a starting value of 0 and the high bit first, the Xmodem
// CRC; "123456789" gives 0x31C3. Only transmit uses it.
quint16 Crc16(const char *data, qsizetype n)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= quint16(quint8(data[i])) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

} // namespace

void TXmodemMachine::SendByte(char c)
{
    // No allocation for the one-byte answers of every block.
    static const char bytes[] = {ACK, NAK, EOT};
    // The three common answers are wrapped from the static table without a copy, which is valid
    // because Send may use its bytes only during the call.
    const char *b = static_cast<const char *>(memchr(bytes, c, sizeof bytes));
    Send(b ? QByteArray::fromRawData(b, 1) : QByteArray(1, c));
}

// Codes that are not known give text such as "Error 9".
QString XmodemErrorText(int code)
{
    switch (code) {
    case xeOK: return QStringLiteral("OK");
    case xeCancelRequested: return QStringLiteral("Cancel requested");
    case xeCancelledByPeer: return QStringLiteral("Cancelled by remote");
    case xeTooManyErrors: return QStringLiteral("Too many errors");
    case xeNoStart: return QStringLiteral("Remote did not start");
    case xeSequence: return QStringLiteral("Block sequence error");
    case xeCarrierLost: return QStringLiteral("Carrier lost");
    case xeFileError: return QStringLiteral("File error");
    }
    return QStringLiteral("Error %1").arg(code);
}

QString TXmodemMachine::StatusText() const
{
    switch (m_state) {
    case Idle: return m_lastError == xeOK ? QStringLiteral("OK") : XmodemErrorText(m_lastError);
    case TxWaitStart:
    case RxWaitStart: return QStringLiteral("Waiting for remote");
    case TxWaitEotAck: return QStringLiteral("Ending transfer");
    // A non-zero error count means the current block is being retried.
    default: return m_errors ? QStringLiteral("Retrying block %1").arg(m_block) : QStringLiteral("Transferring");
    }
}

void TXmodemMachine::Finish(int code, bool sendCancel)
{
    if (m_state == Idle)
        return;
    // The state becomes Idle before any callback runs, so Feed's loops stop and a Finished handler
    // may start the next transfer.
    m_state = Idle;
    m_lastError = code;
    if (ArmTimer)
        ArmTimer(0);
    static const char cancel[] = {CAN, CAN};
    if (sendCancel && Send)
        Send(QByteArray::fromRawData(cancel, 2));
    if (Finished)
        Finished(code);
}

bool TXmodemMachine::CountError()
{
    // With MaxErrors at 10, the eleventh error in a row cancels the transfer.
    if (++m_errors > MaxErrors) {
        Finish(xeTooManyErrors, true);
        return false;
    }
    return true;
}

void TXmodemMachine::Cancel() { Finish(xeCancelRequested, true); }

void TXmodemMachine::CarrierLost() { Finish(xeCarrierLost, false); }

// ---- transmit ----

void TXmodemMachine::StartTransmit()
{
    m_state = TxWaitStart;
    m_block = 1;
    m_errors = m_starts = 0;
    m_bytes = 0;
    m_eof = false;
    m_lastWasCan = false;
    m_crc = false;
    m_lastError = xeOK;
    m_packet.clear();
    ArmTimer(HandshakeWaitTicks);
}

void TXmodemMachine::TxNextBlock()
{
    char buf[BlockSize];
    // The offset is the count of acknowledged bytes; after three full blocks it is 384.
    const qint64 n = ReadBlock ? ReadBlock(m_bytes, buf, BlockSize) : -1;
    if (n < 0) {
        Finish(xeFileError, true);
        return;
    }
    // The end of the file sends EOT, and the error count is reset, so retries of the EOT get their
    // own count.
    if (n == 0) {
        m_eof = true;
        m_state = TxWaitEotAck;
        m_errors = 0;
        SendByte(EOT);
        ArmTimer(HandshakeWaitTicks);
        return;
    }
    // The packet is 132 bytes with a checksum, or 133 with a CRC.
    m_packet.resize(3 + BlockSize + (m_crc ? 2 : 1));
    char *p = m_packet.data();
    p[0] = SOH;
    // The block number goes out as its low byte plus the complement. Block 3 gives 0x03 and 0xFC;
    // block 256 gives 0x00 and 0xFF.
    p[1] = char(m_block & 0xFF);
    p[2] = char(0xFF - (m_block & 0xFF));
    memcpy(p + 3, buf, size_t(n));
    // A short last block is padded with SUB; 100 bytes of the file get 28 SUB bytes.
    memset(p + 3 + n, SUB, size_t(BlockSize - n));
    if (m_crc) {
        const quint16 crc = Crc16(p + 3, BlockSize);
        p[3 + BlockSize] = char(crc >> 8);
        p[4 + BlockSize] = char(crc & 0xFF);
    } else {
        p[3 + BlockSize] = char(Checksum(p + 3, BlockSize));
    }
    // This counts only the file's bytes, so the padding is never added to m_bytes on ACK.
    m_need = n; // bytes of the file in this block
    m_state = TxWaitAck;
    TxSendBlock();
}

void TXmodemMachine::TxSendBlock()
{
    // A retry resends the packet already built, without reading the file again.
    Send(m_packet);
    ArmTimer(HandshakeWaitTicks);
}

void TXmodemMachine::TxRetry()
{
    if (!CountError())
        return;
    if (m_state == TxWaitEotAck) {
        SendByte(EOT);
        ArmTimer(HandshakeWaitTicks);
    } else {
        TxSendBlock();
    }
}

void TXmodemMachine::TxFeed(char c)
{
    // Two CANs in a row cancel the transfer, while any other byte between them resets the count.
    const bool can = c == CAN;
    const bool twoCans = can && m_lastWasCan;
    m_lastWasCan = can && !twoCans;
    if (twoCans) {
        Finish(xeCancelledByPeer, false);
        return;
    }
    switch (m_state) {
    case TxWaitStart:
        // The first start byte decides between CRC and checksum for the whole transfer; other
        // bytes are ignored.
        if (c == NAK || c == 'C') {
            m_crc = c == 'C';
            m_errors = 0;
            TxNextBlock();
        }
        break;
    case TxWaitAck:
        if (c == ACK) {
            m_bytes += m_need;
            ++m_block;
            m_errors = 0;
            TxNextBlock();
        } else if (c == NAK) {
            TxRetry();
        }
        break;
    case TxWaitEotAck:
        if (c == ACK)
            Finish(xeOK, false);
        else if (c == NAK)
            TxRetry();
        break;
    default:
        break;
    }
}

// ---- receive ----

void TXmodemMachine::StartReceive()
{
    m_state = RxWaitStart;
    m_block = 1;
    m_errors = 0;
    // The first NAK counts as one start. With HandshakeRetries at 10, nine more are sent on
    // time-outs, and the tenth time-out gives up, just as on transmit.
    m_starts = 1;
    m_bytes = 0;
    m_crc = false;
    m_lastWasCan = false;
    m_lastError = xeOK;
    m_packet.clear();
    SendByte(NAK);
    ArmTimer(HandshakeWaitTicks);
}

void TXmodemMachine::RxNak()
{
    m_packet.clear();
    if (!CountError())
        return;
    // A partly received block is dropped, and the machine goes back to waiting for a header.
    m_state = m_state == RxInBlock ? RxWaitBlock : m_state;
    SendByte(NAK);
    ArmTimer(HandshakeWaitTicks);
}

void TXmodemMachine::RxBlockDone()
{
    const char *p = m_packet.constData();
    // SOH packets leave 128 data bytes and STX packets 1024, after taking off the header, number,
    // complement and checksum.
    const qsizetype len = m_packet.size() - 4; // header, number, complement, checksum
    const quint8 num = quint8(p[1]), cpl = quint8(p[2]);
    // This is set before the checks, so every outcome next waits for a header.
    m_state = RxWaitBlock;
    // The number and its complement must add up to 0xFF, for example 0x03 plus 0xFC.
    if (quint8(num + cpl) != 0xFF || quint8(p[3 + len]) != Checksum(p + 3, len)) {
        RxNak();
        return;
    }
    // Expecting block 5 and getting block 4 again is acknowledged without being written. Because
    // of the low byte, expecting 256 and getting 255 counts as a repeat too.
    if (num == quint8((m_block - 1) & 0xFF) && m_block > 1) {
        // Our ACK was lost: the sender repeats the last block.
        m_packet.clear();
        SendByte(ACK);
        ArmTimer(HandshakeWaitTicks);
        return;
    }
    if (num != quint8(m_block & 0xFF)) {
        Finish(xeSequence, true);
        return;
    }
    // The whole block is written, padding included, straight out of m_packet's bytes.
    if (!WriteBlock || !WriteBlock(QByteArray::fromRawData(p + 3, len))) {
        Finish(xeFileError, true);
        return;
    }
    m_packet.resize(0); // keeps its room for the next block
    m_bytes += len;
    ++m_block;
    m_errors = 0;
    SendByte(ACK);
    ArmTimer(HandshakeWaitTicks);
}

void TXmodemMachine::RxFeed(const char *data, qsizetype size, qsizetype &i)
{
    if (m_state == RxInBlock) {
        // Only what the block lacks is taken. With 100 of 132 bytes and a chunk of 50, 32 are
        // taken and the other 18 are left for the next call.
        const qsizetype take = qMin(size - i, m_need - m_packet.size());
        m_packet.append(data + i, take);
        i += take;
        if (m_packet.size() == m_need)
            RxBlockDone();
        else
            ArmTimer(CharWaitTicks);
        return;
    }
    const char c = data[i++];
    const bool can = c == CAN;
    const bool twoCans = can && m_lastWasCan;
    m_lastWasCan = can && !twoCans;
    if (twoCans) {
        Finish(xeCancelledByPeer, false);
    } else if (c == SOH || c == STX) {
        m_state = RxInBlock;
        // The expected size is 132 bytes for SOH and 1028 for STX, and both end in a single
        // checksum byte.
        m_need = 3 + (c == SOH ? BlockSize : 1024) + 1;
        m_packet.resize(0);
        m_packet.reserve(m_need);
        m_packet.append(c);
        ArmTimer(CharWaitTicks);
    } else if (c == EOT) {
        if (EndOfData && !EndOfData()) {
            Finish(xeFileError, true);
            return;
        }
        // The ACK is sent before Finish because Finish sends nothing on success.
        SendByte(ACK);
        Finish(xeOK, false);
    }
    // Anything else is line noise between blocks.
}

// ---- both ----

qsizetype TXmodemMachine::Feed(const char *data, qsizetype size)
{
    // Using nothing leaves the bytes with the caller.
    if (m_state == Idle)
        return 0;
    qsizetype i = 0;
    if (m_state == TxWaitStart || m_state == TxWaitAck || m_state == TxWaitEotAck) {
        // Start requests that waited together are one: the receiver repeated its NAK only
        // because nobody answered yet, and taking the second as a NAK of block 1 sends it
        // twice (lrzsz's rx then stalls for its time-out before it takes the EOT).
        const bool starting = m_state == TxWaitStart;
        while (i < size && m_state != Idle) {
            // This applies only to a call that began before the start: further NAK or 'C' bytes in
            // the same chunk after block 1 went out are dropped. For example, "CC" sends block 1
            // once.
            if (starting && m_state == TxWaitAck && m_block == 1 && (data[i] == NAK || data[i] == 'C')) {
                ++i;
                continue;
            }
            TxFeed(data[i++]);
        }
        // The count is less than size only when the transfer finished inside the data.
        return i;
    }
    // RxFeed moves i itself, by one byte or by as much of a block as is there.
    while (i < size && m_state != Idle)
        RxFeed(data, size, i);
    return i;
}

void TXmodemMachine::Timeout()
{
    switch (m_state) {
    case TxWaitStart:
        // The transmitter sends nothing while it waits; the tenth time-out gives xeNoStart.
        if (++m_starts >= HandshakeRetries)
            Finish(xeNoStart, true);
        else
            ArmTimer(HandshakeWaitTicks);
        break;
    case TxWaitAck:
    case TxWaitEotAck:
        // No answer to a block or to the EOT counts as an error and sends it again.
        TxRetry();
        break;
    case RxWaitStart:
        if (++m_starts > HandshakeRetries) {
            Finish(xeNoStart, true);
        } else {
            SendByte(NAK);
            ArmTimer(HandshakeWaitTicks);
        }
        break;
    case RxWaitBlock:
    case RxInBlock:
        // Silence inside a block or between blocks sends a NAK and counts as an error.
        RxNak();
        break;
    case Idle:
        break;
    }
}

} // namespace zelmor
