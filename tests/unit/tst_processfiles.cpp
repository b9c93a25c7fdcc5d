/*
 * Tests how a client's incoming folder is processed: .zzf archives, with or without a .ZUI
 * instruction entry, are unpacked to their places; .zif user-info files are merged into the
 * settings file; .zzm archives are unpacked before zelmorN.bat files are started through
 * STZELBAT.BAT. Each test function and each data row gets a fresh shared-documents folder from
 * init, with Windows drive letters mapped below it. Archives are built by a Python script from
 * TEntry lists. Runs happen in this process through Execute or UnpackAndRunBatches, or in the
 * process_incoming helper, which can inject faults with --fail or a file-size limit. Each test
 * then checks the placed files, status lines, logs, exit codes and what stays for the next run.
 */
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "config/uPaths.h"
#include "files/uProcessFiles.h"
#include "files/uUnpackBatches.h"
#include "logs/uLogFile.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "config/Profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace zelmor;

namespace {

// One entry of a test archive. The stored data is text written repeat times, so {"big.dat",
// QString(1024, 'z'), 1024} holds exactly 1 MiB.
struct TEntry {
    QString name;
    QString text;
    int repeat = 1;
    // A Unix mode stored with the entry; 0 stores none, as the test of permission bits relies on.
    int mode = 0;
    // Negative leaves the headers truthful; failedArchiveRunsNoBatchFile declares 100 bytes for
    // 11000.
    int declare = -1; // a false uncompressed size written into the headers
};

// The archive is made by Python's zipfile, not by our code.
void MakeZip(const QString &out, const QList<TEntry> &entries)
{
    // Each entry becomes a JSON object; mode and declare appear only when set, so an entry without
    // them carries just name, text and repeat.
    QJsonArray entriesJson;
    for (const TEntry &e : entries) {
        QJsonObject o{{"name", e.name}, {"text", e.text}, {"repeat", e.repeat}};
        if (e.mode)
            o["mode"] = e.mode;
        if (e.declare >= 0)
            o["declare"] = e.declare;
        entriesJson.append(o);
    }
    // The list is written beside the archive and handed to the script by path, then removed once
    // the script exits with 0.
    const QString listPath = out + ".json";
    WriteAll(listPath, QJsonDocument(entriesJson).toJson());
    QProcess p;
    p.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_zip.py", out, listPath});
    // A failing QVERIFY or QCOMPARE here records the failure and returns from MakeZip only; the
    // calling test goes on with whatever archive exists.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QFile::remove(listPath);
}

// The processing in a process of its own, as after a session; args as process_incoming takes
// them. Its exit code: 0 all done, 1 work left for the next run, 2 an error raised.
int ProcessIncoming(const QStringList &args)
{
    QProcess p;
    // The helper's stderr goes to the test's own output, so its error messages show when a case
    // fails.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(PROCESS_INCOMING_EXE, args);
    if (!p.waitForFinished(60000))
        return -1;
    // A timeout or a crash returns -1, which no test accepts, so neither can pass for exit code 0,
    // 1 or 2.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Each private slot is one test function; a slot ending in _data supplies the rows its namesake
// runs once per row, with init before each row.
class TestProcessFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void archiveWithoutInstructions();
    void instructionsPlaceEachEntry();
    void archiveAfterOneWithInstructionsStartsAfresh();
    void damagedArchiveIsSetAside_data();
    void damagedArchiveIsSetAside();
    void replaceKeepsOldFileUntilNewIsWhole_data();
    void replaceKeepsOldFileUntilNewIsWhole();
    void windowsPathsResolveInsideClientFolders_data();
    void windowsPathsResolveInsideClientFolders();
    void strangeNamesAndPlantedLinksStayInside();
    void clientFoldersHaveOneSpelling();
    void serverNamesBecomeVisibleLocalNames_data();
    void serverNamesBecomeVisibleLocalNames();
    void userInfoMergedIntoSettings_data();
    void userInfoMergedIntoSettings();
    void fullDiskKeepsUserInfoForNextRun();
    void localFaultLeavesWorkForNextRun_data();
    void localFaultLeavesWorkForNextRun();
    void archiveReadFailingFromAnyPointStays();
    void unreadableProgressRecordStops();
    void failedArchiveRunsNoBatchFile_data();
    void failedArchiveRunsNoBatchFile();
    void numberedNames();
    void unpackAndRunBatches();
    void fullDiskKeepsBatchStarterWhole();
    void unpackedModesKeepPermissionBitsOnly_data();
    void unpackedModesKeepPermissionBitsOnly();

private:
    // An empty name gives the folder with its trailing slash, which is why callers that need the
    // folder itself pass In().chopped(1).
    QString In(const QString &name = QString()) const { return m_docs->Base() + "msg/in/" + name; }
    // Replaced in init, so every test function and row writes into a folder no earlier one
    // touched.
    std::unique_ptr<TSharedDocs> m_docs;
    // Collects the status lines of an in-process run; cleared in init and, where a test runs
    // twice, by the test itself.
    QStringList m_status;
    // Runs the processing in this process and closes its log before returning, since tests read
    // zm2files.log right after. The result of Execute is dropped here;
    // fullDiskKeepsUserInfoForNextRun checks it on its own.
    void Execute()
    {
        TProcessFiles p;
        p.SetOnStatusLine([this](QObject *, const QString &t) { m_status << t; });
        p.Execute();
        p.CloseLog();
    }
};

void TestProcessFiles::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    // The incoming and log folders exist before any archive is written into them.
    QDir().mkpath(In());
    QDir().mkpath(m_docs->Base() + "log");
    m_status.clear();
    // Drive letters resolve below the temporary folder, which is how "D:\DATA" ends up at
    // drives/d/DATA in the expectations.
    qputenv("ZELMOR_DRIVE_ROOT", (m_docs->dir.path() + "/drives").toUtf8());
}

// Without instructions each entry goes straight into the incoming folder under its last name part;
// the folder entry "deep/" writes nothing and an existing a.dat is overwritten.
void TestProcessFiles::archiveWithoutInstructions()
{
    MakeZip(In("one.zzf"), {{"a.dat", "A"}, {"deep/sub/b.dat", "B"}, {"deep/", ""}});
    WriteAll(In("a.dat"), "old"); // replaced
    Execute();
    QCOMPARE(ReadAll(In("a.dat")), QByteArray("A"));
    QCOMPARE(ReadAll(In("b.dat")), QByteArray("B")); // by its name alone
    QVERIFY(!QFile::exists(In("one.zzf")));
    // Exactly one status line: only the archive is announced, not its entries.
    QCOMPARE(m_status, QStringList({"Uitpakken bestand one.zzf"}));
    const QString log = QString::fromLatin1(ReadAll(m_docs->Base() + "log/zm2files.log"));
    QVERIFY(log.contains(" : Processing file : " + In("one.zzf")));
    QVERIFY(log.contains(" : Unzipping b.dat to " + In("b.dat")));
    // Log lines end with CR LF; the second line is the separator line.
    QVERIFY(log.split("\r\n")[1].endsWith(" : ==================="));
}

