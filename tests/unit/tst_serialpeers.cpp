// The serial layers against real peers over pseudo-terminals: lrzsz's sx and rx for Xmodem,
// a scripted AT modem for the telephony device, far ends that hang up.
#include "IoFaults.h"
#include "SerialPeers.h"
#include "platform/Messages.h"
#include "files/ZipReader.h"
#include "serial/ComPort.h"
#include "serial/LineLock.h"
#include "serial/ReplyMatcher.h"
#include "config/uModemSettings.h"
#include "serial/TapiDevice.h"
#include "serial/Xmodem.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmor;

namespace {

// Seeded, so each seed gives the same bytes on every run; each byte is the low 8 bits of one
// 32-bit draw.
QByteArray RandomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(g.generate() & 0xFF);
    return b;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // Gives "<missing>" when the file cannot be opened, so a comparison with an expected empty
    // content still fails instead of passing on nothing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed open fails the test, but QVERIFY here returns only from this helper, and the caller
    // goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// What Xmodem delivers: the file padded with SUB to whole blocks of 128.
QByteArray Padded(const QByteArray &d)
{
    // 1000 bytes leave 1000 % 128 = 104, so 24 SUB bytes make 1024; 1024 bytes come back
    // unchanged.
    const qsizetype rest = d.size() % 128;
    return rest ? d + QByteArray(128 - rest, 0x1A) : d;
}

QStringList Leftovers(const QString &dir)
{
    // Matches any name containing ".part", hidden files included, since the partial name of a
    // received file starts with a dot, as ".file.dat.part" does.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part"));
}

// An Xmodem block of 128 bytes with its checksum.
QByteArray XBlock(int number, const QByteArray &data)
{
    QByteArray b;
    b += xm::SOH;
    b += char(number);
    b += char(255 - number);
    b += data;
    // The checksum is the sum of the data bytes modulo 256, kept by quint8 wrapping; nothing here
    // checks that data is 128 bytes long.
    quint8 sum = 0;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return b + char(sum);
}

// The last line of what was sent in a port's trace, without its "O: ".
QByteArray LastSent(const QByteArray &trace)
{
    // Keeps the last line that starts with "O: "; empty when the trace shows nothing sent.
    QByteArray last;
    for (const QByteArray &line : trace.split('\n'))
        if (line.startsWith("O: "))
            last = line.mid(3);
    return last;
}

// A far end scripted by the test on the master side of a pseudo-terminal, for what lrzsz
// does not do on cue: stop in the middle of a block, or say nothing at all.
class TScriptedLine {
public:
    TScriptedLine()
    {
        // On any failure of open, grant, unlock or mode change the descriptor is closed and m_fd
        // is -1, so Device() is empty, which every user checks before going on.
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        // Non-blocking, so the read in Next returns at once when no byte waits and qWaitFor keeps
        // polling instead of hanging.
        if (m_fd >= 0 && (::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0 || ::fcntl(m_fd, F_SETFL, O_NONBLOCK) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TScriptedLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString Device() const { return m_fd >= 0 ? QString::fromLocal8Bit(::ptsname(m_fd)) : QString(); }
    // True only when the whole buffer went out in one write call.
    bool Write(const QByteArray &b) { return ::write(m_fd, b.constData(), size_t(b.size())) == b.size(); }
    // The next byte from the program, waiting up to ms with the event loop going; -1: none.
    int Next(int ms)
    {
        // qWaitFor runs the event loop between polls, so the program under test can send while
        // this waits; its own result is dropped, and -1 left in got tells the caller nothing came.
        int got = -1;
        (void)QTest::qWaitFor([&] {
            char c;
            if (::read(m_fd, &c, 1) != 1)
                return false;
            got = quint8(c);
            return true;
        }, ms);
        return got;
    }

private:
    int m_fd = -1;
};

} // namespace

// Runs the serial layers against processes and scripted lines on pseudo-terminals; every test
// works in a temporary directory that init fills with logs, peer and in folders.
class TestSerialPeers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void transmitToRx_data();
    void transmitToRx();
    void receiveFromSx_data();
    void receiveFromSx();
    void zipReceivedWithPaddingOpens();
    void receiveOntoFullDisk_data();
    void receiveOntoFullDisk();
    void waitsRunOutOnTime();
    void traceKeepsTheLastBytes();
    void farEndHangsUpDuringReceive();
    void farEndHangsUpDuringTransmit();
    void carrierTriggerOnHangUp();
    void replyWatchOverPty();
    void replyWatchTakesWhatCameAfterArming();
    void lineLockOfTheDeadIsReplaced_data();
    void lineLockOfTheDeadIsReplaced();
    void probeAndIsdnPort();
    void tapiDial_data();
    void tapiDial();
    void tapiCallEndsWithPortClose_data();
    void tapiCallEndsWithPortClose();

private:
    void OpenPort(TComPort &port, const QString &device, const QString &logs);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSerialPeers::init()
{
    // Tests that shorten waits with SetTimeScale never set it back, so each test starts again at
    // real time.
    SetTimeScale(1.0);
    // A new directory for each test, so one test's files and logs never reach the next; the old
    // directory goes when the pointer is replaced.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath("logs")));
    QVERIFY(QDir().mkpath(m_dir->filePath("peer")));
    QVERIFY(QDir().mkpath(m_dir->filePath("in")));
}

void TestSerialPeers::OpenPort(TComPort &port, const QString &device, const QString &logs)
{
    port.Device = device;
    port.LogFolder = logs;
    // Tracing and logging write zmtrace.trc and zmcomport.log into the log folder, which several
    // tests read after Close.
    port.Tracing = true;
    port.Logging = true;
    QVERIFY2(port.Open(), qPrintable(port.ErrorText()));
}

void TestSerialPeers::transmitToRx_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("last block padded") << 1000;
    QTest::newRow("whole blocks") << 1024;
    // 200000 bytes are 1563 blocks (1562.5 rounded up), so the one-byte block number wraps several
    // times.
    QTest::newRow("block numbers wrap past 255") << 200000;
}

void TestSerialPeers::transmitToRx()
{
    QFETCH(int, size);
    const QString src = m_dir->filePath("out.dat");
    const QByteArray data = RandomBytes(size, quint32(size));
    WriteAll(src, data);
    // rx runs in the peer folder and writes got.dat there; the whole run is given 60 s.
    TXmodemRig rig(m_dir->filePath("peer"), "rx -X -q got.dat", m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = src;
    rig.x.StatusInterval = 1;
    rig.x.LogFile = m_dir->filePath("logs/zmxmodem.log");
    const TXmodemRig::TOutcome o = rig.Run(true, 60000);
    QCOMPARE(o.codes, QList<int>{xeOK});
    QCOMPARE(rig.peer->WaitExit(10000), 0);
    QCOMPARE(ReadAll(m_dir->filePath("peer/got.dat")), Padded(data));
    QCOMPARE(ReadAll(src), data); // the sender's file is untouched
    // StatusInterval 1 asks for reports during the transfer; only the large row runs long enough
    // to be sure of one.
    if (size > 100000)
        QVERIFY2(o.midStatuses > 0, "no status report while the transfer ran");
    rig.port.Close();
    // The log line is required only of the 200000-byte row.
    QVERIFY(ReadAll(rig.x.LogFile).contains("Transmit, 200000 bytes, OK") || size != 200000);
    // The trace ends with the sender's end and its answer.
    QVERIFY(ReadAll(m_dir->filePath("logs/zmtrace.trc")).endsWith("O: [04]\nI: [06]\n"));
    // Close leaves "closed" in the port log.
    QVERIFY(ReadAll(m_dir->filePath("logs/zmcomport.log")).contains("closed"));
}

void TestSerialPeers::receiveFromSx_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("existing");
    QTest::newRow("last block padded") << 1000 << false;
    QTest::newRow("whole blocks") << 1024 << false;
    QTest::newRow("block numbers wrap past 255") << 200000 << false;
    // The target exists before the transfer and must end up with the received content instead.
    QTest::newRow("an older file of that name is replaced") << 3000 << true;
}

void TestSerialPeers::receiveFromSx()
{
    QFETCH(int, size);
    QFETCH(bool, existing);
    const QByteArray data = RandomBytes(size, quint32(size) + 7);
    WriteAll(m_dir->filePath("peer/send.dat"), data);
    const QString target = m_dir->filePath("in/file.dat");
    if (existing)
        WriteAll(target, "an older file");
    TXmodemRig rig(m_dir->filePath("peer"), "sx -X -q send.dat", m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = "file.dat";
    rig.x.DestinationDirectory = m_dir->filePath("in");
    rig.x.WriteFailAction = TXmodem::wfWriteAnyway;
    rig.x.StatusInterval = 1;
    const TXmodemRig::TOutcome o = rig.Run(false, 60000);
    QCOMPARE(o.codes, QList<int>{xeOK});
    QCOMPARE(rig.peer->WaitExit(10000), 0);
    QCOMPARE(ReadAll(target), Padded(data));
    // The received file's name is reported as the full path inside the destination folder.
    QCOMPARE(rig.x.ProtocolFileName(), target);
    // A completed transfer leaves no partial file behind.
    QCOMPARE(Leftovers(m_dir->filePath("in")), QStringList());
    if (size > 100000)
        QVERIFY2(o.midStatuses > 0, "no status report while the transfer ran");
}

void TestSerialPeers::zipReceivedWithPaddingOpens()
{
    // An archive made by Python's zipfile, of a length that is no multiple of 128.
    const QString entries = m_dir->filePath("entries.json");
    WriteAll(entries, R"([{"name": "ZELMOR01.BAT", "text": "@echo off\r\n"},
                       {"name": "data/report.txt", "text": "line of the report\n", "repeat": 300}])");
    QProcess zipper;
    // make_zip.py takes the archive path and the JSON list; "repeat" repeats an entry's text, 300
    // times here, as the check on the second entry expects.
    zipper.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_zip.py", m_dir->filePath("peer/a.zzm"), entries});
    QVERIFY(zipper.waitForFinished(20000) && zipper.exitCode() == 0);
    const QByteArray zip = ReadAll(m_dir->filePath("peer/a.zzm"));
    // The received file must carry SUB padding after the archive's end, or the test proves
    // nothing.
    QVERIFY(zip.size() % 128 != 0);

    TXmodemRig rig(m_dir->filePath("peer"), "sx -X -q a.zzm", m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = "a.zzm";
    rig.x.DestinationDirectory = m_dir->filePath("in");
    QCOMPARE(rig.Run(false, 30000).codes, QList<int>{xeOK});
    const QString got = m_dir->filePath("in/a.zzm");
    QCOMPARE(ReadAll(got), Padded(zip)); // the padding is kept

    // The reader must open the archive with the SUB bytes behind it and still list both entries.
    TZipReader reader;
    reader.Open(got);
    QCOMPARE(reader.Count(), 2);
    QCOMPARE(reader.EntryName(0), QString("ZELMOR01.BAT"));
    QCOMPARE(reader.ExtractToMemory(0, 1 << 20), QByteArray("@echo off\r\n"));
    QCOMPARE(reader.ExtractToMemory(1, 1 << 20), QByteArray("line of the report\n").repeated(300));
}

void TestSerialPeers::receiveOntoFullDisk_data()
{
    QTest::addColumn<int>("size");
    // from goes to the fault hook together with the partial file's name and ENOSPC; the rows give
    // 50000 with a 200000-byte file and 0 with a 1000-byte one.
    QTest::addColumn<qint64>("from");
    QTest::newRow("the disk fills mid-file") << 200000 << qint64(50000);
    QTest::newRow("the disk is full when the file is placed") << 1000 << qint64(0);
}

void TestSerialPeers::receiveOntoFullDisk()
{
    // Blocks are written through the file's buffer: however late the write fails, the
    // sender's end is answered with a cancel, never an ACK, and nothing is placed.
    QFETCH(int, size);
    QFETCH(qint64, from);
    WriteAll(m_dir->filePath("peer/send.dat"), RandomBytes(size, 11));
    const QString target = m_dir->filePath("in/file.dat");
    WriteAll(target, "the file of the last session");
    TXmodemRig rig(m_dir->filePath("peer"), "sx -X -q send.dat", m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = "file.dat";
    rig.x.DestinationDirectory = m_dir->filePath("in");
    TXmodemRig::TOutcome o;
    {
        // The fault is armed only inside this block, so it is gone before the files are read back.
        iofaults::TArmed full(iofaults::TCall::Write, ".file.dat.part", from, ENOSPC);
        o = rig.Run(false, 60000);
    }
    QCOMPARE(o.codes, QList<int>{xeFileError});
    // The problem text is the system's own message for ENOSPC.
    QCOMPARE(rig.x.Problem(xeFileError), qt_error_string(ENOSPC));
    rig.port.Close();
    // The trace file is complete only after Close; its last sent line must be the two 0x18 bytes.
    QCOMPARE(LastSent(ReadAll(m_dir->filePath("logs/zmtrace.trc"))), QByteArray("[18][18]"));
    // The earlier file keeps its content, and no partial file stays in the folder.
    QCOMPARE(ReadAll(target), QByteArray("the file of the last session"));
    QCOMPARE(Leftovers(m_dir->filePath("in")), QStringList());
}

void TestSerialPeers::waitsRunOutOnTime()
{
    // The wait is set again with every block: the short one inside a block must still cut
    // the long one short, and the long one between blocks must not end with the short one.
    TScriptedLine line;
    QVERIFY(!line.Device().isEmpty());
    TXmodemRig rig(TXmodemRig::TOnDevice{}, line.Device(), m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = "file.dat";
    rig.x.DestinationDirectory = m_dir->filePath("in");
    rig.x.Machine().CharWaitTicks = 4;      // 220 ms
    rig.x.Machine().HandshakeWaitTicks = 20; // 1100 ms
    QList<int> codes;
    rig.x.OnProtocolFinish = [&codes](int code) { codes << code; };
    rig.x.StartReceive();
    // The receiver opens with a NAK, read before any block is written.
    QCOMPARE(line.Next(5000), int(xm::NAK));
    const QByteArray block = XBlock(1, RandomBytes(128, 5));
    QElapsedTimer t;
    t.start();
    // Only 60 of the block's 132 bytes (SOH, number, complement, 128 data, checksum): the short
    // wait between characters, about 220 ms, must end the block with a NAK, not the longer
    // handshake wait.
    QVERIFY(line.Write(block.left(60)));
    QCOMPARE(line.Next(5000), int(xm::NAK));
    const qint64 inBlock = t.elapsed();
    t.restart();
    // The whole block is sent after that NAK; it is ACKed, and with no next block the handshake
    // wait of about 1100 ms must pass before the following NAK.
    QVERIFY(line.Write(block));
    QCOMPARE(line.Next(5000), int(xm::ACK));
    QCOMPARE(line.Next(5000), int(xm::NAK));
    const qint64 betweenBlocks = t.elapsed();
    // The bounds leave room for scheduling: 220 ms lies within 150 to 800, and 1100 ms within 1000
    // to 3000.
    QVERIFY2(inBlock >= 150 && inBlock < 800, qPrintable(QString::number(inBlock)));
    QVERIFY2(betweenBlocks >= 1000 && betweenBlocks < 3000, qPrintable(QString::number(betweenBlocks)));
    rig.x.CancelProtocol();
    // Cancelling reports exactly one finish code.
    QCOMPARE(codes, QList<int>{xeCancelRequested});
}

void TestSerialPeers::traceKeepsTheLastBytes()
{
    TScriptedLine line;
    QVERIFY(!line.Device().isEmpty());
    TComPort port;
    // A 16-byte trace, so the pieces below overflow it.
    port.TraceSize = 16;
    OpenPort(port, line.Device(), m_dir->filePath("logs"));
    const QString trace = m_dir->filePath("logs/zmtrace.trc");
    QVERIFY(port.PutString("0123456789"));
    QVERIFY(line.Write("AB\x06"));
    // Waits until the 3 bytes are in the input, so the received piece lands in the trace between
    // the two sends.
    QVERIFY(QTest::qWaitFor([&] { return port.InBuffCount() == 3; }, 5000));
    QVERIFY(port.PutString("xyz[")); // the first piece makes room; this one runs round the end
    QVERIFY(port.PutString("klmnopqr"));
    port.Close();
    // 10 sent + 3 received + 4 sent = 17 bytes overflow 16, so the first piece is gone; the kept
    // pieces total 3 + 4 + 8 = 15 bytes. A "[" in the data is written as [5B], as byte 06 is
    // written [06], so brackets stay apart from byte codes.
    QCOMPARE(ReadAll(trace), QByteArray("I: AB[06]\nO: xyz[5B]\nO: klmnopqr\n"));
    // A piece longer than the trace keeps its end; each opening starts a new trace.
    QVERIFY(port.Open());
    QVERIFY(port.PutString("ABCDEFGHIJKLMNOPQRST"));
    port.Close();
    // Of the 20 bytes only the last 16, E through T, are left, and nothing from the earlier
    // opening.
    QCOMPARE(ReadAll(trace), QByteArray("O: EFGHIJKLMNOPQRST\n"));
}

void TestSerialPeers::farEndHangsUpDuringReceive()
{
    // 2,000,000 bytes keep the transfer running long enough to kill the peer in the middle.
    WriteAll(m_dir->filePath("peer/big.dat"), RandomBytes(2000000, 3));
    const QString target = m_dir->filePath("in/big.dat");
    WriteAll(target, "the file of the last session");
    TXmodemRig rig(m_dir->filePath("peer"), "sx -X -q big.dat", m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = "big.dat";
    rig.x.DestinationDirectory = m_dir->filePath("in");
    // The function runs while the transfer is going; it waits for more than 20000 bytes and then
    // kills the sender.
    const TXmodemRig::TOutcome o = rig.Run(false, 30000, [&] {
        QVERIFY(QTest::qWaitFor([&] { return rig.x.BytesTransferred() > 20000; }, 20000));
        QVERIFY(!Leftovers(m_dir->filePath("in")).isEmpty()); // received under a temporary name
        rig.peer->Kill();
    });
    // The kill shows as lost carrier, the earlier file is kept, the partial file is removed, and
    // DCD is down.
    QCOMPARE(o.codes, QList<int>{xeCarrierLost});
    QCOMPARE(ReadAll(target), QByteArray("the file of the last session"));
    QCOMPARE(Leftovers(m_dir->filePath("in")), QStringList());
    QVERIFY(!rig.port.DCD());
}

void TestSerialPeers::farEndHangsUpDuringTransmit()
{
    const QString src = m_dir->filePath("big.dat");
    const QByteArray data = RandomBytes(2000000, 4);
    WriteAll(src, data);
    TXmodemRig rig(m_dir->filePath("peer"), "rx -X -q got.dat", m_dir->filePath("logs"));
    QVERIFY2(rig.Ready(), qPrintable(rig.port.ErrorText()));
    rig.x.FileName = src;
    const TXmodemRig::TOutcome o = rig.Run(true, 30000, [&] {
        QVERIFY(QTest::qWaitFor([&] { return rig.x.BytesTransferred() > 20000; }, 20000));
        rig.peer->Kill();
    });
    QCOMPARE(o.codes, QList<int>{xeCarrierLost});
    // A transmit cut short leaves its source file as it was.
    QCOMPARE(ReadAll(src), data);
}

void TestSerialPeers::carrierTriggerOnHangUp()
{
    // The peer runs "sleep 0.5", so the far side goes away about half a second after it starts.
    TPtyPeer peer(m_dir->filePath("peer"), "sleep 0.5");
    QVERIFY(peer.Ready());
    TComPort port;
    OpenPort(port, peer.Device(), m_dir->filePath("logs"));
    // The port reports no status lines on a pseudo-terminal, yet DCD reads true while the peer
    // runs.
    QVERIFY(!port.HasStatusLines());
    QVERIFY(port.DCD());
    QList<int> fired;
    port.OnTriggerModemStatus = [&](int h) { fired << h; };
    // Added but never set, this trigger must not fire; only h, set on DCD, should.
    const int other = port.AddStatusTrigger(); // inactive: must not fire
    const int h = port.AddStatusTrigger();
    port.SetStatusTrigger(h, MsrDcd, true);
    QVERIFY(QTest::qWaitFor([&] { return !fired.isEmpty(); }, 10000));
    // A little more waiting, so a second firing would show.
    QTest::qWait(100);
    QCOMPARE(fired, QList<int>{h});
    QVERIFY(other != h);
    QVERIFY(!port.DCD());
    QVERIFY(!port.PutString("ATH\r")); // nothing goes to a line that hung up
    port.Close();
    // The port log records the hang-up.
    QVERIFY(ReadAll(m_dir->filePath("logs/zmcomport.log")).contains("hung up"));
}

void TestSerialPeers::replyWatchOverPty()
{
    // Waits are scaled to a tenth, so the tick-based time-outs below pass quickly.
    SetTimeScale(0.1);
    // Noise, then a reply in two writes; then silence.
    WriteAll(m_dir->filePath("peer/talk.sh"), "printf '\\001\\377garbage'; sleep 0.2; printf 'AT\\r\\r\\nCONN'; sleep 0.2;"
                                              "printf 'ECT 33600\\r\\nNEXT'; sleep 30\n");
    TPtyPeer peer(m_dir->filePath("peer"), "sh talk.sh");
    QVERIFY(peer.Ready());
    TComPort port;
    OpenPort(port, peer.Device(), m_dir->filePath("logs"));
    TReplyWatch watch(&port);
    QByteArrayList replies;
    int timeouts = 0;
    watch.OnReply = [&](const QByteArray &r) { replies << r; };
    watch.OnTimeout = [&] { ++timeouts; };
    // Start and end are both CR LF, neither delivered: the noise and "AT\r" are skipped, the CR LF
    // after them starts the reply, and the next CR LF ends it, giving "CONNECT 33600" across two
    // writes.
    watch.Arm({QByteArray("\r\n"), QByteArray("\r\n"), true, false, 500});
    QVERIFY(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 10000));
    QCOMPARE(replies, QByteArrayList{"CONNECT 33600"});
    // Waits past the time-out; a reply already given must have stopped it.
    QTest::qWait(TicksToMs(500) + 200);
    QCOMPARE(timeouts, 0); // fired once, with the text
    QCOMPARE(port.InBuffer(), QByteArray("NEXT")); // left for the next reader

    // Armed again on a silent line: one time-out, after the ticks and not before.
    QElapsedTimer t;
    t.start();
    // "OK" never comes, so the only outcome is the time-out; the 5 ms of slack allow for timer
    // rounding.
    watch.Arm({QByteArray("OK"), QByteArray("\r\n"), true, false, 20});
    QVERIFY(QTest::qWaitFor([&] { return timeouts > 0; }, 5000));
    QVERIFY(t.elapsed() >= TicksToMs(20) - 5);
    // Three more time-out lengths pass without a second time-out.
    QTest::qWait(TicksToMs(20) * 3);
    QCOMPARE(timeouts, 1);
    QCOMPARE(replies.size(), 1);
}

void TestSerialPeers::replyWatchTakesWhatCameAfterArming()
{
    // The rest of an earlier answer waits in the input when the next reply is armed for.
    WriteAll(m_dir->filePath("peer/talk.sh"), "printf '\\nOK\\r\\n'; sleep 0.5; printf '\\r\\nCONNECT 33600\\r\\n'; sleep 30\n");
    TPtyPeer peer(m_dir->filePath("peer"), "sh talk.sh");
    QVERIFY(peer.Ready());
    TComPort port;
    OpenPort(port, peer.Device(), m_dir->filePath("logs"));
    // The 5 bytes "\nOK\r\n" are already in the input before the watch is armed.
    QVERIFY(QTest::qWaitFor([&] { return port.InBuffCount() >= 5; }, 5000));
    TReplyWatch watch(&port);
    QByteArrayList replies;
    watch.OnReply = [&](const QByteArray &r) { replies << r; };
    // If the buffered bytes were searched, the CR of "OK\r\n" would start the reply and the next
    // CR would end it at "\n"; the expected reply shows they are skipped and the start is the CR
    // before CONNECT.
    watch.Arm({QByteArray("\r"), QByteArray("\r"), true, false, 500});
    QVERIFY(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 5000));
    QCOMPARE(replies, QByteArrayList{"\nCONNECT 33600"});

    // Kept on request (a notice that may come before the arming): then it is the reply.
    replies.clear();
    WriteAll(m_dir->filePath("peer/talk2.sh"), "printf 'NOTICE\\n'; sleep 30\n");
    TPtyPeer peer2(m_dir->filePath("peer"), "sh talk2.sh", "tty2");
    QVERIFY(peer2.Ready());
    TComPort port2;
    OpenPort(port2, peer2.Device(), m_dir->filePath("logs"));
    // All 7 bytes of "NOTICE\n" are buffered before arming.
    QVERIFY(QTest::qWaitFor([&] { return port2.InBuffCount() >= 7; }, 5000));
    TReplyWatch watch2(&port2);
    watch2.OnReply = [&](const QByteArray &r) { replies << r; };
    // The second argument, true, keeps the buffered input for the match, so the notice that came
    // first is the reply, with its LF as include asks.
    watch2.Arm({QByteArray(), QByteArray("\n"), true, true, 500}, true);
    QVERIFY(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 5000));
    QCOMPARE(replies, QByteArrayList{"NOTICE\n"});
}

// A pid that names no process: a child that has ended and been reaped.
static qint64 GonePid()
{
    // The child exits at once and waitpid reaps it, so the pid returned names no process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void TestSerialPeers::lineLockOfTheDeadIsReplaced_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("writerAtWork"); // the writer holds the file, as Qt's lock does
    QTest::addColumn<bool>("opens");
    QTest::newRow("killed before the first byte") << QByteArray() << false << true;
    QTest::newRow("cut after the process line") << QByteArray("12345\nzelmor-cl") << false << true;
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock", 13) << false << true;
    // A pid right-aligned in ten columns and a newline, its process gone.
    QTest::newRow("whole, its process gone") << QByteArray::number(GonePid()).rightJustified(10, ' ') + '\n' << false << true;
    // A pid followed by two more lines, the layout Qt's lock file uses, its process gone.
    QTest::newRow("whole, Qt's lines, its process gone")
        << QByteArray::number(GonePid()) + "\nzelmor-client\nhost\n" << false << true;
    // Pid 1 is a live process, so this lock must be honoured.
    QTest::newRow("whole, its process alive") << QByteArray("         1\n") << false << false;
    // An empty file held under an exclusive flock.
    QTest::newRow("being written by a live writer") << QByteArray() << true << false;
}

void TestSerialPeers::lineLockOfTheDeadIsReplaced()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, writerAtWork);
    QFETCH(bool, opens);
    TScriptedLine line;
    QVERIFY(!line.Device().isEmpty());
    // The lock path comes from the device; no lock may exist beforehand, or the row would test a
    // stale file.
    const QString lock = LineLockPath(line.Device());
    QVERIFY(!lock.isEmpty());
    QVERIFY(!QFile::exists(lock));
    WriteAll(lock, content);
    // Removes the lock however the test ends, so no row leaves one for the next.
    const auto removeLock = qScopeGuard([&] { QFile::remove(lock); });
    int held = -1;
    if (writerAtWork) {
        // The exclusive flock, taken without blocking on a read-only descriptor, is what marks the
        // writer at work.
        held = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
    }
    const auto release = qScopeGuard([&] { if (held >= 0) ::close(held); });
    TComPort port;
    port.Device = line.Device();
    QCOMPARE(port.Open(), opens);
    if (!opens) {
        // A refused open names the lock path in its error text.
        QVERIFY2(port.ErrorText().contains(lock), qPrintable(port.ErrorText()));
        QCOMPARE(ReadAll(lock), content); // another's lock is left as it was
        return;
    }
    // The line's lock is now this process's, in the place QSerialPort keeps it, and goes at Close.
    QVERIFY(ReadAll(lock).startsWith(QByteArray::number(::getpid()) + '\n'));
    port.Close();
    QVERIFY(!QFile::exists(lock));
}

void TestSerialPeers::probeAndIsdnPort()
{
    // The scripted AT modem is given CONNECT as its answer.
    TPtyPeer modem(m_dir->filePath("peer"), "/usr/bin/python3 " ZELMOR_SOURCE_DIR "/tests/peers/at_modem.py CONNECT");
    QVERIFY(modem.Ready());
    const QString ini = m_dir->filePath("client.ini");
    // COM9 points at a path in the temporary directory that is never created, so probing it must
    // fail.
    WriteAll(ini, QStringLiteral("[PORTS]\nCOM8=%1\nCOM9=%2\n").arg(modem.Device(), m_dir->filePath("none")).toUtf8());
    QVERIFY(ProbeComPort(ini, "COM8"));
    QVERIFY(!ProbeComPort(ini, "COM9"));
    QVERIFY(AvailableComPorts(ini).contains("COM8"));
    QVERIFY(!AvailableComPorts(ini).contains("COM9"));

    // The ISDN adapter is the device of COM8; it takes "ATB10" for X.75.
    TComPort port;
    // PortDevice turns IsdnPort into COM8's device through the ini; ConfigureIsdnPort sets that
    // device, 10000-byte buffers and RTS flow control.
    ConfigureIsdnPort(port, PortDevice(ini, IsdnPort));
    QCOMPARE(port.InSize, 10000);
    QCOMPARE(port.OutSize, 10000);
    QVERIFY(port.HWFlowRts);
    OpenPort(port, port.Device, m_dir->filePath("logs"));
    TReplyWatch watch(&port);
    QByteArray reply;
    watch.OnReply = [&](const QByteArray &r) { reply = r; };
    // Armed before the command is sent, so the echo arrives after arming and the command with its
    // CR serves as the start.
    watch.Arm({QByteArray(IsdnSelectX75) + "\r", QByteArray("\r\n"), true, false, 100});
    QVERIFY(port.PutString(QByteArray(IsdnSelectX75) + "\r"));
    // Waits on isNull rather than isEmpty, since the reply expected here is empty once trimmed.
    QVERIFY(QTest::qWaitFor([&] { return !reply.isNull(); }, 5000));
    QCOMPARE(reply.trimmed(), QByteArray()); // the echo's CR LF ends it, as configured
}

void TestSerialPeers::tapiDial_data()
{
    // attempts counts the dials: each "/"-separated answer is one attempt, so BUSY then
    // CONNECT_9600 makes 2; after three failures the dialer stops although a fourth answer would
    // connect, and an unconfigured modem also ends as a failure after 3.
    QTest::addColumn<QString>("modemName");
    QTest::addColumn<QString>("results");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("attempts");
    QTest::newRow("connect at once") << "Test Modem" << "CONNECT_33600" << true << 1;
    QTest::newRow("busy, then connect") << "Test Modem" << "BUSY/CONNECT_9600" << true << 2;
    // Lines before CONNECT (carrier, protocol, compression) must not end the attempt.
    QTest::newRow("informational lines, then connect") << "Test Modem" << "CARRIER_33600+PROTOCOL_LAPM+COMPRESSION_V42BIS+CONNECT_33600" << true << 1;
    // The first attempt gets no answer; the second gets a lower-case connect, which still counts.
    QTest::newRow("silent, then connect") << "Test Modem" << "-/connect_9600" << true << 2;
    QTest::newRow("three failures") << "Test Modem" << "BUSY/NO_CARRIER/NO_DIALTONE/CONNECT" << false << 3;
    QTest::newRow("modem not configured") << "Other Modem" << "CONNECT" << false << 3;
}

void TestSerialPeers::tapiDial()
{
    QFETCH(QString, modemName);
    QFETCH(QString, results);
    QFETCH(bool, connected);
    QFETCH(int, attempts);
    SetTimeScale(0.02); // RetryWait 15 s becomes 0.3 s
    TPtyPeer modem(m_dir->filePath("peer"), "/usr/bin/python3 " ZELMOR_SOURCE_DIR "/tests/peers/at_modem.py " + results);
    QVERIFY(modem.Ready());
    const QString ini = m_dir->filePath("client.ini");
    // The modem entry names COM5, which [PORTS] maps to the pseudo-terminal, with ATZ as its init
    // string.
    WriteAll(ini, QStringLiteral("[PORTS]\nCOM5=%1\n[MODEMS]\nTest Modem=COM5;ATZ\n").arg(modem.Device()).toUtf8());
    TComPort port;
    port.LogFolder = m_dir->filePath("logs");
    TTapiDevice tapi(&port);
    tapi.Modems = ConfiguredModems(ini);
    tapi.SelectedDevice = modemName;
    tapi.LogFile = m_dir->filePath("logs/zmtapi.log");
    // Devices lists the configured modems whatever name is selected, so the unconfigured row still
    // sees only Test Modem.
    QCOMPARE(tapi.Devices(), QStringList{"Test Modem"});
    QStringList events;
    QStringList statuses;
    tapi.OnTapiConnect = [&] { events << "connect"; };
    tapi.OnTapiFail = [&] { events << "fail"; };
    tapi.OnTapiPortClose = [&] { events << "close"; };
    tapi.OnTapiStatus = [&](unsigned m, unsigned p1, unsigned p2) { statuses << TTapiDevice::StatusMsg(m, p1, p2); };
    tapi.Dial("0301234567");
    QVERIFY(QTest::qWaitFor([&] { return !events.isEmpty(); }, 20000));
    // A short extra wait, so a second event would be caught.
    QTest::qWait(100);
    QCOMPARE(events, QStringList{connected ? "connect" : "fail"});
    QCOMPARE(tapi.Attempt(), attempts);
    QCOMPARE(tapi.CallState(), connected ? csConnected : csIdle);
    // The port is left open only by a connected call.
    QCOMPARE(port.IsOpen(), connected);
    QVERIFY(!statuses.isEmpty());
    // The log names the selected modem, configured or not.
    QVERIFY(ReadAll(tapi.LogFile).contains(modemName.toUtf8()));
    if (connected) {
        QVERIFY(port.PutString("S")); // the line is the port's now
        // Cancelling a connected call reports close and closes the port.
        tapi.CancelCall();
        QCOMPARE(events, (QStringList{"connect", "close"}));
        QVERIFY(!port.IsOpen());
    }
}

void TestSerialPeers::tapiCallEndsWithPortClose_data()
{
    QTest::addColumn<bool>("farEndHangsUp");
    QTest::newRow("far end hangs up") << true;
    QTest::newRow("call cancelled here") << false;
}

void TestSerialPeers::tapiCallEndsWithPortClose()
{
    QFETCH(bool, farEndHangsUp);
    TPtyPeer modem(m_dir->filePath("peer"), QStringLiteral("/usr/bin/python3 " ZELMOR_SOURCE_DIR "/tests/peers/at_modem.py CONNECT ") +
                                                (farEndHangsUp ? "0.3" : "30"));
    QVERIFY(modem.Ready());
    const QString ini = m_dir->filePath("client.ini");
    // Here the modem entry names the device directly, with no [PORTS] section and no init string.
    WriteAll(ini, QStringLiteral("[MODEMS]\nTest Modem=%1\n").arg(modem.Device()).toUtf8());
    TComPort port;
    TTapiDevice tapi(&port);
    tapi.Modems = ConfiguredModems(ini);
    tapi.SelectedDevice = "Test Modem";
    QStringList events;
    tapi.OnTapiConnect = [&] { events << "connect"; };
    tapi.OnTapiFail = [&] { events << "fail"; };
    tapi.OnTapiPortClose = [&] { events << "close"; };
    tapi.Dial("123");
    QVERIFY(QTest::qWaitFor([&] { return !events.isEmpty(); }, 10000));
    if (!farEndHangsUp)
        tapi.CancelCall();
    QVERIFY(QTest::qWaitFor([&] { return events.size() > 1; }, 10000));
    QTest::qWait(200);
    // Either way the call ends with exactly connect then close, and the line is idle.
    QCOMPARE(events, (QStringList{"connect", "close"}));
    QCOMPARE(tapi.CallState(), csIdle);
    tapi.CancelCall(); // a second cancel on an idle line reports nothing
    QCOMPARE(events.size(), 2);
}

QTEST_GUILESS_MAIN(TestSerialPeers)
#include "tst_serialpeers.moc"
