// The journal of fetched files: what a run killed between a file's placing and its delete on
// the server leaves for the next run, read back as the next run reads it.
#include "IoFaults.h"
#include "TestDirs.h"

#include "files/uFetchJournal.h"
#include "files/uFileLedger.h"

#include <QtTest>

using namespace zelmor;

class TestFetchJournal : public QObject {
    Q_OBJECT
private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void openUntilDeletedAcrossRuns();
    void killedWhileAppendingLeavesTheRestWhole();
    void sameBytesAreKnownAgain_data();
    void sameBytesAreKnownAgain();
    void unreadableJournalIsNotEmpty();
    void killedBetweenPlacingAndRecordComparesWithTheCopy();
    void ledgerAcrossRuns();
    void ledgerWithUnreadableRecords();

private:
    QString Path() const { return m_dir->filePath("zm2fetched.txt"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFetchJournal::openUntilDeletedAcrossRuns()
{
    const QByteArray hashA = QCryptographicHash::hash("aaa", QCryptographicHash::Sha256);
    {
        TFetchJournal j(Path());
        QVERIFY(j.ReadError().isEmpty());
        QVERIFY(j.Placed("A.TXT", "/in/A.TXT", 3, hashA));
        QVERIFY(j.Placed("name with\ttab and spaces.zzf", "/in/x y.zzf", 10, QByteArray(32, 'x')));
        QVERIFY(j.Placed("B.DAT", "/in/B.DAT", 4, QByteArray(32, 'b')));
        QVERIFY(j.Deleted("B.DAT"));
    }
    // The next run, as after a kill: A and the odd name wait for their delete.
    TFetchJournal j(Path());
    QStringList open = j.OpenNames();
    open.sort();
    QCOMPARE(open, QStringList({"A.TXT", "name with\ttab and spaces.zzf"}));
    QCOMPARE(j.Open("A.TXT")->LocalPath, QString("/in/A.TXT"));
    QCOMPARE(j.Open("A.TXT")->Size, 3);
    QCOMPARE(j.Open("A.TXT")->Hash, hashA);
    QCOMPARE(j.Open("name with\ttab and spaces.zzf")->LocalPath, QString("/in/x y.zzf"));
    QVERIFY(!j.Open("B.DAT"));
    // A name the server no longer lists was deleted there: its line is closed.
    QVERIFY(j.CloseUnlisted({"A.TXT", "C.TXT"}));
    QCOMPARE(j.OpenNames(), QStringList({"A.TXT"}));
    QVERIFY(j.Compact());
    QCOMPARE(TFetchJournal(Path()).OpenNames(), QStringList({"A.TXT"}));
    QVERIFY(j.Deleted("A.TXT"));
    QVERIFY(j.Compact());
    QVERIFY(!QFile::exists(Path())); // nothing open: no file
}

void TestFetchJournal::killedWhileAppendingLeavesTheRestWhole()
{
    {
        TFetchJournal j(Path());
        QVERIFY(j.Placed("A.TXT", "/in/A.TXT", 3, QByteArray(32, 'a')));
    }
    // Cut in the middle of the next line: that line never counted.
    QFile f(Path());
    QVERIFY(f.open(QIODevice::Append));
    f.write("PLACED\tB.DAT\t/in/B.DAT\t4\t62");
    f.close();
    {
        TFetchJournal j(Path());
        QCOMPARE(j.OpenNames(), QStringList({"A.TXT"}));
        // The next line starts on a line of its own.
        QVERIFY(j.Deleted("A.TXT"));
    }
    QVERIFY(TFetchJournal(Path()).OpenNames().isEmpty());
}

void TestFetchJournal::sameBytesAreKnownAgain_data()
{
    QTest::addColumn<QByteArray>("again");
    QTest::addColumn<bool>("same");
    QTest::newRow("the same bytes") << QByteArray("the news of the day") << true;
    QTest::newRow("other bytes, the same size") << QByteArray("the news of the DAY") << false;
    QTest::newRow("longer") << QByteArray("the news of the day, and more") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestFetchJournal::sameBytesAreKnownAgain()
{
    QFETCH(QByteArray, again);
    QFETCH(bool, same);
    const QByteArray first = "the news of the day";
    WriteAll(m_dir->filePath("placed"), first);
    {
        TFetchJournal j(Path());
        QVERIFY(j.Placed("NEWS.TXT", m_dir->filePath("placed"), first.size(), TFetchJournal::HashOfFile(m_dir->filePath("placed"))));
    }
    WriteAll(m_dir->filePath(".NEWS.TXT.part"), again);
    const TFetchJournal j(Path());
    QCOMPARE(j.SameAsPlaced("NEWS.TXT", m_dir->filePath(".NEWS.TXT.part")), same);
    QVERIFY(!j.SameAsPlaced("OTHER.TXT", m_dir->filePath(".NEWS.TXT.part")));
}

void TestFetchJournal::unreadableJournalIsNotEmpty()
{
    {
        TFetchJournal j(Path());
        QVERIFY(j.Placed("A.TXT", "/in/A.TXT", 3, QByteArray(32, 'a')));
    }
    const iofaults::TArmed armed(iofaults::TCall::Read, "zm2fetched.txt", 0, EIO);
    TFetchJournal j(Path());
    QVERIFY(!j.ReadError().isEmpty());
    QVERIFY(!j.Compact()); // what it holds is not thrown away
    QVERIFY(QFile::exists(Path()));
}

void TestFetchJournal::killedBetweenPlacingAndRecordComparesWithTheCopy()
{
    // Recorded as about to be fetched, then placed, then the run died before its record.
    {
        TFetchJournal j(Path());
        QVERIFY(j.Fetching("NEWS.TXT", m_dir->filePath("NEWS.TXT")));
        QVERIFY(j.Fetching("LOST.TXT", m_dir->filePath("LOST.TXT"))); // died before its placing
    }
    WriteAll(m_dir->filePath("NEWS.TXT"), "the news");
    WriteAll(m_dir->filePath(".again"), "the news");
    const TFetchJournal j(Path());
    QVERIFY(j.SameAsPlaced("NEWS.TXT", m_dir->filePath(".again")));
    QVERIFY(!j.SameAsPlaced("LOST.TXT", m_dir->filePath(".again")));
    WriteAll(m_dir->filePath(".again"), "the NEWS");
    QVERIFY(!j.SameAsPlaced("NEWS.TXT", m_dir->filePath(".again")));
}

void TestFetchJournal::ledgerAcrossRuns()
{
    // What one run tells the ledger, the next run (after a kill) finds; what holds for this
    // session only does not carry over.
    const QString dir = m_dir->path() + "/";
    for (const char *name : {"a.edi", "b.edi", "c.edi", "X.TXT"})
        WriteAll(dir + name, name);
    {
        TFileLedger run(dir);
        QVERIFY(run.SendReadError().isEmpty() && run.FetchReadError().isEmpty());
        QVERIFY(run.AboutToSend(dir + "a.edi"));
        QVERIFY(run.AboutToSend(dir + "b.edi"));
        QVERIFY(run.KeepSent(dir + "c.edi"));
        run.Skip(dir + "b.edi");
        run.SkipPostName(dir + "p.out", "x");
        run.LeaveOnServer("Y.TXT");
        QVERIFY(run.Fetching("X.TXT", dir + "X.TXT"));
        QVERIFY(run.Placed("X.TXT", dir + "X.TXT"));
        QVERIFY(QFile::remove(dir + "a.edi")); // its deletion reached the disk; its record did not
    }
    TFileLedger next(dir);
    next.SettleSends();
    QVERIFY(!next.UnderWay(dir + "a.edi"));
    QVERIFY(next.UnderWay(dir + "b.edi")); // still there: it may arrive twice
    QVERIFY(next.SentBefore(dir + "c.edi"));
    QVERIFY(!next.Skipped(dir + "b.edi") && !next.PostIncomplete(dir + "p.out") && !next.LeftOnServer("Y.TXT"));
    QVERIFY(next.PlacedBefore("X.TXT"));
    WriteAll(dir + ".X.again", "X.TXT");
    QVERIFY(next.SameAsPlaced("X.TXT", dir + ".X.again"));
    WriteAll(dir + ".X.again", "other");
    QVERIFY(!next.SameAsPlaced("X.TXT", dir + ".X.again"));
    QVERIFY(next.FirstFetchFailure("Z") && !next.FirstFetchFailure("Z"));

    QVERIFY(QFile::remove(dir + "b.edi"));
    next.SendSettled(dir + "b.edi");
    QVERIFY(!next.UnderWay(dir + "b.edi"));
    QVERIFY(next.GoneFromServer("X.TXT"));
    next.Compact();
    QVERIFY(!QFile::exists(dir + "zm2sending.txt") && !QFile::exists(dir + "zm2fetched.txt"));
    QVERIFY(QFile::exists(dir + "zm2sent.txt")); // c.edi is still there, sent
}

void TestFetchJournal::ledgerWithUnreadableRecords()
{
    const QString dir = m_dir->path() + "/";
    WriteAll(dir + "zm2sent.txt", "x\n");
    WriteAll(dir + "zm2fetched.txt", "x\n");
    const iofaults::TArmed broken(iofaults::TCall::Read, "/zm2", 0, EIO);
    const TFileLedger ledger(dir);
    QVERIFY(!ledger.SendReadError().isEmpty());
    QVERIFY(!ledger.FetchReadError().isEmpty());
}

QTEST_GUILESS_MAIN(TestFetchJournal)
#include "tst_fetchjournal.moc"