void TestProcessFiles::instructionsPlaceEachEntry()
{
    // Cases, in order: A.DAT to SUB below the incoming folder; B.DAT to the client's exchange in;
    // C.DAT unmatched; D.DAT to the data folder; E.DAT refused; F.DAT numbered; G.DAT to drive D;
    // H.DAT twice; "FILE =" with a blank unmatched; RUN.SH started.
    const QString zui = "file=a.dat,destdir=sub\r\n"          // lower case works: the text is upper-cased
                        "FILE=B.DAT,DESTDIR=C:\\DATAXCH\\IN\\X,\r\n"
                        "FILE=C.DAT\r\n"                       // no comma after the name: never matches
                        "FILE=D.DAT,DESTDIR=C:\\ZELMOR\\EXTRA,\n"
                        "FILE=E.DAT,DESTDIR=..\\..\\ESCAPE,\n"
                        "FILE=F.DAT,CREATE=RENAME,CREATE=REPLACE,\n"
                        "FILE=G.DAT,DESTDIR=D:\\DATA,\n"
                        "FILE=H.DAT,DESTDIR=ONE,\nFILE=H.DAT,DESTDIR=TWO,\n"
                        "FILE =I.DAT,\n"
                        "FILE=RUN.SH,EXEC=INVIS,\n";
    // The instruction text has leading blanks and trailing empty lines. An entry that an
    // instruction matches is written under the upper-case name, while unmatched ones such as c.dat
    // and i.dat keep their own name and case.
    MakeZip(In("job.zzf"), {{"a.dat", "A"}, {"b.dat", "B"}, {"c.dat", "C"}, {"d.dat", "D"}, {"e.dat", "E"},
                            {"f.dat", "F"}, {"g.dat", "G"}, {"x/h.dat", "H"}, {"i.dat", "I"},
                            {"run.sh", "#!/bin/sh\necho ran > mark.txt\n"}, {"JOB.ZUI", "  " + zui + "\n\n"}});
    // F.DAT, F.000 and F.001 exist, so CREATE=RENAME places the new F.DAT as F.002.
    for (const char *old : {"F.DAT", "F.000", "F.001"})
        WriteAll(In(old), "old");
    Execute();
    QCOMPARE(ReadAll(In("SUB/A.DAT")), QByteArray("A"));
    QCOMPARE(ReadAll(m_docs->dir.path() + "/DATAXCH/in/X/B.DAT"), QByteArray("B")); // the client's own "in"
    QCOMPARE(ReadAll(In("c.dat")), QByteArray("C"));
    QCOMPARE(ReadAll(m_docs->Base() + "EXTRA/D.DAT"), QByteArray("D"));
    QCOMPARE(ReadAll(In("F.002")), QByteArray("F"));
    QCOMPARE(ReadAll(In("F.DAT")), QByteArray("old")); // first CREATE counts: renamed, old ones stay
    QCOMPARE(ReadAll(m_docs->dir.path() + "/drives/d/DATA/G.DAT"), QByteArray("G"));
    QCOMPARE(ReadAll(In("ONE/H.DAT")), QByteArray("H"));
    QCOMPARE(ReadAll(In("TWO/H.DAT")), QByteArray("H"));
    QCOMPARE(ReadAll(In("i.dat")), QByteArray("I"));
    QVERIFY(!QFile::exists(In("JOB.ZUI")));
    // ".." never leads out of the folder the instruction names: the file stays in the incoming folder.
    QVERIFY(!QFile::exists(m_docs->Base() + "ESCAPE/E.DAT"));
    QVERIFY(!QFile::exists(m_docs->dir.path() + "/ESCAPE/E.DAT"));
    QCOMPARE(ReadAll(In("e.dat")), QByteArray("E"));
    QCOMPARE(m_status.filter("Doelmap van ..\\..\\ESCAPE\\E.DAT geweigerd").size(), 1);
    // The script is started without waiting, so the test polls; mark.txt appears in the incoming
    // folder, where run.sh was placed.
    QTRY_COMPARE(ReadAll(In("mark.txt")), QByteArray("ran\n")); // started, not waited for
    // The ".*" filter with Hidden finds dot-named temporaries such as .B.DAT.zelmor-tmp.
    QCOMPARE(QDir(In()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList()); // no temporary left
}

// a1 names Z.DAT, but z.dat comes in a2 whose own instructions match nothing; it lands in the
// incoming folder by name, so instructions of one archive never apply to the next.
void TestProcessFiles::archiveAfterOneWithInstructionsStartsAfresh()
{
    MakeZip(In("a1.zzf"), {{"x.dat", "first"}, {"I.ZUI", "FILE=Z.DAT,DESTDIR=SUB,\n"}});
    MakeZip(In("a2.zzf"), {{"z.dat", "second"}, {"i.zui", "x"}});
    MakeZip(In("a3.zzf"), {{"I.ZUI", "third"}});
    Execute();
    QCOMPARE(ReadAll(In("z.dat")), QByteArray("second"));
    QVERIFY(!QFile::exists(In("SUB/Z.DAT")));
    // An archive of instructions alone writes nothing and is done with.
    QVERIFY(!QFile::exists(In("I.ZUI")));
    QVERIFY(!QFile::exists(In("a3.zzf")));
}

// Each row damages b.zzf differently; good archives are placed before and after it.
void TestProcessFiles::damagedArchiveIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("earlierDamaged");
    QTest::newRow("truncated") << "truncated" << false;
    QTest::newRow("corrupt entry, replace keeps the old file") << "corrupt" << false;
    QTest::newRow("not a zip") << "garbage" << false;
    // The instruction entry is 2 MiB of blanks, one blank repeated 2 * 1024 * 1024 times.
    QTest::newRow("instructions of 2 MiB") << "bomb" << false;
    // With b.zzf.damaged already there, the new copy is set aside as b.zzf_1.damaged and the
    // earlier one is kept.
    QTest::newRow("an earlier damaged copy stays") << "garbage" << true;
}

