// The Xmodem state machine with scripted bytes from the far end: what it sends, what it
// writes and how each transfer ends.
#include "serial/Xmodem.h"

#include <QtTest>

using namespace zelmor;
using namespace zelmor::xm;

namespace {

// One scripted event for the machine: Bytes goes through Feed as a single read, and the other
// kinds call Timeout, Cancel or CarrierLost with no bytes.
struct Step {
    enum Kind { Bytes, Timeout, Cancel, Carrier } kind = Bytes;
    QByteArray bytes;
};
using Script = QList<Step>;

// B feeds a whole byte array in one read, while C feeds a single byte, so a script can split input
// at any point.
Step B(const QByteArray &b) { return {Step::Bytes, b}; }
Step C(char c) { return {Step::Bytes, QByteArray(1, c)}; }
const Step T{Step::Timeout, {}};
const Step Cancel{Step::Cancel, {}};
const Step Carrier{Step::Carrier, {}};
// Repeats one step n times, for the retry limits such as ten silent timeouts.
Script Times(const Step &s, int n) { return Script(n, s); }

// Deterministic bytes that differ for each k, so two blocks written in the wrong order or twice
// never compare equal; the & 0xFF keeps each value in byte range.
QByteArray Payload(int k, int size = BlockSize)
{
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((k * 37 + i * 11) & 0xFF);
    return p;
}

// CRC-16 with polynomial 0x1021, initial value 0 and no final xor, processed high bit first, as a
// CRC-mode sender appends it.
quint16 Crc(const QByteArray &d)
{
    quint16 crc = 0;
    for (char ch : d) {
        // Each byte enters the top eight bits before the eight shift steps.
        crc ^= quint16(quint8(ch)) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// Faults corrupt a block so that the receiver rejects it: BadSum changes only the checksum byte
// and BadComplement only the inverted block number.
enum Fault { None, BadSum, BadComplement };

// One block as a sender puts it on the line.
QByteArray Blk(int n, const QByteArray &data, Fault fault = None, bool crc = false)
{
    QByteArray b;
    // A 1024-byte payload gets STX and any other size gets SOH, so the machine's choice of block
    // length is exercised through this header byte.
    b += data.size() == 1024 ? STX : SOH;
    b += char(n & 0xFF);
    // The complement is 0xFF minus the low byte of the number, so block 1 carries 0x01 0xFE;
    // BadComplement writes 0x00 in its place.
    b += char(fault == BadComplement ? 0x00 : 0xFF - (n & 0xFF));
    b += data;
    // In CRC mode the Fault argument is ignored, and the two CRC bytes go high byte first.
    if (crc) {
        const quint16 c = Crc(data);
        b += char(c >> 8);
        b += char(c & 0xFF);
    } else {
        // The checksum is the byte sum modulo 256, and BadSum sends it plus one, so a 128-byte
        // block is 3 + 128 + 1 = 132 bytes.
        quint8 sum = 0;
        for (char ch : data)
            sum = quint8(sum + quint8(ch));
        b += char(fault == BadSum ? sum + 1 : sum);
    }
    return b;
}

// Pads short data with SUB up to BlockSize, so 72 bytes gain 56 SUB bytes, matching the last block
// a sender puts out.
QByteArray Padded(const QByteArray &d) { return d + QByteArray(BlockSize - d.size(), SUB); }

QByteArray Rep(char c, int n) { return QByteArray(n, c); }

// What one script run produced: every byte handed to Send, each Finished code in order so a test
// can demand exactly one, and the count returned by the last Feed.
struct Run {
    QByteArray sent, written;
    QList<int> finishes;
    qsizetype lastUsed = 0;
};

// Installs Send and Finished on the machine, replacing any Send set earlier, so bytes sent before
// Play are not in r.sent.
Run Play(TXmodemMachine &m, const Script &script)
{
    Run r;
    m.Send = [&r](const QByteArray &b) { r.sent += b; };
    // The timer is a no-op, so time only passes where the script has a T step.
    m.ArmTimer = [](long) {};
    m.Finished = [&r](int code) { r.finishes << code; };
    for (const Step &s : script) {
        switch (s.kind) {
        case Step::Bytes: r.lastUsed = m.Feed(s.bytes); break;
        case Step::Timeout: m.Timeout(); break;
        case Step::Cancel: m.Cancel(); break;
        case Step::Carrier: m.CarrierLost(); break;
        }
    }
    return r;
}

} // namespace

// Needed so QTest::addColumn<Script> can carry whole scripts in the data rows.
Q_DECLARE_METATYPE(Script)

class TestXmodemMachine : public QObject {
    Q_OBJECT
private slots:
    void receive_data();
    void receive();
    void receiveWriteFailure();
    void transmit_data();
    void transmit();
    void transmitReadFailure();
};

// In each expected sent value, the first NAK is the start request; each accepted block and the
// final EOT get one ACK.
void TestXmodemMachine::receive_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("sent");

    const QByteArray p1 = Payload(1), p2 = Payload(2), p3 = Payload(3);
    const QByteArray b1 = Blk(1, p1), b2 = Blk(2, p2);
    const QByteArray can2 = Rep(CAN, 2), eot(1, EOT);
    const QByteArray nak(1, NAK), ack(1, ACK);

    QTest::newRow("two blocks") << Script{B(b1), B(b2), B(eot)} << int(xeOK) << p1 + p2 << nak + ack + ack + ack;
    QTest::newRow("one read for all") << Script{B(b1 + b2 + eot)} << int(xeOK) << p1 + p2 << nak + ack + ack + ack;
    // Bytes that are not a block header are dropped between blocks without any answer.
    QTest::newRow("noise between blocks") << Script{B("\x00\xff noise"), B(b1), B("+++\r\n"), B(b2), B(eot)}
                                          << int(xeOK) << p1 + p2 << nak + ack + ack + ack;
    Script byByte;
    for (char c : b1)
        byByte << C(c);
    byByte << B(eot);
    QTest::newRow("block split byte by byte") << byByte << int(xeOK) << p1 << nak + ack + ack;
    // b1.left(131) is the header of 3 and the 128 data bytes, so the checksum byte arrives only in
    // the next read, together with EOT.
    QTest::newRow("block split at the checksum") << Script{B(b1.left(131)), B(b1.mid(131) + eot)} << int(xeOK) << p1
                                                 << nak + ack + ack;
    QTest::newRow("bad checksum, then resent") << Script{B(Blk(1, p1, BadSum)), B(b1), B(eot)} << int(xeOK) << p1
                                               << nak + nak + ack + ack;
    QTest::newRow("bad complement, then resent") << Script{B(Blk(1, p1, BadComplement)), B(b1), B(eot)} << int(xeOK)
                                                 << p1 << nak + nak + ack + ack;
    // A partial block followed by a timeout is answered with NAK, and the whole block is taken
    // again on the resend.
    QTest::newRow("block cut off, then resent") << Script{B(b1.left(50)), T, B(b1), B(eot)} << int(xeOK) << p1
                                                << nak + nak + ack + ack;
    // The repeated block 1 is still acknowledged, so the sender moves on, but its data is written
    // only once.
    QTest::newRow("duplicate block written once") << Script{B(b1), B(b1), B(b2), B(eot)} << int(xeOK) << p1 + p2
                                                  << nak + ack + ack + ack + ack;
    // A single CAN between blocks does not cancel, because two in a row are required.
    QTest::newRow("lone CAN is noise") << Script{B(b1), C(CAN), B(b2), B(eot)} << int(xeOK) << p1 + p2
                                       << nak + ack + ack + ack;
    QTest::newRow("empty file") << Script{B(eot)} << int(xeOK) << QByteArray() << nak + ack;
    QTest::newRow("1K block") << Script{B(Blk(1, Payload(4, 1024))), B(eot)} << int(xeOK) << Payload(4, 1024)
                              << nak + ack + ack;
    // Each timeout before the first block repeats the start NAK: the start plus two more.
    QTest::newRow("sender starts late") << Script{T, T, B(b1), B(eot)} << int(xeOK) << p1 << nak + nak + nak + ack + ack;
    // Ends with an error.
    QTest::newRow("block skipped") << Script{B(b1), B(Blk(3, p3))} << int(xeSequence) << p1 << nak + ack + can2;
    QTest::newRow("block zero first") << Script{B(Blk(0, p1))} << int(xeSequence) << QByteArray() << nak + can2;
    QTest::newRow("CAN CAN mid-transfer") << Script{B(b1), B(can2 + b2)} << int(xeCancelledByPeer) << p1 << nak + ack;
    // The two CANs count as a pair even when they come in separate reads.
    QTest::newRow("CAN CAN split across reads") << Script{B(b1), C(CAN), C(CAN), B(b2)} << int(xeCancelledByPeer)
                                                << p1 << nak + ack;
    // The prepended start NAK and nine more answer the first nine timeouts; the tenth timeout
    // sends CAN CAN and gives up.
    QTest::newRow("silent sender") << Times(T, 10) << int(xeNoStart) << QByteArray() << Rep(NAK, 10) + can2;
    // Fourteen bad blocks are fed, but the eleventh ends the transfer after the start NAK and ten
    // retries, so the last three draw no reply.
    QTest::newRow("bad block for ever") << Times(B(Blk(1, p1, BadSum)), 14) << int(xeTooManyErrors) << QByteArray()
                                        << Rep(NAK, 11) + can2;
    // Ten timeouts after block 1 each draw a NAK; the eleventh ends it, and the twelfth reaches a
    // finished machine.
    QTest::newRow("sender stops mid-file") << Script{B(b1)} + Times(T, 12) << int(xeTooManyErrors) << p1
                                           << nak + ack + Rep(NAK, 10) + can2;
    // A local Cancel sends CAN CAN, and block 2 fed after it is neither written nor acknowledged.
    QTest::newRow("cancelled here") << Script{B(b1), Cancel, B(b2)} << int(xeCancelRequested) << p1
                                    << nak + ack + can2;
    // On carrier loss nothing is sent, not even CAN CAN, and the rest of the script is ignored.
    QTest::newRow("carrier lost") << Script{B(b1), Carrier, B(b2)} << int(xeCarrierLost) << p1 << nak + ack;
}

void TestXmodemMachine::receive()
{
    QFETCH(Script, script);
    QFETCH(int, code);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, sent);

