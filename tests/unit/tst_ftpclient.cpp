// The FTP client component against servers that misbehave: its reply parser on its own, and
// whole session runs where a fault of the server or the line must cost one restart at most,
// end in bounded time and lose nothing.
#include "Peers.h"
#include "FtpTestDirs.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "ftp/uZelmor2FTP.h"
#include "ftp/FtpReply.h"
#include "platform/Messages.h"
#include "ras/RemoteAccess.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace zelmor;

namespace {

// Everything a run tells the main window, in the order told ("name", "size", "progress",
// "status" and "line" events), and how it ended.
struct TEvents {
    QList<QPair<QString, QString>> all;
    int ends = 0;
    int restarts = 0;
    QStringList Of(const QString &kind) const
    {
        QStringList out;
        for (const auto &e : all)
            if (e.first == kind)
                out << e.second;
        return out;
    }
};

QStringList Lines(const QString &path)
{
    QStringList lines = QString::fromLatin1(ReadAll(path)).split('\n', Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

// One request of a client on its own: its error code, or -2 when it never ended.
int Do(TFtpClient &c, const std::function<void()> &request)
{
    int result = -1;
    c.OnRequestDone = [&](TFtpClient::TFtpRequest, int error, quint64) { result = error; };
    request();
    return QTest::qWaitFor([&] { return result >= 0; }, 20000) ? result : -2;
}

int LogOn(TFtpClient &c, int port)
{
    c.HostName = "127.0.0.1";
    c.Port = QString::number(port);
    c.UserName = "ZM0012345";
    c.PassWord = "*FIRST*";
    for (auto step : {&TFtpClient::Open, &TFtpClient::User, &TFtpClient::Pass})
        if (const int e = Do(c, [&] { (c.*step)(); }); e != 0)
            return e;
    return 0;
}

// Logged on, and the first transfer (the name list) done, with its PASV on its own.
int LogOnAndList(TFtpClient &c, int port, const QString &listFile)
{
    if (const int e = LogOn(c, port); e != 0)
        return e;
    c.LocalFileName = listFile;
    return Do(c, [&] { c.Ls(); });
}

} // namespace

class TestFtpClient : public QObject, private TFtpTestDirs {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void replyParser_data();
    void replyParser();
    void wireNames_data();
    void wireNames();
    void announcedSize_data();
    void announcedSize();
    void lineDropDuringTransferCostsOneRestart_data();
    void lineDropDuringTransferCostsOneRestart();
    void serverThatNeverFinishesItsReplyTimesOut_data();
    void serverThatNeverFinishesItsReplyTimesOut();
    void downloadIsTakenOnlyWhole_data();
    void downloadIsTakenOnlyWhole();
    void uploadCountsOnlyWhenTheServerTookItAll_data();
    void uploadCountsOnlyWhenTheServerTookItAll();
    void uploadOverASlowLineIsNotCut();
    void progressRunsFromZeroToEachFileSize();
    void stopDuringTransferLeavesTheStateShown();
    void lineBreakInANameIsNeverSent_data();
    void lineBreakInANameIsNeverSent();
    void refusedPasvKeepsTheConnectionInStep();
    void serverThatLosesCommandsSentTogether();

private:
    TEvents Run(int timeoutMs, std::function<void(TZelmor2FTP *)> during = {});
    void UseServer(int port, const QString &extra = QString());
};

void TestFtpClient::initTestCase()
{
    SetTimeScale(0.05); // 15 s time-outs in 750 ms, 3 s pauses in 150 ms
}

void TestFtpClient::init()
{
    ResetDirs();
}

void TestFtpClient::cleanup() { SetRemoteAccess(nullptr); }

void TestFtpClient::UseServer(int port, const QString &extra)
{
    UseFtpServer(IniFileName(), port, extra);
}

TEvents TestFtpClient::Run(int timeoutMs, std::function<void(TZelmor2FTP *)> during)
{
    TEvents r;
    QObject owner;
    auto *s = new TZelmor2FTP(&owner);
    auto log = [&r](const char *kind) { return [&r, kind](QObject *, const QString &t) { r.all << qMakePair(QString(kind), t); }; };
    s->SetOnFileName(log("name"));
    s->SetOnFileSize(log("size"));
    s->SetOnProgress(log("progress"));
    s->SetOnTransferStatus(log("status"));
    s->SetOnStatusLine(log("line"));
    s->SetOnSessionEnd([&](QObject *) { ++r.ends; });
    r.restarts = RunToEnd(s, r.ends, timeoutMs, during);
    return r;
}

void TestFtpClient::replyParser_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("refused");
    const QByteArray endless = "220-Welcome\r\n" + QByteArray("220-x but not the end\r\n").repeated(4000);
    QTest::newRow("one byte at a time") << QList<QByteArray>{"2", "2", "0 h", "i\r", "\n3", "31 pw\r\n"} << QList<int>{220, 331} << false;
    QTest::newRow("bare LF") << QList<QByteArray>{"150 go\n226 done\n"} << QList<int>{150, 226} << false;
    QTest::newRow("multi-line, inner lines with other codes") << QList<QByteArray>{"220-a\r\n230 b\r\n220-c\r\n220 end\r\n"} << QList<int>{220} << false;
    QTest::newRow("reply not finished yet") << QList<QByteArray>{"220-a\r\n220 en"} << QList<int>{} << false;
    QTest::newRow("garbled") << QList<QByteArray>{"HTTP/1.1 400 Bad Request\r\n"} << QList<int>{} << true;
    QTest::newRow("line without end") << QList<QByteArray>{"220 " + QByteArray(TFtpReplyParser::kMaxLine + 10, 'x')} << QList<int>{} << true;
    QTest::newRow("multi-line reply without end") << QList<QByteArray>{endless} << QList<int>{} << true;
    const QByteArray longest = "220 " + QByteArray(TFtpReplyParser::kMaxLine - 4, 'x');
    QTest::newRow("longest line, CR and LF apart") << QList<QByteArray>{longest + "\r", "\n"} << QList<int>{220} << false;
    QTest::newRow("too long a line, CR and LF apart") << QList<QByteArray>{longest + "y\r", "\n"} << QList<int>{} << true;
}

void TestFtpClient::replyParser()
{
    QFETCH(QList<QByteArray>, pieces);
    TFtpReplyParser parser;
    QList<TFtpReply> replies;
    bool ok = true;
    for (const QByteArray &p : pieces)
        ok = parser.Feed(p, replies) && ok;
    QList<int> codes;
    for (const TFtpReply &r : replies)
        codes << r.Code;
    QTEST(codes, "codes");
    QTEST(!ok, "refused");
    if (!ok) // and it stays refused: no later bytes are taken for replies
        QVERIFY(!parser.Feed("200 ok\r\n", replies));
}

void TestFtpClient::wireNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("local");
    QTest::newRow("ASCII") << QByteArray("ZM0012345_0001.zzf") << "ZM0012345_0001.zzf";
    QTest::newRow("UTF-8") << QByteArray("M\xC3\xBCller \xE2\x82\xAC.EDI") << QString::fromUtf8("M\u00fcller \u20ac.EDI");
    QTest::newRow("Latin-1") << QByteArray("M\xFCller.zzf") << "M_ller.zzf";
    QTest::newRow("cut UTF-8 sequence") << QByteArray("a\xE2\x82") << "a__";
    QTest::newRow("over-long form") << QByteArray("\xC0\xAF.zzf") << "__.zzf";
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80x") << "___x";
    // Its second UTF-16 half looks like a kept byte, and is not one.
    QTest::newRow("beyond the first plane") << QByteArray("\xF0\x90\x82\x80.zzf") << QString::fromUtf8("\xF0\x90\x82\x80.zzf");
}