void TestProcessFiles::damagedArchiveIsSetAside()
{
    QFETCH(QString, kind);
    QFETCH(bool, earlierDamaged);
    MakeZip(In("a.zzf"), {{"good.dat", "good"}});
    // Would replace X.DAT; the tests check that X.DAT still holds "old" afterwards.
    const QString zui = "FILE=X.DAT,CREATE=REPLACE,\r\n";
    if (kind == "bomb") {
        MakeZip(In("b.zzf"), {{"x.dat", "x"}, {"B.ZUI", " ", 2 * 1024 * 1024}});
    } else if (kind == "truncated" || kind == "corrupt") {
        MakeZip(In("b.zzf"), {{"x.dat", "payload ", 5000}, {"B.ZUI", zui}});
        QByteArray bytes = ReadAll(In("b.zzf"));
        // Chopping the last 30 bytes takes off the end of the archive.
        if (kind == "truncated")
            bytes.chop(30);
        else
            for (int i = 45; i < 60; ++i) // inside the data of x.dat: its instruction is read first
                bytes[i] = char(bytes[i] ^ 0x5A);
        WriteAll(In("b.zzf"), bytes);
    } else {
        // 4096 equal bytes: no zip structure at all.
        WriteAll(In("b.zzf"), QByteArray(4096, '\x55'));
    }
    MakeZip(In("c.zzf"), {{"after.dat", "after"}});
    WriteAll(In("X.DAT"), "old");
    // A user-info file in the same run, to show the damaged archive does not stop it being merged.
    WriteAll(In("later.zif"), "SESSIONP=NEW\n");
    if (earlierDamaged)
        WriteAll(In("b.zzf.damaged"), "earlier");
    // Snapshot of the damaged bytes, compared with the set-aside copy so the copy is shown to be
    // unchanged.
    const QByteArray damaged = ReadAll(In("b.zzf"));
    const QString errorLog = TSimpleExceptionLog::DefaultFileName();
    // Only what this run appends to the error log is read later, through mid(errorLogSize).
    const qint64 errorLogSize = QFileInfo(errorLog).size();

    Execute(); // raises nothing

    QCOMPARE(ReadAll(In("good.dat")), QByteArray("good"));
    QCOMPARE(ReadAll(In("after.dat")), QByteArray("after")); // the archives after it are done
    QCOMPARE(ReadAll(In("X.DAT")), QByteArray("old"));       // never replaced by half a file
    QVERIFY(!QFile::exists(In("x.dat")));
    const QString aside = earlierDamaged ? "b.zzf_1.damaged" : "b.zzf.damaged";
    QVERIFY(!QFile::exists(In("b.zzf")));
    QCOMPARE(ReadAll(In(aside)), damaged);
    if (earlierDamaged)
        QCOMPARE(ReadAll(In("b.zzf.damaged")), QByteArray("earlier"));
    // The user-info file is still merged: the next login works.
    QVERIFY(!QFile::exists(In("later.zif")));
    QCOMPARE(TProfileFile(IniFileName()).ReadString("INTERNET", "SESSIONID", "?"), QString("NEW"));
    // The status line names the old and the new name and ends with the reason; the same text must
    // be in zm2files.log and in the error log with the EZipError class.
    const QStringList said = m_status.filter("Beschadigd archief b.zzf apart gezet als " + aside + ": ");
    QCOMPARE(said.size(), 1);
    QVERIFY(ReadAll(m_docs->Base() + "log/zm2files.log").contains(said[0].toLatin1()));
    const QByteArray reports = ReadAll(errorLog).mid(errorLogSize);
    QVERIFY2(reports.contains(said[0].toLatin1()) && reports.contains("Exception class: EZipError"), reports.constData());
    QCOMPARE(QDir(In()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList()); // no temporary left
    // The next run is not held up by it.
    m_status.clear();
    Execute();
    QCOMPARE(m_status, QStringList());
}

void TestProcessFiles::replaceKeepsOldFileUntilNewIsWhole_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("disk full after 64 KiB") << "full";
    QTest::newRow("killed while writing") << "kill";
}

void TestProcessFiles::replaceKeepsOldFileUntilNewIsWhole()
{
    // A real process with a real fault: a file-size limit makes every write past it fail as on a
    // full disk; a kill ends it in the middle of writing the new file.
    QFETCH(QString, fault);
    // 256 MiB gives a write long enough to kill in the middle; 1 MiB already exceeds the 64 KiB
    // limit of the "full" row.
    const int mb = fault == "kill" ? 256 : 1;
    // 1024 'z' characters repeated mb * 1024 times: 1 MiB for "full", 256 MiB for "kill", written
    // into msg/out.
    MakeZip(In("big.zzf"), {{"big.dat", QString(1024, 'z'), mb * 1024}, {"B.ZUI", "FILE=BIG.DAT,DESTDIR=C:\\ZELMOR\\MSG\\OUT,\r\n"}});
    QDir().mkpath(m_docs->Base() + "msg/out");
    const QString target = m_docs->Base() + "msg/out/BIG.DAT";
    // The new file is written under a hidden temporary name beside the target: a dot, the name,
    // then ".zelmor-tmp".
    const QString temporary = m_docs->Base() + "msg/out/.BIG.DAT.zelmor-tmp";
    WriteAll(target, "old");
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The single argument 65536 sets the file-size limit in bytes, so writes past 64 KiB fail with
    // EFBIG.
    p.start(PROCESS_INCOMING_EXE, fault == "full" ? QStringList{"65536"} : QStringList());
    QVERIFY(p.waitForStarted());
    if (fault == "kill") {
        // Waits until the temporary holds data or the helper has ended, at most 20 s; the next
        // check requires it still running so the kill lands during the write.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(temporary).size() > 0 || p.state() == QProcess::NotRunning, 20000);
        QVERIFY2(p.state() == QProcess::Running, "the write ended before it could be interrupted");
        p.kill();
    }
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(ReadAll(target), QByteArray("old"));
    // A write failure is not damage: the archive stays under its own name for the next run.
    QVERIFY(QFile::exists(In("big.zzf"))); // not damaged: tried again next time
    QCOMPARE(ScanFiles(m_docs->Base() + "msg/out"), QStringList{"BIG.DAT"}); // a leftover is hidden
    if (fault == "full")
        QVERIFY(ReadAll(m_docs->Base() + "log/zm2files.log").contains("Archief big.zzf is niet verwerkt en blijft staan"));
    if (fault == "full") // with the reason the user can act on
        QVERIFY(ReadAll(m_docs->Base() + "log/zm2files.log").contains(qt_error_string(EFBIG).toLocal8Bit()));
    // The next run without the fault replaces it whole and clears what a killed run left.
    WriteAll(In(".other.dat.zelmor-tmp"), "left by a killed run");
    WriteAll(In(".keep"), "not ours");
    Execute();
    // For "kill", 256 * 1024 * 1024 bytes: the target holds the whole new data.
    QCOMPARE(QFileInfo(target).size(), qint64(mb) * 1024 * 1024);
    QVERIFY(!QFile::exists(temporary));
    QVERIFY(!QFile::exists(In(".other.dat.zelmor-tmp")));
    QVERIFY(QFile::exists(In(".keep")));
    QVERIFY(!QFile::exists(In("big.zzf")));
}

