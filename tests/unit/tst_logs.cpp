/*
 * Tests log files and post files. TLogFile keeps a log newest line first between start and end
 * markers, trims to MaxLines only when a line is added, and writes on Close or in its destructor.
 * FormatTimeStamp and CachedTimeStamp produce the line stamps. TPostFile reads the FILE: lines of
 * one .out file, and TPostFileList collects the .out files of a folder and resolves each listed
 * name against that folder. The last test runs a helper that dies by signal and reads the block it
 * leaves in an error log.
 */
#include "TestDirs.h"

#include "files/uPostFiles.h"
#include "logs/uLogFile.h"
#include "platform/Errors.h"
#include "platform/TextCodec.h"
#include "platform/TimeStamp.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <QtTest>

using namespace zelmor;

namespace {

// Splits on CR LF only, so a file with bare LF ends comes back as one line. The empty piece after
// a final CR LF is dropped, e.g. 'a\r\nb\r\n' gives two lines.
QStringList FileLines(const QString &path)
{
    QStringList lines = QString::fromLatin1(ReadAll(path)).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "<date> <time> : <text>" in the day-month-year pattern of a system without regional settings.
QString TextOf(const QString &line)
{
    // The time is optional because a stamp at exactly midnight is the date alone; group 2 is the
    // text after ' : '.
    static const QRegularExpression re("^\\d\\d-\\d\\d-\\d{4}( \\d\\d:\\d\\d:\\d\\d)? : (.*)$");
    const auto m = re.match(line);
    // A line that does not match yields a marked string, so the compare shows the bad line instead
    // of an empty capture.
    return m.hasMatch() ? m.captured(2) : "<bad line: " + line + ">";
}

} // namespace

class TestLogs : public QObject {
    Q_OBJECT
private slots:
    void newLogNewestFirstWithMarkers();
    void sixHundredLinesTrimmedByAddOnly();
    void runWithoutAddKeepsEverything();
    void timeStampAtMidnightIsTheDateAlone();
    void unwritableAndUnreadableLogsRaise();
    void fullDiskKeepsTheOldLog();
    void addedTextIsOneShortLine_data();
    void addedTextIsOneShortLine();
    void postFileLines_data();
    void postFileLines();
    void collectReadsOutFilesInOrder();
    void postFileNamesFoundFromItsFolder_data();
    void postFileNamesFoundFromItsFolder();
    void fatalSignalLeavesBlockInErrorLog_data();
    void fatalSignalLeavesBlockInErrorLog();
};

// Adding first and then second gives, from the top: END marker, second, first, START marker.
void TestLogs::newLogNewestFirstWithMarkers()
{
    QTemporaryDir d;
    const QString path = d.path() + "/deep/log/zm2ftp.log"; // folders are created
    {
        TLogFile log(path);
        QCOMPARE(log.MaxLines(), 500);
        log.Add("first");
        log.Add("second");
    }
    const QStringList lines = FileLines(path);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(TextOf(lines[0]), QString("===== LOG END  ====="));
    QCOMPARE(TextOf(lines[1]), QString("second"));
    QCOMPARE(TextOf(lines[2]), QString("first"));
    QCOMPARE(TextOf(lines[3]), QString("===== LOG START ====="));
    // The last marker is also followed by CR LF.
    QVERIFY(ReadAll(path).endsWith("=====\r\n"));
}

void TestLogs::sixHundredLinesTrimmedByAddOnly()
{
    QTemporaryDir d;
    const QString path = d.filePath("a.log");
    QByteArray old;
    for (int i = 599; i >= 0; --i)
        old += "old " + QByteArray::number(i) + "\n"; // LF line ends read as well
    WriteAll(path, old);
    TLogFile log(path);
    // 601 is the 600 old lines plus the START marker placed above them when the log opens.
    QCOMPARE(log.Lines().size(), 601);
    log.Add("new");
    // Add puts 'new' on top and trims from the bottom to 500: new, START and 498 old lines, from
    // old 599 down to old 102.
    QCOMPARE(log.Lines().size(), 500);
    QCOMPARE(TextOf(log.Lines()[0]), QString("new"));
    QCOMPARE(log.Lines()[2], QString("old 599"));
    QCOMPARE(log.Lines().last(), QString("old 102")); // the oldest went from the bottom
    log.Close();
    // Close puts the END marker on top, giving 501 lines.
    QCOMPARE(FileLines(path).size(), 501);
}

// Without an Add nothing is trimmed, even far above 500: 700 old lines plus START plus END make
// 702.
void TestLogs::runWithoutAddKeepsEverything()
{
    QTemporaryDir d;
    const QString path = d.filePath("a.log");
    QByteArray old;
    for (int i = 0; i < 700; ++i)
        old += "x\r\n";
    WriteAll(path, old);
    { TLogFile log(path); }
    const QStringList lines = FileLines(path);
    QCOMPARE(lines.size(), 702);
    QCOMPARE(TextOf(lines.first()), QString("===== LOG END  ====="));
    QCOMPARE(TextOf(lines[1]), QString("===== LOG START ====="));
}

void TestLogs::timeStampAtMidnightIsTheDateAlone()
{
    const QDate day(2026, 1, 2);
    // The time is dropped only at 00:00:00.000; one millisecond later the full time shows.
    QCOMPARE(FormatTimeStamp(QDateTime(day, QTime(0, 0))), QString("02-01-2026"));
    QCOMPARE(FormatTimeStamp(QDateTime(day, QTime(0, 0, 0, 1))), QString("02-01-2026 00:00:00"));
    QCOMPARE(FormatTimeStamp(QDateTime(day, QTime(13, 5, 9))), QString("02-01-2026 13:05:09"));
    // The same through the once-a-second stamp of the log: only the first millisecond of the
    // day drops the time, whichever moment of that second came first.
    const qint64 midnight = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    // The order 500, 0, 999, -1, 0 checks that the answer does not depend on which moment of a
    // second was asked first, even across the day change.
    QCOMPARE(CachedTimeStamp(midnight + 500), QString("02-01-2026 00:00:00"));
    QCOMPARE(CachedTimeStamp(midnight), QString("02-01-2026"));
    QCOMPARE(CachedTimeStamp(midnight + 999), QString("02-01-2026 00:00:00"));
    QCOMPARE(CachedTimeStamp(midnight - 1), QString("01-01-2026 23:59:59"));
    QCOMPARE(CachedTimeStamp(midnight), QString("02-01-2026"));
}

// Failures surface as EInOutError, both when the log is opened and when Close writes it.
void TestLogs::unwritableAndUnreadableLogsRaise()
{
    QTemporaryDir d;
    QDir(d.path()).mkdir("taken.log");
    // A folder in the file's place can be neither read nor replaced.
    QVERIFY_THROWS_EXCEPTION(EInOutError, TLogFile(d.filePath("taken.log")));

    const QString path = d.filePath("a.log");
    WriteAll(path, "old\r\n");
    TLogFile log(path);
    log.Add("x");
    // Replacing the file with a folder after it was read makes the write in Close fail.
    QFile::remove(path);
    QDir(d.path()).mkdir("a.log");
    QVERIFY_THROWS_EXCEPTION(EInOutError, log.Close());
}

// TDiskFull limits the bytes that can be written. Close must raise with the path and 'File too
// large' in the message, leave the old file byte for byte, and leave no other entry in the folder.
void TestLogs::fullDiskKeepsTheOldLog()
{
    QTemporaryDir d;
    QDir().mkpath(d.filePath("ü €"));
    const QString path = d.filePath("ü €/-zm2ftp.log"); // names need no care anywhere
    QByteArray old;
    for (int i = 0; i < 100; ++i)
        old += "earlier run line " + QByteArray::number(i) + "\r\n";
    WriteAll(path, old);
    {
        TLogFile log(path);
        log.Add("this run");
        TDiskFull full(old.size()); // room for less than the new log
        try {
            log.Close();
            QFAIL("no error raised");
        } catch (const EInOutError &e) {
            QVERIFY2(e.Message().contains(path) && e.Message().contains("File too large"), qPrintable(e.Message()));
        }
    }
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(FolderEntries(d.filePath("ü €")), QStringList{"-zm2ftp.log"});
    // An owner that frees its log without closing it only gets a warning.
    {
        // With no room at all, the destructor's write fails and yields only a Qt warning.
        // ignoreMessage has to be set before the block ends.
        TDiskFull full(0);
        TLogFile log(path);
        log.Add("again");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write file .*zm2ftp.log"));
    }
    // The old contents survive this failure too.
    QCOMPARE(ReadAll(path), old);
}

// The rows show the rules. CR, LF and the Unicode separators each become one blank. Characters
// outside code page 1252 become '?'. Text over 500 characters is cut to 494 and ' [...]' is added,
// which makes exactly 500.
void TestLogs::addedTextIsOneShortLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << "Zend bestand a.edi." << "Zend bestand a.edi.";
    QTest::newRow("line breaks") << "530 Login incorrect.\r\n530 again\nend\rx" << "530 Login incorrect.  530 again end x";
    QTest::newRow("code page 1252, and what it cannot hold") << "Zend € Müller Łódź" << "Zend € Müller ?ód?";
    QTest::newRow("unicode line separators") << QString("a\u2028b\u2029c\u0085d") << "a b c d";
    QTest::newRow("exactly the limit") << QString(500, 'n') << QString(500, 'n');
    QTest::newRow("one over the limit") << QString(501, 'n') << QString(494, 'n') + " [...]";
    QTest::newRow("1 MB server name") << "Ophalen " + QString(1 << 20, 'n') << "Ophalen " + QString(486, 'n') + " [...]";
    QTest::newRow("break in the cut part") << QString(600, 'n') + "\n" << QString(494, 'n') + " [...]";
    // A character outside the basic plane is two code units: never cut in half.
    QTest::newRow("no half character") << QString(493, 'n') + QString::fromUcs4(U"\U0001F600") + "tail" + QString(10, 'n')
                                       << QString(493, 'n') + " [...]";
}