    TXmodemMachine m;
    QByteArray data;
    m.WriteBlock = [&data](const QByteArray &b) {
        data += b;
        return true;
    };
    // StartReceive's own start NAK goes to this throwaway Send, because Play installs its recorder
    // only afterwards.
    m.Send = [](const QByteArray &) {};
    m.ArmTimer = [](long) {};
    m.StartReceive();
    Run r = Play(m, script);
    r.sent.prepend(NAK); // the start, sent before Play took over Send
    QCOMPARE(r.finishes, QList<int>{code});
    // Whatever the ending, the machine must report that it is no longer in progress.
    QVERIFY(!m.InProgress());
    QCOMPARE(data, written);
    QCOMPARE(r.sent.toHex(' '), sent.toHex(' '));
    // On receive, the byte count is exactly the data written, so duplicates and rejected blocks
    // add nothing.
    QCOMPARE(m.BytesTransferred(), qint64(written.size()));
}

void TestXmodemMachine::receiveWriteFailure()
{
    TXmodemMachine m;
    // A write that fails ends the transfer with CAN CAN and no ACK; the start NAK is not in r.sent
    // because Play started after it.
    m.WriteBlock = [](const QByteArray &) { return false; };
    m.Send = [](const QByteArray &) {};
    m.ArmTimer = [](long) {};
    m.StartReceive();
    const Run r = Play(m, {B(Blk(1, Payload(1)))});
    QCOMPARE(r.finishes, QList<int>{xeFileError});
    QCOMPARE(r.sent, Rep(CAN, 2));

    // The data came whole but cannot be made lasting: the sender's end is not acknowledged,
    // so it keeps its copy.
    TXmodemMachine n;
    int ends = 0;
    n.WriteBlock = [](const QByteArray &) { return true; };
    // The comma operator counts the call and returns false; a single count shows the second EOT
    // reaches a machine that has already finished.
    n.EndOfData = [&ends] { return ++ends, false; };
    n.Send = [](const QByteArray &) {};
    n.ArmTimer = [](long) {};
    n.StartReceive();
    const Run e = Play(n, {B(Blk(1, Payload(1))), C(EOT), C(EOT)});
    QCOMPARE(ends, 1);
    QCOMPARE(e.finishes, QList<int>{xeFileError});
    // The block is acknowledged, but the EOT gets CAN CAN instead of ACK.
    QCOMPARE(e.sent.toHex(' '), (QByteArray(1, ACK) + Rep(CAN, 2)).toHex(' '));
}