void TestProcessFiles::windowsPathsResolveInsideClientFolders_data()
{
    QTest::addColumn<QString>("destDir");
    // An entry without "=" makes the folder; "path=target" makes a link at path pointing to
    // target.
    QTest::addColumn<QStringList>("before"); // folders made first; "link=target" makes a link
    QTest::addColumn<QString>("expected");   // below the shared documents folder
    // Refused rows expect the file in the incoming folder under its stored name f.dat.
    QTest::addColumn<bool>("refused");
    const QStringList none;
    // The client's exchange in keeps its own spelling DATAXCH/in, whatever case the instruction
    // uses; folders below it take the upper-cased instruction text.
    QTest::newRow("exchange in") << "C:\\DATAXCH\\IN" << none << "DATAXCH/in/F.DAT" << false;
    QTest::newRow("exchange in, any case, deeper") << "c:\\dataxch\\In\\New" << none << "DATAXCH/in/NEW/F.DAT" << false;
    // A name that only begins with IN is not taken for the exchange in folder.
    QTest::newRow("exchange folder beginning with IN") << "C:\\DATAXCH\\INBOX" << none << "DATAXCH/INBOX/F.DAT" << false;
    QTest::newRow("exchange out is no redirection") << "C:\\DATAXCH\\OUT" << none << "drives/c/DATAXCH/OUT/F.DAT" << false;
    QTest::newRow("msg out") << "C:\\ZELMOR\\MSG\\OUT" << none << "ZELMOR/msg/out/F.DAT" << false;
    // An upper-case twin already exists, yet the client's own spelling msg/out is chosen.
    QTest::newRow("msg out beside an upper-case twin")
        << "C:\\ZELMOR\\MSG\\OUT" << QStringList{"ZELMOR/MSG/OUT"} << "ZELMOR/msg/out/F.DAT" << false;
    // An existing "sub" is reused for "SUB"; only the new part DEEP is made, in upper case.
    QTest::newRow("existing folder of another case") << "SUB\\DEEP" << QStringList{"ZELMOR/msg/in/sub"}
                                                     << "ZELMOR/msg/in/sub/DEEP/F.DAT" << false;
    QTest::newRow("rooted without drive is C:") << "\\X\\Y" << none << "drives/c/X/Y/F.DAT" << false;
    // \ZELMOR maps to the data folder, and ZELPOST to its own spelling zelpost.
    QTest::newRow("rooted C:\\ZELMOR") << "\\ZELMOR\\ZELPOST" << none << "ZELMOR/zelpost/F.DAT" << false;
    QTest::newRow("UNC share") << "\\\\HOST\\SHARE\\DIR" << none << "drives/unc/HOST/SHARE/DIR/F.DAT" << false;
    QTest::newRow("drive-relative") << "D:DATA" << none << "drives/d/DATA/F.DAT" << false;
    // Windows drops trailing dots and blanks and reads through its long-path prefixes.
    QTest::newRow("trailing dot and blank") << "C:\\DATAXCH.\\IN.\\NEW " << none << "DATAXCH/in/NEW/F.DAT" << false;
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\DATAXCH\\IN" << none << "DATAXCH/in/F.DAT" << false;
    QTest::newRow("device prefix") << "\\\\.\\C:\\ZELMOR\\MSG\\OUT" << none << "ZELMOR/msg/out/F.DAT" << false;
    QTest::newRow("long-path UNC prefix") << "\\\\?\\UNC\\HOST\\SHARE" << none << "drives/unc/HOST/SHARE/F.DAT" << false;
    QTest::newRow("slash-led is relative") << "/ETC" << none << "ZELMOR/msg/in/ETC/F.DAT" << false;
    QTest::newRow("dot components") << "C:\\ZELMOR\\.\\MSG\\.\\IN" << none << "ZELMOR/msg/in/F.DAT" << false;
    // Each refused row names a path whose ".." or link would end outside the folder it starts
    // from.
    QTest::newRow("dot-dot") << "..\\..\\ESCAPE" << none << "ZELMOR/msg/in/f.dat" << true;
    QTest::newRow("dot-dot below the data folder") << "C:\\ZELMOR\\..\\OUTSIDE" << none << "ZELMOR/msg/in/f.dat" << true;
    QTest::newRow("dot-dot in a UNC path") << "\\\\HOST\\..\\..\\..\\X" << none << "ZELMOR/msg/in/f.dat" << true;
    QTest::newRow("link out of the incoming folder")
        << "SUB" << QStringList{"outside", "ZELMOR/msg/in/SUB=outside"} << "ZELMOR/msg/in/f.dat" << true;
    QTest::newRow("link out of the data folder")
        << "C:\\ZELMOR\\LINK" << QStringList{"outside", "ZELMOR/link=outside"} << "ZELMOR/msg/in/f.dat" << true;
    QTest::newRow("link out of the drive root")
        << "E:\\" << QStringList{"outside", "drives/e=outside"} << "ZELMOR/msg/in/f.dat" << true;
    QTest::newRow("link inside the data folder")
        << "C:\\ZELMOR\\SHORT" << QStringList{"ZELMOR/msg/out", "ZELMOR/short=msg/out"} << "ZELMOR/short/F.DAT" << false;
    // A folder already sits where F.DAT would go, so the placement is refused.
    QTest::newRow("target is a folder") << "C:\\ZELMOR\\MSG\\IN\\F.DAT" << QStringList{"ZELMOR/msg/in/F.DAT/F.DAT"}
                                        << "ZELMOR/msg/in/f.dat" << true;
}