void TestFtpClient::wireNames()
{
    QFETCH(QByteArray, bytes);
    const QString name = DecodeWireText(bytes);
    QCOMPARE(EncodeWireText(name), bytes); // goes back exactly as it came
    QTEST(LocalNameOfWireText(name), "local");
}

void TestFtpClient::announcedSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("size");
    QTest::newRow("usual") << "150 Opening BINARY mode data connection for a.zzf (8192 bytes)." << qint64(8192);
    QTest::newRow("a name that looks like a size") << "150 Opening BINARY mode data connection for x (5 bytes).zzf (300000 bytes)." << qint64(300000);
    QTest::newRow("none") << "150 File status okay; about to open data connection." << qint64(-1);
    QTest::newRow("beyond any file") << "150 Opening (99999999999999999999999 bytes)." << qint64(-1);
}

void TestFtpClient::announcedSize()
{
    QFETCH(QString, text);
    TFtpReply reply;
    reply.Code = 150;
    reply.Lines << text;
    QTEST(reply.AnnouncedSize(), "size");
}

void TestFtpClient::lineDropDuringTransferCostsOneRestart_data()
{
    QTest::addColumn<bool>("dialUp");
    QTest::newRow("direct connection: the server goes silent") << false;
    QTest::newRow("dial-up: the line drops, the next dial is slow") << true;
}