void TestLogs::addedTextIsOneShortLine()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QTemporaryDir d;
    const QString path = d.filePath("a.log");
    {
        TLogFile log(path);
        // 600 adds exceed the 500 bound, so trimming is covered too; lines[0] is the END marker
        // and lines[1] the newest entry.
        for (int i = 0; i < 600; ++i)
            log.Add(text);
    }
    // Read back, the file keeps the bound: 500 added lines and the end marker.
    const QStringList lines = FromLocal8Bit(ReadAll(path)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 501);
    QCOMPARE(TextOf(lines[1]), logged);
    QVERIFY(logged.size() <= 500);
}

void TestLogs::postFileLines_data()
{
    // The rows show the reading rules. A line counts only with upper-case FILE:. The first FILE:
    // and any //LHA in any case are cut out. Blanks and control characters at the ends go.
    // Duplicates stay, and a Ctrl-Z byte ends the file.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("marker and LHA") << QByteArray("FILE:C:\\DATA\\X01.EDI //LHA\r\n") << QStringList{"C:\\DATA\\X01.EDI"};
    QTest::newRow("LHA any case, mid line") << QByteArray("FILE: a//lHab.edi \n") << QStringList{"ab.edi"};
    QTest::newRow("text before marker stays") << QByteArray("xFILE:y\n") << QStringList{"xy"};
    QTest::newRow("lower-case marker ignored") << QByteArray("file:a\nFile:b\nFILE:c\n") << QStringList{"c"};
    // A marker with nothing after it still adds an empty name.
    QTest::newRow("only the marker") << QByteArray("FILE:\n") << QStringList{""};
    QTest::newRow("same path twice") << QByteArray("FILE:a\nFILE:a") << QStringList{"a", "a"};
    QTest::newRow("control characters trimmed") << QByteArray("FILE:\t a.edi\x01\r\n") << QStringList{"a.edi"};
    QTest::newRow("ctrl-z ends the file") << QByteArray("FILE:a\n\x1A" "FILE:b\n") << QStringList{"a"};
    QTest::newRow("no marker") << QByteArray("hello\r\n\r\n") << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("second marker stays in name") << QByteArray("FILE:FILE:a\n") << QStringList{"FILE:a"};
    // UTF-8 when the whole file is valid UTF-8, else the 8-bit code page (Windows-1252).
    QTest::newRow("UTF-8 name") << QByteArray("FILE:M\xC3\xBCller.EDI\r\n") << QStringList{"Müller.EDI"};
    QTest::newRow("8-bit name") << QByteArray("FILE:M\xFCller.EDI\r\n") << QStringList{"Müller.EDI"};
    QTest::newRow("Windows-1252 beyond Latin-1") << QByteArray("FILE:\x80\x93x\x94\x9F.edi\n") << QStringList{"€“x”Ÿ.edi"};
    QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF" "FILE:a\n") << QStringList{"a"};
    QTest::newRow("CR-only line ends") << QByteArray("FILE:a\rFILE:b\r") << QStringList{"a", "b"};
    QTest::newRow("one bad byte: the whole file is 8-bit")
        << QByteArray("FILE:M\xC3\xBCller\nFILE:\xFC\n") << QStringList{"MÃ¼ller", "ü"};
    QTest::newRow("UTF-8 cut at the end") << QByteArray("FILE:a\xC3") << QStringList{"aÃ"};
    // The overlong pair is rejected as UTF-8, so both bytes read as 1252 characters.
    QTest::newRow("overlong UTF-8 is not UTF-8") << QByteArray("FILE:\xC0\xAF") << QStringList{"À¯"};
}