void TestProcessFiles::windowsPathsResolveInsideClientFolders()
{
    QFETCH(QString, destDir);
    QFETCH(QStringList, before);
    QFETCH(QString, expected);
    QFETCH(bool, refused);
    const QString docs = m_docs->dir.path() + "/";
    for (const QString &b : before) {
        const QStringList link = b.split('=');
        if (link.size() == 2) {
            QDir().mkpath(QFileInfo(docs + link[0]).absolutePath());
            // Targets starting with "msg" are stored as relative links, resolved from the link's
            // own folder: "ZELMOR/short=msg/out" reaches ZELMOR/msg/out. Other targets become
            // absolute paths below docs.
            QVERIFY(QFile::link(link[1].startsWith("msg") ? link[1] : docs + link[1], docs + link[0]));
        } else {
            QVERIFY(QDir().mkpath(docs + b));
        }
    }
    // The entry is a shell script, so EXEC=YES shows by mark.txt whether it was started.
    const QByteArray script = "#!/bin/sh\necho ran > mark.txt\n";
    MakeZip(In("t.zzf"), {{"f.dat", QString::fromLatin1(script)}, {"T.ZUI", "FILE=F.DAT,DESTDIR=" + destDir + ",EXEC=YES,\r\n"}});
    Execute();
    QCOMPARE(ReadAll(docs + expected), script);
    // Written once, and nowhere else (links are not followed by the walk).
    QStringList found;
    // QDirIterator does not descend into linked folders here, so a file reached through a link is
    // counted once; the pre-made folder F.DAT is no file and is not counted.
    for (QDirIterator it(docs, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        if (it.next().endsWith("F.DAT", Qt::CaseInsensitive))
            found << it.filePath().mid(docs.size());
    QCOMPARE(found.size(), 1);
    QCOMPARE(m_status.filter("geweigerd").size(), refused ? 1 : 0);
    // mark.txt is looked for beside the placed file.
    const QString mark = QFileInfo(docs + expected).absolutePath() + "/mark.txt";
    if (refused) {
        // The refusal names the upper-cased DESTDIR plus "\F.DAT" and the incoming folder without
        // its trailing slash.
        QCOMPARE(m_status.filter("Doelmap van " + destDir.toUpper() + "\\F.DAT geweigerd; het bestand is in " + In().chopped(1)).size(), 1);
        // A started script runs in the background, so the test waits before checking that none was
        // started.
        QTest::qWait(200);
        QVERIFY2(!QFile::exists(mark), "a refused file is never started");
    } else {
        QTRY_VERIFY(QFile::exists(mark));
    }
}

void TestProcessFiles::strangeNamesAndPlantedLinksStayInside()
{
    const QString docs = m_docs->dir.path() + "/";
    QDir().mkpath(docs + "outside");
    WriteAll(docs + "outside/victim", "victim");
    WriteAll(docs + "outside/victim2", "victim2");
    // Links planted where the extraction writes: at its temporary name and at the target.
    QVERIFY(QFile::link(docs + "outside/victim", In(".a.dat.zelmor-tmp")));
    QVERIFY(QFile::link(docs + "outside/victim2", In("a.dat")));
    MakeZip(In("odd.zzf"), {{"a.dat", "A"},
                            {"../../up.dat", "up"},
                            {"..\\..\\back.dat", "back"},
                            {"/abs/root.dat", "root"},
                            {"C:\\WINDOWS\\win.dat", "win"},
                            {"..", "dots"},
                            {"name with spaces & \u00fc.dat", "odd"},
                            {QString(300, 'L') + ".dat", "long"},
                            {"line\nbreak.dat", "break"},
                            {".profile", "hidden"},
                            {"odd.zzf", "inner"}, // the archive's own name
                            {"last.dat", "last"}});
    Execute();
    QCOMPARE(ReadAll(docs + "outside/victim"), QByteArray("victim"));
    QCOMPARE(ReadAll(docs + "outside/victim2"), QByteArray("victim2"));
    QCOMPARE(ReadAll(In("a.dat")), QByteArray("A"));
    QVERIFY(!QFileInfo(In("a.dat")).isSymLink());
    // Entries with "..", a leading slash or a drive path are reduced to their last name part
    // inside the incoming folder.
    for (const char *name : {"up.dat", "back.dat", "root.dat", "win.dat"})
        QVERIFY2(QFile::exists(In(name)), name);
    QCOMPARE(ReadAll(In(QString("name with spaces & \u00fc.dat"))), QByteArray("odd"));
    // Names no file system or other program takes are made usable, and nothing after them is lost.
    QCOMPARE(ReadAll(In(QString(196, 'L') + ".dat")), QByteArray("long"));
    QCOMPARE(ReadAll(In("line_break.dat")), QByteArray("break"));
    // A leading dot gets "_" in front, so the file is not hidden.
    QCOMPARE(ReadAll(In("_.profile")), QByteArray("hidden"));
    // An entry named like the archive itself gets the numbered name odd.000.
    QCOMPARE(ReadAll(In("odd.000")), QByteArray("inner"));
    QCOMPARE(ReadAll(In("last.dat")), QByteArray("last"));
    // Every file below docs outside the incoming folder, the planted victims, the log folder and
    // the settings file would show an escape.
    QStringList written; // every file of the run is in the incoming folder
    for (QDirIterator it(docs, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (!path.startsWith(In()) && !path.startsWith(docs + "outside/") && !path.startsWith(m_docs->Base() + "log/") &&
            !path.startsWith(IniFileName()))
            written << path;
    }
    QCOMPARE(written, QStringList());
    QVERIFY(!QFile::exists(In("odd.zzf")));
}

void TestProcessFiles::clientFoldersHaveOneSpelling()
{
    // Twins of another case, as older versions left them beside the client's own folders.
    for (const char *d : {"ZELMOR/msg/in", "ZELMOR/MSG/IN", "ZELMOR/MSG/OUT", "ZELMOR/Log", "DATAXCH/IN", "DATAXCH/in"})
        QDir().mkpath(m_docs->dir.path() + "/" + d);
    const QString base = m_docs->Base();
    // The data folder is returned without the trailing slash that Base has.
    QCOMPARE(ClientFolder(TClientFolder::Data), base.chopped(1));
    QCOMPARE(ClientFolder(TClientFolder::MsgIn), base + "msg/in");
    // When no spelling exists yet, the client's own spelling is returned.
    QCOMPARE(ClientFolder(TClientFolder::MsgOut), base + "msg/out"); // not yet there: still the own spelling
    QCOMPARE(ClientFolder(TClientFolder::Log), base + "log");        // "log" exists (init), "Log" is a twin
    // DATAXCH/in is chosen although DATAXCH/IN exists as well.
    QCOMPARE(ClientFolder(TClientFolder::ExchangeIn), m_docs->dir.path() + "/DATAXCH/in");
    QCOMPARE(LogDir(), base + "log/");
    // Alone, a folder of another case is the folder (a data folder copied from Windows).
    QDir().mkpath(base + "ZELPOST");
    // With only one folder of another case, that folder is used as found.
    QCOMPARE(ClientFolder(TClientFolder::ZelPost), base + "ZELPOST");
}

void TestProcessFiles::serverNamesBecomeVisibleLocalNames_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("local");
    QTest::newRow("plain") << "a.zif" << "a.zif";
    // A name that would be hidden gets "_" in front: ".zif" becomes "_.zif".
    QTest::newRow("only an extension") << ".zif" << "_.zif";
    QTest::newRow("two dots") << "..zzf" << "_..zzf";
    QTest::newRow("hidden with a stem") << ".x.zzf" << "_.x.zzf";
    // The backslash folder part "sub\" is dropped first, leaving ".zif", which then becomes
    // "_.zif".
    QTest::newRow("folder part") << "sub\\.zif" << "_.zif";
    QTest::newRow("unix folder part") << "/a/b/c.zif" << "c.zif";
    // CR, LF and \x01 each become one "_".
    QTest::newRow("control characters") << "a\r\nb\x01.zif" << "a__b_.zif";
    QTest::newRow("too long for the file system") << QString(300, 'n') + ".zif" << QString(196, 'n') + ".zif";
}

void TestProcessFiles::serverNamesBecomeVisibleLocalNames()
{
    QFETCH(QString, server);
    QFETCH(QString, local);
    // The mapped name is made unique in the incoming folder before writing.
    const QString path = UniqueFileName(In(), IncomingFileName(server));
    QCOMPARE(QFileInfo(path).fileName(), local);
    WriteAll(path, "SESSIONP=SEEN\n");
    // The scan pattern is "*" plus the local extension, for "_.zif" that is "*.zif"; the file must
    // be found, so it is neither hidden nor renamed.
    QCOMPARE(ScanFiles(In(), "*" + local.mid(local.lastIndexOf('.'))), QStringList{local}); // the scan sees it
}

void TestProcessFiles::userInfoMergedIntoSettings_data()
{
    QTest::addColumn<QByteArray>("zif");
    QTest::addColumn<QString>("endDate");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<QString>("sessionId");
    // Key names match in any case: "sessions" and "SessionP" are read.
    QTest::newRow("all three") << QByteArray("[USER]\r\nENDDATE=31-12-2027\r\nsessions=12\r\nSessionP=ABC123\r\n")
                               << "31-12-2027" << 12 << "ABC123";
    QTest::newRow("no SESSIONP empties the id") << QByteArray("ENDDATE=x\nSESSIONS=3\n") << "x" << 3 << "";
    QTest::newRow("no SESSIONS is 0") << QByteArray("SESSIONP=Q\n") << "" << 0 << "Q";
    // Only the first line of a key counts: "SESSIONS=ten" reads as 0 and the later 5 is ignored;
    // SESSIONP takes A, not B.
    QTest::newRow("first counts, garbage ignored")
        << QByteArray("garbage\n\x01\x02\nSESSIONS=ten\nSESSIONS=5\nSESSIONP=A\nSESSIONP=B\n") << "" << 0 << "A";
    // A byte-order mark must not hide the first line, and UTF-8 stays what it says.
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF" "ENDDATE=31-12-2027\nSESSIONP=S\xC3\xBC\n")
                                                << "31-12-2027" << 0 << QString::fromUtf8("S\u00fc");
    QTest::newRow("CR-only line ends") << QByteArray("ENDDATE=x\rSESSIONS=3\rSESSIONP=Q\r") << "x" << 3 << "Q";
    // A byte that is no UTF-8, here \xE4, is read as an 8-bit code page character and stored as ä.
    QTest::newRow("8-bit code page") << QByteArray("ENDDATE=1 m\xE4rz\nSESSIONP=X\n") << QString::fromUtf8("1 m\u00e4rz") << 0 << "X";
}

void TestProcessFiles::userInfoMergedIntoSettings()
{
    QFETCH(QByteArray, zif);
    // Every key starts with a different value, so each row shows all three are overwritten, a
    // missing key as empty or 0.
    WriteAll(IniFileName(), "[INTERNET]\nSESSIONID=*FIRST*\n[CONTRACT]\nSESSIONSLEFT=99\nENDDATE=old\n");
    WriteAll(In("user.zif"), zif);
    Execute();
    const TProfileFile ini(IniFileName());
    QTEST(ini.ReadString("CONTRACT", "ENDDATE", "?"), "endDate");
    QTEST(ini.ReadInteger("CONTRACT", "SESSIONSLEFT", -1), "sessions");
    QTEST(ini.ReadString("INTERNET", "SESSIONID", "?"), "sessionId");
    QVERIFY(!QFile::exists(In("user.zif")));
    // One status line names the user-info file.
    QCOMPARE(m_status, QStringList({"User bestand user.zif"}));
}

void TestProcessFiles::fullDiskKeepsUserInfoForNextRun()
{
    // The .zif holds the next session's password: when it cannot be merged it stays.
    const QByteArray ini = "[INTERNET]\r\nSESSIONID=OLD\r\n";
    WriteAll(IniFileName(), ini);
    WriteAll(In("user.zif"), "SESSIONS=3\nSESSIONP=NEW\n");
    {
        // Within this scope writing fails as on a full disk; Execute returns false, meaning work
        // is left.
        TDiskFull full(0);
        TProcessFiles p;
        p.SetOnStatusLine([this](QObject *, const QString &t) { m_status << t; });
        QVERIFY(!p.Execute()); // work left
    }
    // The status line says the file stays and names the settings file that could not be written.
    const QStringList said = m_status.filter("Gebruikersbestand user.zif is niet verwerkt en blijft staan voor de volgende keer: ");
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(IniFileName()), qPrintable(said[0]));
    QCOMPARE(ReadAll(IniFileName()), ini);
    QCOMPARE(ReadAll(In("user.zif")), QByteArray("SESSIONS=3\nSESSIONP=NEW\n"));
    // No temporary is left in the data folder; the settings file is named after the test program.
    QCOMPARE(FolderEntries(m_docs->Base()), QStringList({"log", "msg", "tst_processfiles.ini"}));
    Execute(); // with room again
    QCOMPARE(TProfileFile(IniFileName()).ReadString("INTERNET", "SESSIONID", "?"), QString("NEW"));
    QVERIFY(!QFile::exists(In("user.zif")));
}

void TestProcessFiles::localFaultLeavesWorkForNextRun_data()
{
    // One failing call of a disk, as --fail of process_incoming gives it; "obstacle": a file
    // where an entry's folder has to be made, a fault a real disk gives without help.
    QTest::addColumn<QString>("fault");
    // The fault has the form call:name:error with an optional number, the call from which failing
    // begins, as the loop in archiveReadFailingFromAnyPointStays uses it.
    QTest::addColumn<QString>("stays"); // the incoming file left for the next run
    QTest::newRow("user-info file cannot be read") << "read:user.zif:EIO" << "user.zif";
    QTest::newRow("archive directory cannot be read") << "read:job.zzf:EIO:1" << "job.zzf";
    QTest::newRow("archive entry cannot be read") << "read:job.zzf:EIO:4" << "job.zzf";
    QTest::newRow("entry folder cannot be made") << "obstacle" << "job.zzf";
    QTest::newRow("entry cannot be renamed into place") << "rename:MSG2.TXT:EIO" << "job.zzf";
    QTest::newRow("entry cannot be synced") << "fsync:MSG2.TXT:EIO" << "job.zzf";
    // The second rename of a progress record fails with ENOSPC.
    QTest::newRow("progress cannot be recorded") << "rename:zelmor-progress:ENOSPC:2" << "job.zzf";
}

void TestProcessFiles::localFaultLeavesWorkForNextRun()
{
    QFETCH(QString, fault);
    QFETCH(QString, stays);
    // The helper's settings file is named after it.
    const QString ini = m_docs->Base() + "process_incoming.ini";
    const QByteArray iniBefore = "[INTERNET]\r\nSESSIONID=OLD\r\n";
    WriteAll(ini, iniBefore);
    WriteAll(In("user.zif"), "SESSIONS=7\nSESSIONP=NEW\n");
    // MSG1.TXT goes to the exchange in and MSG2.TXT to SUB, both with CREATE=RENAME; msg3.txt has
    // no instruction.
    const QString zui = "FILE=MSG1.TXT,DESTDIR=C:\\DATAXCH\\IN,CREATE=RENAME,\r\n"
                        "FILE=MSG2.TXT,DESTDIR=SUB,CREATE=RENAME,\r\n";
    // Incompressible enough that the second entry's data take reads of their own.
    QString big;
    // Each number i * 7919 % 10007 in base 36, for i = 2 that is 5831, "4hz", so the text
    // compresses poorly and msg2.txt needs several reads.
    for (int i = 0; i < 40000; ++i)
        big += QString::number(i * 7919 % 10007, 36);
    MakeZip(In("job.zzf"), {{"msg1.txt", "one"}, {"msg2.txt", big}, {"msg3.txt", "three"}, {"JOB.ZUI", zui}});
    const QByteArray archive = ReadAll(In("job.zzf"));
    // A plain file named SUB is where the folder SUB would have to be made.
    if (fault == "obstacle")
        WriteAll(In("SUB"), "in the way");
    // The helper's error log: beside it when it has a log folder there, else in the data folder.
    const QString besideHelper = QFileInfo(PROCESS_INCOMING_EXE).absolutePath() + "/log";
    // The error log's folder is chosen as the helper chooses it, so the test reads the file that
    // run writes.
    const QString errorLog = (QFileInfo(besideHelper).isDir() ? besideHelper : m_docs->Base() + "log") + "/process_incoming_Err.log";
    const qint64 errorLogSize = QFileInfo(errorLog).size();
    const QString exchangeIn = m_docs->dir.path() + "/DATAXCH/in/";

    // Every row ends with exit code 1: work left for the next run.
    QCOMPARE(ProcessIncoming(fault == "obstacle" ? QStringList() : QStringList{"--fail", fault}), 1);

    QCOMPARE(ReadAll(In(stays)), stays == "job.zzf" ? archive : QByteArray("SESSIONS=7\nSESSIONP=NEW\n"));
    QCOMPARE(QDir(In()).entryList({"*.damaged"}), QStringList());
    const QByteArray log = ReadAll(m_docs->Base() + "log/zm2files.log");
    const QByteArray said = stays == "job.zzf" ? "Archief job.zzf is niet verwerkt en blijft staan voor de volgende keer: "
                                               : "Gebruikersbestand user.zif is niet verwerkt en blijft staan voor de volgende keer: ";
    QVERIFY2(log.contains(said), log.constData());
    const QByteArray reports = ReadAll(errorLog).mid(errorLogSize);
    QVERIFY2(reports.contains(said), reports.constData());
    // When only the archive failed, the user-info file was still merged.
    if (stays == "user.zif") // the session ID the service expects next stays stored
        QCOMPARE(ReadAll(ini), iniBefore);
    else
        QCOMPARE(TProfileFile(ini).ReadString("INTERNET", "SESSIONID", "?"), QString("NEW"));

    // A clean retry does the rest, and what the first run placed is not placed again.
    QFile::remove(In("SUB"));
    QCOMPARE(ProcessIncoming({}), 0);
    // With CREATE=RENAME a second placement would add a numbered copy of MSG1.TXT; only one shows
    // the first run's progress was kept.
    QCOMPARE(FolderEntries(exchangeIn), QStringList{"MSG1.TXT"});
    QCOMPARE(ReadAll(exchangeIn + "MSG1.TXT"), QByteArray("one"));
    QCOMPARE(FolderEntries(In("SUB")), QStringList{"MSG2.TXT"});
    QCOMPARE(ReadAll(In("SUB/MSG2.TXT")), big.toLatin1());
    QStringList left = FolderEntries(In());
    left.sort();
    // msg3.txt, without an instruction, lands by name; the progress record and any temporary are
    // gone.
    QCOMPARE(left, QStringList({"SUB", "msg3.txt"})); // no record, no temporary file left
    QCOMPARE(TProfileFile(ini).ReadString("INTERNET", "SESSIONID", "?"), QString("NEW"));
    QCOMPARE(TProfileFile(ini).ReadInteger("CONTRACT", "SESSIONSLEFT", -1), 7);
}

void TestProcessFiles::archiveReadFailingFromAnyPointStays()
{
    // A disk that stops reading at any point of the archive (its directory, a header, an
    // entry's data) is not damage: the archive stays, nothing of it set aside, until it reads.
    QString big;
    for (int i = 0; i < 40000; ++i)
        big += QString::number(i * 7919 % 10007, 36);
    MakeZip(In("job.zzf"), {{"msg1.txt", "one"}, {"msg2.txt", big}, {"msg3.txt", "three"}});
    const QByteArray archive = ReadAll(In("job.zzf"));
    int faulty = 0;
    // Each run fails reads from the from-th read on; the first run that reads the archive whole
    // exits 0 and ends the loop.
    for (int from = 1; from < 200; ++from) {
        const int code = ProcessIncoming({"--fail", QString("read:job.zzf:EIO:%1").arg(from)});
        if (code == 0) // no read that late: the archive went whole
            break;
        ++faulty;
        QVERIFY2(code == 1, qPrintable(QString("reads failing from the %1th: exit %2").arg(from).arg(code)));
        QVERIFY2(ReadAll(In("job.zzf")) == archive, qPrintable(QString("reads failing from the %1th").arg(from)));
        QVERIFY2(QDir(In()).entryList({"*.damaged"}).isEmpty(), qPrintable(QString("reads failing from the %1th").arg(from)));
    }
    // At least three points of failure were hit before the archive read whole.
    QVERIFY(faulty >= 3);
    QCOMPARE(ReadAll(In("msg2.txt")), big.toLatin1());
    // Only the three entries: no numbered copy from entries placed again after a failed run.
    QCOMPARE(QDir(In()).entryList(QDir::Files | QDir::Hidden), QStringList({"msg1.txt", "msg2.txt", "msg3.txt"}));
}

void TestProcessFiles::unreadableProgressRecordStops()
{
    // Taken for none, the record would let every entry an earlier run placed be placed again.
    MakeZip(In("job.zzf"), {{"msg1.txt", "one"}, {"msg2.txt", "two"}});
    const QByteArray archive = ReadAll(In("job.zzf"));
    // What a run that placed msg1.txt and died left: the record of the archive.
    QCOMPARE(ProcessIncoming({"--fail", "rename:msg2.txt:EIO"}), 1);
    QVERIFY(QFile::exists(In(".job.zzf.zelmor-progress")));
    // The record cannot be read: the run stops with exit 1 and leaves the archive untouched.
    QCOMPARE(ProcessIncoming({"--fail", "read:zelmor-progress:EIO"}), 1);
    QCOMPARE(ReadAll(In("job.zzf")), archive);
    QVERIFY(!QFile::exists(In("msg1.000")));
    QCOMPARE(ProcessIncoming({}), 0);
    // The last run completes: exactly the two entries and no record remain.
    QCOMPARE(QDir(In()).entryList(QDir::Files | QDir::Hidden), QStringList({"msg1.txt", "msg2.txt"}));
}

void TestProcessFiles::failedArchiveRunsNoBatchFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("aside"); // what the failed archive becomes; empty: it stays
    // 1000 repetitions of "many bytes " are 11000 bytes, but the headers declare 100: the archive
    // is set aside.
    QTest::newRow("lies about its size") << "lie" << "bad.zzm.damaged";
    // Reads of bad.zzm fail from the third on: the archive stays under its name.
    QTest::newRow("cannot be read") << "read" << "";
}

