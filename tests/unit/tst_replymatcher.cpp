// The reply matcher fed scripted bytes, the seconds-to-ticks rule and the COM-name rules.
#include "platform/Messages.h"
#include "serial/ReplyMatcher.h"
#include "config/uModemSettings.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zelmor;

// Runs TReplyMatcher on scripted reads with no port in between, then the seconds-to-ticks rule and
// the ini lookups for COM names and the modem list; each test builds its own objects and files, so
// none depends on another's state.
class TestReplyMatcher : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void firesOnceAndStaysDisabled();
    void rearmForgetsTheOldReply();
    void secondsToTicks_data();
    void secondsToTicks();
    void comNames_data();
    void comNames();
    void modemsSection();
};

void TestReplyMatcher::matches_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("include");
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("left"); // bytes of the last read not used

    const QByteArray big(20000, 'x'); // longer than the port's buffer of 8250
    // The login answer: any data starts it, LF ends it, both delivered.
    QTest::newRow("line whole") << QByteArray() << QByteArray("\n") << true << true
                                << QByteArrayList{"SVRCON:abc\r\n"} << true << QByteArray("SVRCON:abc\r\n") << QByteArray();
    QTest::newRow("line split across reads") << QByteArray() << QByteArray("\n") << true << true
                                             << QByteArrayList{"SVR", "CON:a", "bc\r", "\n"} << true
                                             << QByteArray("SVRCON:abc\r\n") << QByteArray();
    // Only the first line is the reply: Feed takes the 4 bytes of "one\n" and leaves "two\n"
    // unused for whoever reads next.
    QTest::newRow("line with the next one behind it") << QByteArray() << QByteArray("\n") << true << true
                                                      << QByteArrayList{"one\ntwo\n"} << true << QByteArray("one\n")
                                                      << QByteArray("two\n");
    // With include off the reply is the 20000 bytes without the LF; 8000 and then 12000 of them
    // arrive before the end, so the reply grows past one port buffer of data.
    QTest::newRow("line longer than the port buffer") << QByteArray() << QByteArray("\n") << true << false
                                                      << QByteArrayList{big.left(8000), big.mid(8000), "\n"} << true
                                                      << big << QByteArray();
    QTest::newRow("no end yet") << QByteArray() << QByteArray("\n") << true << true << QByteArrayList{"SVRCON"}
                                << false << QByteArray() << QByteArray();
    // The greeting: any data starts it, "S" ends it, nothing delivered; lower case counts.
    QTest::newRow("greeting s") << QByteArray() << QByteArray("S") << true << false << QByteArrayList{"\x7f~~s"}
                                << true << QByteArray("\x7f~~") << QByteArray();
    // With ignoreCase false a lower-case s never matches the end "S", so "sss" completes nothing.
    QTest::newRow("greeting case kept") << QByteArray() << QByteArray("S") << false << false
                                        << QByteArrayList{"sss"} << false << QByteArray() << QByteArray();
    // The ISDN set-up: start "ATB10" CR, end CR LF, neither delivered; noise first.
    QTest::newRow("start after noise") << QByteArray("ATB10\r") << QByteArray("\r\n") << true << false
                                       << QByteArrayList{"\x01\xff+++ATATB10\r", "OK\r\n"} << true << QByteArray("OK")
                                       << QByteArray();
    // The start is matched without regard to case across three reads ("AT", "b1", "0\r"), the
    // reply is what lies between start and CR LF, and "rest" after the end comes back unused.
    QTest::newRow("start split across reads") << QByteArray("ATB10\r") << QByteArray("\r\n") << true << false
                                              << QByteArrayList{"noiseAT", "b1", "0\rOK\r", "\nrest"} << true
                                              << QByteArray("OK") << QByteArray("rest");
    // With include on, the reply carries start and end as they arrived, in lower case, not as they
    // were armed.
    QTest::newRow("start with its end included") << QByteArray("ATB10\r") << QByteArray("\r\n") << true << true
                                                 << QByteArrayList{"atb10\rOK\r\n"} << true
                                                 << QByteArray("atb10\rOK\r\n") << QByteArray();
    QTest::newRow("no start, no reply") << QByteArray("ATD") << QByteArray("\r\n") << true << false
                                        << QByteArrayList{"CONNECT 9600\r\n"} << false << QByteArray() << QByteArray();
    // The modem: start CR, end CR; the end is looked for after the start only.
    QTest::newRow("modem CR to CR") << QByteArray("\r") << QByteArray("\r") << true << false
                                    << QByteArrayList{"ATZ\r", "\nOK\r\n"} << true << QByteArray("\nOK") << QByteArray("\n");
    // The first CR LF is the start and the second, searched for only after it, is the end, so the
    // reply is empty and "BUSY\r\n" is left.
    QTest::newRow("start and end overlap") << QByteArray("\r\n") << QByteArray("\r\n") << true << false
                                           << QByteArrayList{"\r\n\r\nBUSY\r\n"} << true << QByteArray()
                                           << QByteArray("BUSY\r\n");
}