void TestLogs::postFileLines()
{
    QFETCH(QByteArray, content);
    QTemporaryDir d;
    WriteAll(d.filePath("p.out"), content);
    TPostFile post;
    post.ReadPostFile(d.filePath("p.out"));
    // The TPostFile itself is the list of names; after reading, FileName holds the path read and
    // AllSent is true.
    QTEST(static_cast<QStringList>(post), "names");
    QCOMPARE(post.FileName, d.filePath("p.out"));
    QVERIFY(post.AllSent);
}

// Collect takes only names ending in .out in any case, in name order a, b, g, and skips c.txt.
// g.out shows that a megabyte of binary bytes adds no names and that a 1 MB name is kept whole.
void TestLogs::collectReadsOutFilesInOrder()
{
    QTemporaryDir d;
    WriteAll(d.filePath("b.OUT"), "FILE:b1\nFILE:b2\n");
    WriteAll(d.filePath("a.out"), "FILE:a1\n");
    WriteAll(d.filePath("c.txt"), "FILE:c\n");
    QByteArray garbage;
    for (int i = 0; i < 1 << 20; ++i)
        garbage += char(i % 251 == 26 ? 'x' : i % 251); // binary, but no Ctrl+Z
    WriteAll(d.filePath("g.out"), garbage + "\nFILE:" + QByteArray(1 << 20, 'n') + "\n");
    TPostFileList list;
    list.Collect(d.path());
    list.Collect(QString(d.path() + "/missing")); // no folder: nothing added
    QCOMPARE(list.Count(), 3);
    QCOMPARE(static_cast<QStringList>(list.Items(0)), QStringList({"a1"}));
    QCOMPARE(static_cast<QStringList>(list.Items(1)), QStringList({"b1", "b2"}));
    QCOMPARE(list.Items(2).size(), 1);
    QCOMPARE(list.Items(2).first().size(), 1 << 20);
    // Delete moves the later entries down, so b.OUT becomes index 0.
    list.Delete(0);
    QCOMPARE(list.Items(0).FileName, d.filePath("b.OUT"));
    TPostFile missing;
    // A missing file raises, while Collect on a missing folder adds nothing.
    QVERIFY_THROWS_EXCEPTION(EInOutError, missing.ReadPostFile(d.filePath("none.out")));
}

