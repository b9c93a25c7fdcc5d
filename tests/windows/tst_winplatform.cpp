// The Windows side of the platform layer, run under Wine (scripts/windows-test) or on Windows.
#include "config/uComSettings.h"
#include "config/uPaths.h"
#include "platform/FileUtils.h"
#include "platform/SharedFolders.h"
#include "platform/SystemCalls.h"
#include "ras/RemoteAccess.h"
#include "serial/WinSerialPort.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include <shlobj.h>
#include <windows.h>

using namespace zelmor;

namespace {

// A file that cannot be opened reads as "<missing>", so a failed comparison tells absence apart
// from an empty file.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A QVERIFY or QCOMPARE that fails here only returns from this helper, not from the calling
    // test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

} // namespace

class TestWinPlatform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Points ZELMOR_SHARED_DOCS at a folder inside the temporary directory;
        // dataFolderIsInTheSharedDocuments takes it away to reach the system folder, so the
        // variable takes precedence there.
        qputenv("ZELMOR_SHARED_DOCS", QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("docs"))).toLocal8Bit());
    }

    // Windows' rename refuses an existing target: every placement replaces one sooner or later.
    void placingReplacesAnExistingFile()
    {
        const QString from = m_dir.filePath(QStringLiteral(".new.part")), to = m_dir.filePath(QStringLiteral("placed.txt"));
        Write(to, "old");
        Write(from, "new contents");
        QString why;
        QVERIFY2(RenameIntoPlace(from, to, true, why), qPrintable(why));
        QCOMPARE(ReadAll(to), QByteArray("new contents"));
        QVERIFY(!QFile::exists(from));
        QVERIFY(WriteFileAtomically(to, "third", &why));
        QCOMPARE(ReadAll(to), QByteArray("third"));
        // A rename whose source is absent must fail, fill why, and leave the existing target
        // unchanged.
        QVERIFY(!RenameIntoPlace(m_dir.filePath(QStringLiteral("absent")), to, true, why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(ReadAll(to), QByteArray("third"));
    }

    void appendedLinesDropACutOne()
    {
        const QString path = m_dir.filePath(QStringLiteral("journal.txt"));
        // The last line has no newline, so the append drops "two-cut" and then adds the new line
        // after "one\n".
        Write(path, "one\ntwo-cut");
        QVERIFY(AppendLineSynced(path, "three\n"));
        QCOMPARE(ReadAll(path), QByteArray("one\nthree\n"));
        // Appending to a file that does not exist creates it holding just that line.
        QVERIFY(AppendLineSynced(m_dir.filePath(QStringLiteral("fresh.txt")), "first\n"));
        QCOMPARE(ReadAll(m_dir.filePath(QStringLiteral("fresh.txt"))), QByteArray("first\n"));
    }

    void placedFilesAreSynced()
    {
        const QString a = m_dir.filePath(QStringLiteral("a.txt")), gone = m_dir.filePath(QStringLiteral("gone.txt"));
        Write(a, "a");
        // The result maps each file that could not be synced to its reason; a file that does not
        // exist must be listed, and one that does must not.
        const QHash<QString, QString> failed = SyncPlacedFiles({a, gone});
        QVERIFY(!failed.contains(a));
        QVERIFY(failed.contains(gone));
        QVERIFY(SyncFolder(m_dir.path()));
    }

    void drivePathsAreRealOnWindows_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("expected"); // "" refused; "<exchange>" and "<data>" the client's folders
        // Paths under the old exchange and data folders map into the client's own folders, and the
        // result takes the folder name's case ("IN" becomes "in").
        QTest::newRow("old exchange folder") << "C:\\DATAXCH\\IN\\X" << "<exchange>/in/X";
        QTest::newRow("old data folder") << "C:\\ZELMOR\\msg" << "<data>/msg";
        QTest::newRow("other drive") << "D:\\Boekhouding\\IN" << "D:/Boekhouding/IN";
        // Elsewhere a drive letter is upper-cased and backslashes become slashes; a rooted path
        // without a drive gets C:.
        QTest::newRow("drive C, another folder") << "c:\\Programma\\x.csv" << "C:/Programma/x.csv";
        QTest::newRow("rooted") << "\\Data" << "C:/Data";
        QTest::newRow("share") << "\\\\server\\deel\\in" << "//server/deel/in";
        // A share needs a share name as well as a server, and a path that climbs out with .. is
        // refused with an empty result.
        QTest::newRow("share without its name") << "\\\\server" << "";
        QTest::newRow("climbing") << "C:\\DATAXCH\\..\\Windows" << "";
    }
    void drivePathsAreRealOnWindows()
    {
        QFETCH(QString, service);
        QFETCH(QString, expected);
        // Creates the exchange "in" and data "msg" folders before resolving, so the mapped targets
        // exist in every row.
        CreateDir(ExchangeDir() + QStringLiteral("in"));
        CreateDir(BaseDir() + QStringLiteral("msg"));
        // The placeholders are filled in from ClientFolder at run time, because the client folders
        // depend on the environment.
        expected.replace(QLatin1String("<exchange>"), ClientFolder(TClientFolder::Exchange));
        expected.replace(QLatin1String("<data>"), ClientFolder(TClientFolder::Data));
        QCOMPARE(ResolveWindowsPath(service, m_dir.path()), expected);
    }

    void dataFolderIsInTheSharedDocuments()
    {
        const QByteArray kept = qgetenv("ZELMOR_SHARED_DOCS");
        // The override is removed only for the SharedDocumentsDir call and restored before any
        // comparison, so a failing QCOMPARE cannot leave later tests without it.
        qunsetenv("ZELMOR_SHARED_DOCS");
        wchar_t path[MAX_PATH];
        QCOMPARE(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        const QString shared = SharedDocumentsDir();
        qputenv("ZELMOR_SHARED_DOCS", kept);
        // Both sides use forward slashes and a trailing separator before they are compared.
        QCOMPARE(shared, WithSeparator(QDir::fromNativeSeparators(QString::fromWCharArray(path))));
    }

    void ownProgramIsFound()
    {
        const QString self = QString::fromStdString(OwnProgramPath());
        QVERIFY2(self.endsWith(QLatin1String("tst_winplatform.exe"), Qt::CaseInsensitive), qPrintable(self));
        QVERIFY(IsStartable(OwnProgramPath()));
        // A path that does not exist must not count as startable.
        QVERIFY(!IsStartable(OwnProgramPath() + ".missing"));
    }

    // Wine has no dial-up devices: a dial must end as a failure, never as a connection.
    void dialWithoutADeviceFails()
    {
        auto ras = CreateRasApiRemoteAccess();
        std::vector<TRasDevice> devices;
        ras->EnumDevices(devices);
        // The skip keeps a real dial-up device from placing a call to the number "0".
        if (!devices.empty())
            QSKIP("this system has dial-up devices: the dial would really go out");
        // Atomics because the dial callback may run on another thread than the one polling here.
        std::atomic<unsigned> lastState{0}, lastError{0};
        std::atomic<int> calls{0};
        TRasHandle handle = 0;
        ras->Dial(QStringLiteral("ZELMOR-TEST-NONE"), QStringLiteral("0"), QStringLiteral("u"), QStringLiteral("p"),
                  [&](unsigned state, unsigned error) {
                      lastState = state;
                      lastError = error;
                      ++calls;
                  },
                  handle);
        // QTRY_VERIFY keeps processing events until the callback has run at least once or the
        // default timeout passes.
        QTRY_VERIFY(calls > 0);
        QCOMPARE(lastState.load(), RASCS_Disconnected);
        QVERIFY(lastError != 0);
        // A handle the failed dial left behind must already be unknown to the dial-up API; HangUp
        // is still called, even with handle 0.
        if (handle)
            QCOMPARE(ras->GetConnectStatus(handle), int(ERROR_INVALID_HANDLE));
        ras->HangUp(handle);
    }

    void missingPortFailsToOpen()
    {
        TWinSerialPort port;
        // COM231 is expected not to exist, so opening it must fail and set both an error code and
        // a message.
        port.setPortName(QStringLiteral("COM231"));
        QVERIFY(!port.open(QIODevice::ReadWrite));
        QVERIFY(port.error() != TWinSerialPort::NoError);
        QVERIFY(!port.errorString().isEmpty());
    }

    // ZELMOR_TEST_COM names a port whose far end sends back what it gets (a socat pty under
    // Wine, a loop-back plug on a real port).
    void portSendsAndReceives()
    {
        const QString name = qEnvironmentVariable("ZELMOR_TEST_COM");
        if (name.isEmpty())
            QSKIP("ZELMOR_TEST_COM is not set");
        TWinSerialPort port;
        port.setPortName(name);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QVERIFY(port.setBaudRate(115200));
        // A 20000-byte cycle of A to Z makes a dropped or shifted byte show in the comparison.
        QByteArray big(20000, 'x');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char('A' + i % 26);
        const QByteArray sent = QByteArray("ATZ\r") + big;
        QCOMPARE(port.write(sent), sent.size());
        QByteArray got;
        connect(&port, &QIODevice::readyRead, this, [&] { got += port.readAll(); });
        // Waits up to 20000 ms for the whole echo to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), sent.size(), 20000);
        QCOMPARE(got, sent);
        // Once all of it has come back, nothing may be left queued for writing.
        QCOMPARE(port.bytesToWrite(), 0);
        port.close();
        QVERIFY(!port.isOpen());
    }

private:
    // Every file the tests make lives here, and QTemporaryDir deletes the folder when the test
    // object goes away.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestWinPlatform)
#include "tst_winplatform.moc"