void TestProcessFiles::failedArchiveRunsNoBatchFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, aside);
    // A batch file already waiting, which must not run in a call where an archive failed.
    WriteAll(In("zelmor1.bat"), "echo one >> marks.txt\n");
    MakeZip(In("bad.zzm"), {{"data.txt", "many bytes ", 1000, 0, kind == "lie" ? 100 : -1}, {"zelmor2.bat", "echo two >> marks.txt\n"}});
    MakeZip(In("good.zzm"), {{"good.txt", "good"}});
    const QByteArray bad = ReadAll(In("bad.zzm"));

    // --zzm runs the batch-archive pass; exit 1 since bad.zzm failed.
    QCOMPARE(ProcessIncoming(kind == "read" ? QStringList{"--zzm", "--fail", "read:bad.zzm:EIO:3"} : QStringList{"--zzm"}), 1);
    QCOMPARE(ReadAll(In(aside.isEmpty() ? "bad.zzm" : aside)), bad);
    QCOMPARE(ReadAll(In("good.txt")), QByteArray("good")); // the other archives still come in
    // Time for a wrongly started batch file to write its mark.
    QTest::qWait(300);
    QVERIFY2(!QFile::exists(In("marks.txt")), "a batch file ran although an archive failed");

    // The next call, with nothing failing, runs them.
    QVERIFY(UnpackAndRunBatches(In().chopped(1), {}));
    QTRY_VERIFY(ReadAll(In("marks.txt")).contains("one"));
    if (aside.isEmpty()) // the archive that could not be read is in now, with its batch file
        QTRY_VERIFY(ReadAll(In("marks.txt")).contains("two"));
}