// Names are resolved against the .out file's folder, with backslash as separator. A letter before
// a colon is a drive, mapped below the drive root variable with the letter in lower case. A digit
// before a colon stays part of the file name.
void TestLogs::postFileNamesFoundFromItsFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("local"); // below the test folder; "@" is the drive root
    QTest::newRow("bare name") << "X01.EDI" << "zelpost/X01.EDI";
    QTest::newRow("relative folder") << "sub\\X01.EDI" << "zelpost/sub/X01.EDI";
    QTest::newRow("up a folder") << "..\\out\\X01.EDI" << "out/X01.EDI";
    QTest::newRow("dot folder") << ".\\X01.EDI" << "zelpost/X01.EDI";
    QTest::newRow("drive path") << "C:\\DATA\\X01.EDI" << "@c/DATA/X01.EDI";
    QTest::newRow("colon after a digit is no drive") << "0:X01.EDI" << "zelpost/0:X01.EDI";
}

void TestLogs::postFileNamesFoundFromItsFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, local);
    QTemporaryDir d, drives, elsewhere;
    qputenv("ZELMOR_DRIVE_ROOT", drives.path().toUtf8());
    QDir().mkpath(d.filePath("zelpost"));
    WriteAll(d.filePath("zelpost/p.out"), "FILE:" + name.toUtf8() + "\r\n");
    // Wherever the client was started from.
    const QString cwd = QDir::currentPath();
    // The current folder is moved elsewhere during Collect, so a result relative to it would not
    // match; it is restored before the compare.
    QDir::setCurrent(elsewhere.path());
    TPostFileList list;
    list.Collect(d.filePath("zelpost"));
    QDir::setCurrent(cwd);
    const TPostFile &post = list.Items(0);
    // E.g. '@c/DATA/X01.EDI' becomes the drive root folder followed by c/DATA/X01.EDI.
    const QString expected = local.startsWith('@') ? drives.path() + "/" + local.mid(1) : d.filePath(local);
    QCOMPARE(post.LocalPath(post.first()), expected);
}