void TestReplyMatcher::matches()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, include);
    QFETCH(QByteArrayList, reads);
    QFETCH(bool, complete);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, left);

    TReplyMatcher m;
    m.Arm({start, end, ignoreCase, include, 50});
    QByteArray unused;
    // Feeds the reads one at a time as a port would deliver them; unused keeps the tail of the
    // latest read that Feed did not take, and the loop stops at completion so later reads never
    // reach the matcher.
    for (const QByteArray &r : reads) {
        // Since the loop breaks at completion, this can only fail on the first read, if Arm left
        // the matcher already complete.
        QVERIFY2(!m.Complete(), "fed after completion");
        const qsizetype used = m.Feed(r);
        unused = r.mid(used);
        if (m.Complete())
            break;
    }
    QCOMPARE(m.Complete(), complete);
    // Completion and being enabled are opposite in every row: an armed matcher stays enabled until
    // its reply completes.
    QCOMPARE(m.Enabled(), !complete);
    if (complete) {
        QCOMPARE(m.Reply(), reply);
        QCOMPARE(unused, left);
    }
}

void TestReplyMatcher::firesOnceAndStaysDisabled()
{
    TReplyMatcher m;
    m.Arm({QByteArray(), QByteArray("\n"), true, true, 0});
    // Of "a\nb\n" Feed takes 2 bytes, up to the first LF; afterwards it returns 0 for new input
    // and keeps its reply.
    QCOMPARE(m.Feed(QByteArray("a\nb\n")), 2);
    QCOMPARE(m.Reply(), QByteArray("a\n"));
    // Disabled: takes nothing more and keeps its reply.
    QCOMPARE(m.Feed(QByteArray("b\n")), 0);
    QCOMPARE(m.Reply(), QByteArray("a\n"));
}

// After the start "X" matched the x of "xhalf" the matcher is collecting; rearming must drop those
// bytes, so the reply is "new\n" and not one that begins with "xhalf".
void TestReplyMatcher::rearmForgetsTheOldReply()
{
    TReplyMatcher m;
    m.Arm({QByteArray("X"), QByteArray("\n"), true, true, 0});
    m.Feed(QByteArray("xhalf"));
    m.Arm({QByteArray(), QByteArray("\n"), true, true, 0});
    m.Feed(QByteArray("new\n"));
    QCOMPARE(m.Reply(), QByteArray("new\n"));
}

// The rows show a little over 18.2 ticks per second, rounded down: 4 s gives 72 rather than 73
// from 72.8, 10 s gives 182, and 350 s gives 6372, two more than 350 × 18.2.
void TestReplyMatcher::secondsToTicks_data()
{
    QTest::addColumn<long>("seconds");
    QTest::addColumn<long>("ticks");
    QTest::newRow("1 s") << 1L << 18L;
    QTest::newRow("4 s") << 4L << 72L;
    QTest::newRow("10 s") << 10L << 182L;
    QTest::newRow("15 s") << 15L << 273L;
    QTest::newRow("20 s") << 20L << 364L;
    QTest::newRow("350 s") << 350L << 6372L;
}