void TestProcessFiles::numberedNames()
{
    QTemporaryDir d;
    // The first free number starts at .000 and replaces the extension.
    QCOMPARE(TProcessFiles::NumberedName(d.filePath("A.DAT")), d.filePath("A.000"));
    for (int i = 0; i <= 999; ++i)
        WriteAll(d.filePath(i ? QString("A.%1").arg(i, 3, 10, QChar('0')) : "A.000"), "");
    // With A.000 to A.999 taken, the number grows to four digits: A.1000.
    QCOMPARE(TProcessFiles::NumberedName(d.filePath("A.DAT")), d.filePath("A.1000"));
    // A name without extension gets ".000" appended.
    QCOMPARE(TProcessFiles::NumberedName(d.filePath("NOEXT")), d.filePath("NOEXT.000"));
}

void TestProcessFiles::unpackAndRunBatches()
{
    QStringList status;
    // Nothing there: nothing happens, no status line.
    UnpackAndRunBatches(In().chopped(1), [&](const QString &t) { status << t; });
    QVERIFY(status.isEmpty());
    // Entries in folders are flattened into the incoming folder; tool.cfg keeps its read-only mode
    // 0444.
    MakeZip(In("batch.zzm"), {{"scripts/zelmor1.bat", "echo one >> marks.txt\n"}, {"data/tool.cfg", "cfg", 1, 0444}});
    WriteAll(In("zelmor2.bat"), "echo two >> marks.txt\n");
    WriteAll(In("other.bat"), "echo other >> marks.txt\n");
    UnpackAndRunBatches(In().chopped(1), [&](const QString &t) { status << t; });
    // First the archive is unpacked, then zelmor1.bat and zelmor2.bat are run in number order;
    // other.bat is no zelmorN.bat and is not run.
    QCOMPARE(status, QStringList({"Bezig met uitpakken van : batch.zzm", "Bezig met uitvoeren van : zelmor1.bat",
                                  "Bezig met uitvoeren van : zelmor2.bat"}));
    QVERIFY(!QFile::exists(In("batch.zzm")));
    QCOMPARE(ReadAll(In("tool.cfg")), QByteArray("cfg")); // flattened, attributes kept
    QVERIFY(!(QFile::permissions(In("tool.cfg")) & QFile::WriteOwner));
    // The starter file is written into the incoming folder.
    QVERIFY(QFile::exists(In("STZELBAT.BAT")));
    QTRY_VERIFY(ReadAll(In("marks.txt")).contains("one") && ReadAll(In("marks.txt")).contains("two"));
    QVERIFY(!ReadAll(In("marks.txt")).contains("other"));
    // A damaged archive is set aside; the archive after it is unpacked and the batch files run.
    QFile::remove(In("marks.txt"));
    status.clear();
    // a-bad.zzm sorts before b-good.zzm, so the failure comes first in the call.
    WriteAll(In("a-bad.zzm"), "not a zip");
    MakeZip(In("b-good.zzm"), {{"zelmor3.bat", "echo three >> marks.txt\n"}});
    UnpackAndRunBatches(In().chopped(1), [&](const QString &t) { status << t; });
    QVERIFY(!QFile::exists(In("a-bad.zzm")));
    QCOMPARE(ReadAll(In("a-bad.zzm.damaged")), QByteArray("not a zip"));
    QVERIFY(!QFile::exists(In("b-good.zzm")));
    QCOMPARE(status.filter("Beschadigd archief a-bad.zzm apart gezet als a-bad.zzm.damaged: ").size(), 1);
    QVERIFY(!status.contains("Bezig met uitvoeren van : zelmor3.bat")); // not in the call an archive failed
    status.clear();
    // The next call, with no archive failing, returns true and runs zelmor3.bat.
    QVERIFY(UnpackAndRunBatches(In().chopped(1), [&](const QString &t) { status << t; }));
    QVERIFY(status.contains("Bezig met uitvoeren van : zelmor3.bat"));
    QTRY_VERIFY(ReadAll(In("marks.txt")).contains("three"));
}