// One row has no error log yet; the other has an earlier report, which must be followed by an
// empty line before the new block.
void TestLogs::fatalSignalLeavesBlockInErrorLog_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::newRow("new error log") << QByteArray();
    QTest::newRow("after a report") << QByteArray("earlier report\r\n");
}

void TestLogs::fatalSignalLeavesBlockInErrorLog()
{
    QFETCH(QByteArray, earlier);
    QTemporaryDir d;
    const QString log = d.filePath("client_Err.log");
    if (!earlier.isEmpty())
        WriteAll(log, earlier);
    // The helper runs once for each signal and appends to the same log; each run must end as a
    // crash, not as a normal exit.
    for (int sig : {SIGSEGV, SIGABRT}) {
        QProcess p;
        // The sanitizer's own handlers stand aside, as in a release build.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0");
        p.setProcessEnvironment(env);
        p.start(CRASHER_EXE, {log, QString::number(sig)});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    }
    const QString text = QString::fromLatin1(ReadAll(log));
    // A block is a rule of 100 '=' above and below a line made of '= ' and the text, padded to 98
    // characters, then ' =', 100 characters in all.
    const QString rule(100, '=');
    // An empty line only between reports, and CR LF throughout.
    const QString first = (earlier.isEmpty() ? QString() : earlier + "\r\n") + rule + "\r\n" +
                          QString("= Fatal signal 11 (segmentation fault): the program ended").leftJustified(98) + " =\r\n" + rule + "\r\n";
    QVERIFY2(text.startsWith(first), qPrintable(text.left(400)));
    QVERIFY(text.contains("\r\n\r\n" + rule + "\r\n" + QString("= Fatal signal 6 (abort): the program ended").leftJustified(98) + " =\r\n"));
    // Every LF comes as part of CR LF, and no run of three line breaks means no doubled empty
    // line.
    QCOMPARE(text.count('\n'), text.count("\r\n"));
    QVERIFY(!text.contains("\r\n\r\n\r\n"));
    QVERIFY(text.endsWith("\r\n"));
    QVERIFY2(text.contains("crasher"), "the stack names the program");
}

QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