void TestReplyMatcher::secondsToTicks()
{
    QFETCH(long, seconds);
    QFETCH(long, ticks);
    QCOMPARE(SecondsToTicks(seconds), ticks);
}

// number is what ComPortNumber reads after "COM": at most two digits, so "COM123" gives 12, and 0
// without digits. device is what ComNameDevice gives: a [Ports] entry wins, its key matched
// without regard to case; otherwise COMn becomes /dev/ttyS with n − 1 (COM12 to ttyS11, COM3 to
// ttyS2); a number of 0 gives an empty name, and a path comes back unchanged.
void TestReplyMatcher::comNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    QTest::newRow("mapped") << "COM5" << 5 << "/dev/ttyUSB0";
    QTest::newRow("mapped, other case") << "com5" << 5 << "/dev/ttyUSB0";
    QTest::newRow("two digits") << "COM12" << 12 << "/dev/ttyS11";
    QTest::newRow("one digit") << "COM3" << 3 << "/dev/ttyS2";
    QTest::newRow("no digits") << "COM" << 0 << "";
    QTest::newRow("letters") << "COMx" << 0 << "";
    QTest::newRow("three digits read as two") << "COM123" << 12 << "/dev/ttyS11";
    QTest::newRow("a device as it stands") << "/dev/pts/7" << 0 << "/dev/pts/7";
}

void TestReplyMatcher::comNames()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, device);
    QTemporaryDir dir;
    const QString ini = dir.filePath("client.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Ports]\ncom5=/dev/ttyUSB0\n");
    f.close();
    // A device path has no COM number to read, so only its device lookup is checked.
    if (!name.startsWith('/'))
        QCOMPARE(ComPortNumber(name), number);
#ifndef Q_OS_WIN
    QCOMPARE(ComNameDevice(ini, name), device);
#endif
}

// Entries read as name, then a port or device, then optionally ";" and an init string, with spaces
// around "=" and ";" trimmed. A COM port is resolved through [PORTS] (COM5 to /dev/ttyUSB0), a
// path is taken as the device, an entry with an empty value is left out, and modems come back in
// file order, so index 2 is the ISDN entry.
void TestReplyMatcher::modemsSection()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("client.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[PORTS]\nCOM5=/dev/ttyUSB0\n[MODEMS]\nUSR Sportster=COM5;AT&F\nZoom 56K = /dev/ttyACM0\nNothing=\n"
            "ISDN Modem (X75)=COM8 ; ATZ \n");
    f.close();
    const std::vector<TModemConfig> modems = ConfiguredModems(ini);
    QCOMPARE(ConfiguredModemNames(ini), (QStringList{"USR Sportster", "Zoom 56K", "ISDN Modem (X75)"}));
    QCOMPARE(modems[0].Device, QString("/dev/ttyUSB0"));
    QCOMPARE(modems[0].InitString, QString("AT&F"));
    QCOMPARE(modems[1].Device, QString("/dev/ttyACM0"));
    QCOMPARE(modems[1].InitString, QString());
    QCOMPARE(modems[2].Port, QString("COM8"));
    QCOMPARE(modems[2].InitString, QString("ATZ"));
    TModemConfig m;
    QVERIFY(FindModem(ini, "Zoom 56K", m));
    QVERIFY(!FindModem(ini, "zoom 56k", m)); // the name as chosen, exactly
    // An entry with an empty value cannot be found, although its name is in the file.
    QVERIFY(!FindModem(ini, "Nothing", m));
}

QTEST_GUILESS_MAIN(TestReplyMatcher)
#include "tst_replymatcher.moc"