void TestProcessFiles::unpackedModesKeepPermissionBitsOnly_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    // Set-user-ID, set-group-ID and sticky bits are dropped; the permission bits stay: 04755
    // becomes 0755.
    QTest::newRow("set-user-ID") << 04755 << 0755;
    QTest::newRow("set-group-ID") << 02775 << 0775;
    QTest::newRow("sticky") << 01777 << 0777;
    QTest::newRow("all three") << 07700 << 0700;
    QTest::newRow("plain") << 0640 << 0640;
}

void TestProcessFiles::unpackedModesKeepPermissionBitsOnly()
{
    QFETCH(int, stored);
    MakeZip(In("m.zzm"), {{"tool", "#!/bin/sh\n", 1, stored}});
    UnpackAndRunBatches(In().chopped(1), {});
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(In("tool")).constData(), &st), 0);
    // The mask 07777 keeps the special bits, so one left set would show.
    QTEST(int(st.st_mode & 07777), "expected");
}

void TestProcessFiles::fullDiskKeepsBatchStarterWhole()
{
    WriteAll(In("STZELBAT.BAT"), "previous starter\n");
    WriteAll(In("zelmor1.bat"), "echo ran >> marks.txt\n");
    {
        // Within this scope writing fails with EFBIG, so the new starter cannot be written.
        TDiskFull full(0);
        try {
            UnpackAndRunBatches(In().chopped(1), {});
            QFAIL("no error raised");
        } catch (const EInOutError &e) {
            // The error names the starter file and the system's text for EFBIG.
            QVERIFY2(e.Message().contains("STZELBAT.BAT") && e.Message().contains("File too large"), qPrintable(e.Message()));
        }
    }
    QCOMPARE(ReadAll(In("STZELBAT.BAT")), QByteArray("previous starter\n"));
    // Only the old starter and the batch file remain: no temporary of the starter is left.
    QCOMPARE(FolderEntries(In()), QStringList({"STZELBAT.BAT", "zelmor1.bat"}));
    QTest::qWait(200);
    QVERIFY(!QFile::exists(In("marks.txt"))); // no half-written starter was run
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestProcessFiles)
#include "tst_processfiles.moc"