void TestFtpClient::lineDropDuringTransferCostsOneRestart()
{
    QFETCH(bool, dialUp);
    const QByteArray content = QByteArray(200000, 'z');
    WriteAll(Home() + "/big.zzf", content);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"RETR #1": "hold-half"})"});
    std::shared_ptr<TSimulatedRemoteAccess> sim;
    if (dialUp) {
        // Each dial takes 900 ms (scaled): the dropped transfer's 750 ms time-out falls inside
        // the next run's dial.
        QTemporaryDir dir;
        WriteAll(dir.filePath("ras.json"), R"({"dial": {"*": {"states": [0, 14], "results": ["connect"], "stepMs": 6000}}})");
        sim = CreateSimulatedRemoteAccess(dir.filePath("ras.json"));
        SetRemoteAccess(sim);
        UseServer(server.Port(), "[GENERAL]\nConnectiontype=1\n");
    } else {
        UseServer(server.Port());
    }
    const TEvents r = Run(20000, [&](TZelmor2FTP *s) {
        if (!dialUp)
            return;
        QVERIFY(QTest::qWaitFor([s] { return s->Step() == 20; }, 10000));
        QTest::qWait(50);
        sim->DropLines();
    });
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 1);
    QCOMPARE(r.Of("line").count("Herstart"), 1);
    QCOMPARE(ReadAll(Dir("msg/in/big.zzf")), content);
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.zzf"}); // nothing half-written
    QCOMPARE(Lines(m_cmdlog).filter("RETR").size(), 2);
    QCOMPARE(Lines(m_cmdlog).filter("DELE").size(), 1);
    if (dialUp) {
        const QStringList calls = SimulatedRemoteAccessCalls(*sim);
        QCOMPARE(calls.filter(QRegularExpression("^Dial ")).size(), 2);
        QCOMPARE(calls.count("HangUp"), 1); // only the second run's own
    }
}

void TestFtpClient::serverThatNeverFinishesItsReplyTimesOut_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("usersSeen");
    QTest::newRow("greeting dribbled a byte at a time") << R"({"greeting": "dribble"})" << "no complete reply within 15 s" << 0;
    QTest::newRow("150 lines now and then, no data") << R"({"NLST": "150-slowly"})" << "no data moved for 15 s" << 4;
    QTest::newRow("150 lines as fast as they go") << R"({"NLST": "150-flood"})" << "more than 32 preliminary replies" << 4;
}

void TestFtpClient::serverThatNeverFinishesItsReplyTimesOut()
{
    QFETCH(QString, mode);
    QFETCH(QString, why);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port());
    // Four runs of a 750 ms time-out and three 150 ms pauses; a time-out that each byte put
    // off would never end.
    const TEvents r = Run(20000);
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 3);
    QCOMPARE(r.Of("line").filter("Fout van de server of de verbinding: ").filter(why).size(), 4);
    QTEST(int(Lines(m_cmdlog).filter(QRegularExpression("^USER ")).size()), "usersSeen");
}

void TestFtpClient::downloadIsTakenOnlyWhole_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("restarts");
    // A server that sends more than it says would do so again: one fresh run, without it.
    QTest::newRow("more than announced") << R"({"RETR": "twice"})" << false << 1;
    QTest::newRow("all announced and 226, data connection left open") << R"({"RETR": "leave-open"})" << true << 0;
    // Broken off twice, it waits for the next session.
    QTest::newRow("no size, a reset halfway, then 226") << R"({"RETR": "half+reset+226"})" << false << 2;
}

void TestFtpClient::downloadIsTakenOnlyWhole()
{
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    const QByteArray content(300000, 'd');
    WriteAll(Home() + "/f.zzf", content);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port());
    const TEvents r = Run(20000);
    QCOMPARE(r.ends, 1);
    QTEST(r.restarts, "restarts");
    QCOMPARE(ReadAll(Dir("msg/in/f.zzf")), taken ? content : QByteArray());
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), taken ? QStringList{"f.zzf"} : QStringList());
    QCOMPARE(Lines(m_cmdlog).filter("DELE").size(), taken ? 1 : 0);
    QCOMPARE(QFile::exists(Home() + "/f.zzf"), !taken);
}

void TestFtpClient::uploadCountsOnlyWhenTheServerTookItAll_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("taken");
    QTest::newRow("226 after the first bytes, then a reset") << R"({"STOR": "226+reset"})" << false;
    QTest::newRow("226 at once, then every byte read") << R"({"STOR": "226-early"})" << true;
    QTest::newRow("junk sent back without end, nothing read") << R"({"STOR": "flood-back"})" << false;
}