void TestXmodemMachine::transmit_data()
{
    // acknowledged is the count of file bytes the receiver has confirmed, padding excluded.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<qint64>("acknowledged");

    // 128 + 72 = 200 bytes, so block 2 carries the 72 bytes plus 56 SUB bytes, yet the count still
    // ends at 200.
    const QByteArray file = Payload(1) + Payload(2).left(72); // 200 bytes: the last block padded
    const QByteArray b1 = Blk(1, Payload(1)), b2 = Blk(2, Padded(Payload(2).left(72)));
    const QByteArray eot(1, EOT), can2 = Rep(CAN, 2);

    QTest::newRow("checksum") << file << Script{C(NAK), C(ACK), C(ACK), C(ACK)} << int(xeOK) << b1 + b2 + eot
                              << qint64(200);
    // A 'C' as the start request switches every block to a two-byte CRC instead of the one-byte
    // sum.
    QTest::newRow("CRC when the receiver asks with C")
        << file << Script{C('C'), C(ACK), C(ACK), C(ACK)} << int(xeOK)
        << Blk(1, Payload(1), None, true) + Blk(2, Padded(Payload(2).left(72)), None, true) + eot << qint64(200);
    QTest::newRow("exact blocks, no padding") << Payload(1) << Script{C(NAK), C(ACK), C(ACK)} << int(xeOK) << b1 + eot
                                              << qint64(128);
    // An empty file sends only EOT after the start request.
    QTest::newRow("empty file") << QByteArray() << Script{C(NAK), C(ACK)} << int(xeOK) << eot << qint64(0);
    QTest::newRow("NAK resends the block") << file << Script{C(NAK), C(NAK), C(ACK), C(ACK), C(ACK)} << int(xeOK)
                                           << b1 + b1 + b2 + eot << qint64(200);
    // An ACK before any start request is ignored, and so are bytes that are neither ACK, NAK nor
    // CAN between answers.
    QTest::newRow("noise before the start and between answers")
        << file << Script{B("\r\nring\r\n"), C(ACK), C(NAK), B("zz\x01"), C(ACK), C(ACK), C(ACK)} << int(xeOK)
        << b1 + b2 + eot << qint64(200);
    QTest::newRow("no answer to a block, resent") << file << Script{C(NAK), T, C(ACK), C(ACK), C(ACK)} << int(xeOK)
                                                  << b1 + b1 + b2 + eot << qint64(200);
    // A NAK after EOT gets another EOT, not a block.
    QTest::newRow("NAK to EOT resends EOT") << file << Script{C(NAK), C(ACK), C(ACK), C(NAK), C(ACK)} << int(xeOK)
                                            << b1 + b2 + eot + eot << qint64(200);
    QTest::newRow("lone CAN is noise") << file << Script{C(NAK), C(CAN), C(ACK), C(ACK), C(ACK)} << int(xeOK)
                                       << b1 + b2 + eot << qint64(200);
    // Ends with an error.
    QTest::newRow("start requests queued together count as one")
        << file << Script{B(Rep(NAK, 3)), C(ACK), C(ACK), C(ACK)} << int(xeOK) << b1 + b2 + eot << qint64(200);
    // Block 1 goes out once, then on ten NAKs; the next NAK ends the transfer, and the result is
    // the same whether the NAKs come in one read or in thirty.
    QTest::newRow("NAK storm") << file << Script{C(NAK), B(Rep(NAK, 30))} << int(xeTooManyErrors)
                               << b1.repeated(11) + can2 << qint64(0);
    QTest::newRow("NAK storm one by one") << file << Times(C(NAK), 30) << int(xeTooManyErrors)
                                          << b1.repeated(11) + can2 << qint64(0);
    // Block 1's ACK makes the count 128; block 2 was sent but never confirmed.
    QTest::newRow("CAN CAN after a block") << file << Script{C(NAK), C(ACK), B(can2)} << int(xeCancelledByPeer)
                                           << b1 + b2 << qint64(128);
    // With no start request, ten timeouts end it with only CAN CAN on the line.
    QTest::newRow("silent receiver") << file << Times(T, 10) << int(xeNoStart) << can2 << qint64(0);
    QTest::newRow("receiver goes silent") << file << Script{C(NAK)} + Times(T, 11) << int(xeTooManyErrors)
                                          << b1.repeated(11) + can2 << qint64(0);
    // The count is 200 although the EOT was never answered, since both blocks were acknowledged.
    QTest::newRow("EOT never acknowledged") << file << Script{C(NAK), C(ACK), C(ACK)} + Times(T, 11)
                                            << int(xeTooManyErrors) << b1 + b2 + eot.repeated(11) + can2 << qint64(200);
    QTest::newRow("cancelled here") << file << Script{C(NAK), Cancel, C(ACK)} << int(xeCancelRequested) << b1 + can2
                                    << qint64(0);
    QTest::newRow("carrier lost") << file << Script{C(NAK), C(ACK), Carrier} << int(xeCarrierLost) << b1 + b2
                                  << qint64(128);
}