void TestFtpClient::uploadCountsOnlyWhenTheServerTookItAll()
{
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    // Small enough to sit whole in the system's socket buffers before the server reads a byte.
    const QByteArray content = QByteArray(10000, 'u');
    WriteAll(Dir("msg/out/up.edi"), content);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port());
    const TEvents r = Run(20000);
    QCOMPARE(r.ends, 1);
    if (taken) {
        QCOMPARE(r.restarts, 0);
        QCOMPARE(ReadAll(m_server.path() + "/received/up.edi"), content);
        QVERIFY(!QFile::exists(Dir("msg/out/up.edi")));
    } else {
        // Every run fails it, and the file waits whole for the next session.
        QCOMPARE(r.restarts, 3);
        QCOMPARE(ReadAll(Dir("msg/out/up.edi")), content);
        QCOMPARE(Lines(m_cmdlog).filter("STOR").size(), 4);
        QCOMPARE(r.Of("line").filter("Fout van de server of de verbinding: ").size(), 4);
    }
}

void TestFtpClient::uploadOverASlowLineIsNotCut()
{
    // A dial-up line: the system takes the whole file at once and then needs longer than the
    // reply time-out (750 ms here) to send it. Bytes that keep leaving keep the upload alive.
    const QByteArray content(160 * 1024, 's');
    WriteAll(Dir("msg/out/slow.edi"), content);
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    TPeer line("throttle_proxy.py", {QString::number(server.Port()), "65536"});
    UseServer(line.Port());
    QElapsedTimer t;
    t.start();
    const TEvents r = Run(60000);
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(ReadAll(m_server.path() + "/received/slow.edi"), content);
    QCOMPARE(Lines(m_cmdlog).filter("STOR").size(), 1);
    QVERIFY(!QFile::exists(Dir("msg/out/slow.edi")));
    // The line was slower than the time-out: otherwise this shows nothing.
    QVERIFY2(t.elapsed() > 1500, qPrintable(QString::number(t.elapsed())));
}

void TestFtpClient::progressRunsFromZeroToEachFileSize()
{
    const QByteArray first(3 * 1024 * 1024 + 7, 'a'), second(1024 * 1024 + 3, 'b'), down(2 * 1024 * 1024 + 1, 'c');
    WriteAll(Dir("msg/out/first.edi"), first);
    WriteAll(Dir("msg/out/second.edi"), second);
    WriteAll(Home() + "/down.zzf", down);
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TEvents r = Run(30000);
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(ReadAll(Dir("msg/in/down.zzf")), down);

    // Cut the events at each file name and at the name list: one transfer each.
    const QMap<QString, qint64> sizes{{"first.edi", first.size()}, {"second.edi", second.size()}, {"down.zzf", down.size()}};
    QStringList seen;
    for (qsizetype i = 0; i < r.all.size(); ++i) {
        if (r.all[i].first != "name")
            continue;
        const QString name = r.all[i].second;
        seen << name;
        QList<qint64> counts;
        QString statusAfterLastCount;
        for (qsizetype j = i + 1; j < r.all.size() && r.all[j].first != "name" &&
                                  r.all[j].second != "Ophalen bestandenlijst van de server.";
             ++j) {
            if (r.all[j].first == "progress") {
                counts << r.all[j].second.toLongLong();
                statusAfterLastCount.clear();
            } else if (r.all[j].first == "status" && r.all[j].second != "Bezig met bestandsoverdracht") {
                if (statusAfterLastCount.isEmpty())
                    statusAfterLastCount = r.all[j].second;
            }
        }
        QVERIFY2(!counts.isEmpty(), qPrintable(name));
        QCOMPARE(counts.first(), 0);
        QCOMPARE(counts.last(), sizes.value(name));
        QVERIFY2(std::is_sorted(counts.begin(), counts.end()), qPrintable(name));
        // After the last count the status is the connection's state again.
        QCOMPARE(statusAfterLastCount, QString("Klaar"));
    }
    QCOMPARE(seen, QStringList({"first.edi", "second.edi", "down.zzf"}));
}

void TestFtpClient::stopDuringTransferLeavesTheStateShown()
{
    WriteAll(Home() + "/big.zzf", QByteArray(200000, 'z'));
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"RETR #1": "hold-half"})"});
    UseServer(server.Port());
    SetTimeScale(1); // a real time-out: the stop comes first
    const TEvents r = Run(10000, [](TZelmor2FTP *s) {
        QVERIFY(QTest::qWaitFor([s] { return s->Step() == 20; }, 5000));
        QTest::qWait(100);
        s->Stop();
    });
    SetTimeScale(0.05);
    QCOMPARE(r.ends, 1);
    QVERIFY(r.Of("status").contains("Bezig met bestandsoverdracht"));
    QCOMPARE(r.Of("status").last(), QString("Niet verbonden met de Server"));
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), QStringList());
}


void TestFtpClient::lineBreakInANameIsNeverSent_data()
{
    // Where the name comes from: a file waiting in msg/out, a post file's name, the server's list.
    QTest::addColumn<QString>("from");
    QTest::newRow("msg/out") << "out";
    QTest::newRow("post file") << "post";
    QTest::newRow("server's list") << "list";
}

void TestFtpClient::lineBreakInANameIsNeverSent()
{
    // A line break would end the command and turn the rest of the name into a command of its
    // own: the file stays where it is, and the rest of the exchange goes on.
    QFETCH(QString, from);
    WriteAll(Dir("msg/out/ok.edi"), "fine");
    QString left;
    if (from == "out") {
        left = Dir("msg/out/evil\r\nMKD injected");
    } else if (from == "post") {
        left = m_docs->dir.path() + "/evil\rMKD injected"; // a post file's line ends at a line feed
        WriteAll(Dir("zelpost/p.out"), ("FILE:" + left + " //LHA\r\n").toUtf8());
    } else {
        // Listed whole only with a lone carriage return: a line feed would split it in two.
        QDir().mkpath(Home());
        left = Home() + "/evil\rMKD injected";
    }
    WriteAll(left, "kept");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TEvents r = Run(20000);
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QVERIFY(!QFileInfo::exists(Home() + "/injected"));
    for (const QString &line : Lines(m_cmdlog))
        QVERIFY2(!line.contains("evil") && !line.contains("injected"), qPrintable(line));
    QCOMPARE(ReadAll(left), QByteArray("kept"));
    QCOMPARE(ReadAll(m_server.path() + "/received/ok.edi"), QByteArray("fine"));
    if (from == "post")
        QVERIFY(QFile::exists(Dir("zelpost/p.out"))); // kept for the name it could not send
}

void TestFtpClient::refusedPasvKeepsTheConnectionInStep()
{
    // Once a PASV worked, the transfer's command goes with the next one; when that PASV is
    // refused, the command's own answer must not be taken for the next command's.
    WriteAll(Home() + "/f1.zzf", "one");
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"PASV #2+": "425 Cannot open a passive connection now."})"});
    TFtpClient c;
    QCOMPARE(LogOnAndList(c, server.Port(), Dir("msg/in/list.txt")), 0);
    c.LocalFileName = Dir("msg/in/f1.zzf");
    c.HostFileName = "f1.zzf";
    QCOMPARE(Do(c, [&] { c.Get(); }), 425);
    QCOMPARE(c.LastCommandVerb(), QString("PASV"));
    QVERIFY(c.LastErrorText().startsWith("425 Cannot open a passive connection"));
    QVERIFY(!QFile::exists(Dir("msg/in/f1.zzf")));
    QCOMPARE(Do(c, [&] { c.TypeSet(); }), 0);
    QCOMPARE(Do(c, [&] { c.Quit(); }), 0);
    QVERIFY(Lines(m_cmdlog).contains("RETR f1.zzf"));
}

void TestFtpClient::serverThatLosesCommandsSentTogether()
{
    // A server that reads one command at a time and drops the rest costs one time-out; from
    // then on each command waits for the answer before, and everything still goes.
    WriteAll(Home() + "/f1.zzf", "one");
    WriteAll(Home() + "/f2.zzf", "two");
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"read": "one-at-a-time"})"});
    TFtpClient c;
    QCOMPARE(LogOnAndList(c, server.Port(), Dir("msg/in/list.txt")), 0);
    c.LocalFileName = Dir("msg/in/f1.zzf");
    c.HostFileName = "f1.zzf";
    QCOMPARE(Do(c, [&] { c.Get(); }), int(TFtpClient::errTimeout));
    QVERIFY(!c.Pipelining);
    QCOMPARE(LogOn(c, server.Port()), 0);
    QCOMPARE(Do(c, [&] { c.Get(); }), 0);
    QCOMPARE(ReadAll(Dir("msg/in/f1.zzf")), QByteArray("one"));
    QStringList answered;
    c.OnDeleted = [&](const QString &name, int code, const QString &) { answered << QString("%1 %2").arg(name).arg(code); };
    QCOMPARE(Do(c, [&] { c.Dele({"f1.zzf", "f2.zzf"}); }), 0);
    QCOMPARE(answered, QStringList({"f1.zzf 250", "f2.zzf 250"}));
    QVERIFY(QDir(Home()).isEmpty());
}

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