void TestXmodemMachine::transmit()
{
    QFETCH(QByteArray, file);
    QFETCH(Script, script);
    QFETCH(int, code);
    QFETCH(QByteArray, sent);
    QFETCH(qint64, acknowledged);

    TXmodemMachine m;
    // Serves the file by offset; near the end it returns fewer bytes than max, and at or past the
    // end it returns 0.
    m.ReadBlock = [&file](qint64 offset, char *buf, qint64 max) -> qint64 {
        const QByteArray part = file.mid(offset, max);
        memcpy(buf, part.constData(), size_t(part.size()));
        return part.size();
    };
    m.ArmTimer = [](long) {};
    m.StartTransmit();
    const Run r = Play(m, script);
    QCOMPARE(r.finishes, QList<int>{code});
    QVERIFY(!m.InProgress());
    QCOMPARE(r.sent.toHex(' '), sent.toHex(' '));
    QCOMPARE(m.BytesTransferred(), acknowledged);
}

void TestXmodemMachine::transmitReadFailure()
{
    TXmodemMachine m;
    // A negative return is a read failure: the first start request then draws CAN CAN and
    // xeFileError instead of a block.
    m.ReadBlock = [](qint64, char *, qint64) -> qint64 { return -1; };
    m.ArmTimer = [](long) {};
    m.StartTransmit();
    const Run r = Play(m, {C(NAK)});
    QCOMPARE(r.finishes, QList<int>{xeFileError});
    QCOMPARE(r.sent, Rep(CAN, 2));
}

QTEST_GUILESS_MAIN(TestXmodemMachine)
#include "tst_xmodemmachine.moc"
