// The rules that take an FTP run from step to step, as a table: what each step's request
// leads to when it succeeds, and what a failure leads to by step, reply and connection.
#include "ftp/FtpClient.h"
#include "ftp/FtpSteps.h"

#include <QtTest>

using namespace zelmor;

// Registering both enums lets QTest keep them in data-table columns and lets QFETCH read them back
// in completion.
Q_DECLARE_METATYPE(TFtpStep)
Q_DECLARE_METATYPE(TFtpOutcome)

class TestFtpSteps : public QObject {
    Q_OBJECT
private slots:
    void successLeadsOn();
    void completion_data();
    void completion();
    void onlyStepNumbersAreSteps();
};

// Walks every number from 0 to 31, past the ends of the table, so any number without an entry must
// give an empty optional. For example, 13 has no entry and must give nothing, while 14 must lead
// to 15.
void TestFtpSteps::successLeadsOn()
{
    // Every step that issues a request, and where its success leads; no other step is taken on
    // by a completion.
    const QList<QPair<int, int>> table = {{3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {14, 15}, {16, 17},
                                          {18, 19}, {20, 21}, {22, 23}, {24, 25}};
    for (int n = 0; n <= 31; ++n) {
        // A linear search on the first column. Each step appears once in the table, so the first
        // match is the only one.
        const auto it = std::find_if(table.begin(), table.end(), [n](const QPair<int, int> &p) { return p.first == n; });
        const std::optional<TFtpStep> next = NextOnSuccess(TFtpStep(n));
        if (it == table.end())
            QVERIFY2(!next, qPrintable(QString::number(n)));
        else
            QVERIFY2(next && int(*next) == it->second, qPrintable(QString::number(n)));
    }
}

// Each row names a finished step, its error code and the verb sent. The code is 0 for success, an
// FTP reply code, or one of the client's own error constants. The row also says whether the line
// is still up and which outcome must follow.
void TestFtpSteps::completion_data()
{
    QTest::addColumn<TFtpStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<TFtpOutcome>("outcome");
    using S = TFtpStep;
    using O = TFtpOutcome;
    const int local = TFtpClient::errLocalFile, tooLarge = TFtpClient::errTooLarge, badName = TFtpClient::errBadName;
    QTest::newRow("success") << S::Pass << 0 << "PASS" << true << O::Next;
    // The same code is read by verb: a 550 or 450 to NLST is an empty folder, but a 550 to the
    // PASV before it logs out.
    QTest::newRow("empty folder: 550 to NLST") << S::FetchList << 550 << "NLST" << true << O::ListEmpty;
    QTest::newRow("empty folder: 450 to NLST") << S::FetchList << 450 << "NLST" << true << O::ListEmpty;
    QTest::newRow("550 to the PASV before NLST") << S::FetchList << 550 << "PASV" << true << O::LogOut;
    QTest::newRow("name list not stored") << S::FetchList << local << "NLST" << true << O::ListNotStored;
    // The same local-file fault gives a different outcome once the connection is gone, so
    // connected must be weighed as well as the error.
    QTest::newRow("name list not stored, line gone") << S::FetchList << local << "NLST" << false << O::WaitForClose;
    QTest::newRow("STOR refused") << S::SendOut << 553 << "STOR" << true << O::UploadRefused;
    QTest::newRow("post name refused") << S::SendPost << 550 << "STOR" << true << O::UploadRefused;
    QTest::newRow("left file refused") << S::SendLeft << 552 << "STOR" << true << O::UploadRefused;
    QTest::newRow("STOR refused, line gone") << S::SendOut << 550 << "STOR" << false << O::WaitForClose;
    QTest::newRow("upload not read") << S::SendLeft << local << "STOR" << true << O::UploadUnreadable;
    QTest::newRow("upload: 451") << S::SendOut << 451 << "STOR" << true << O::LogOut;
    // Download faults split three ways: a refusal, a bad name or a failed local store skips the
    // file; more bytes than announced fails it; a broken data connection logs out.
    QTest::newRow("RETR refused") << S::FetchNext << 550 << "RETR" << true << O::FetchSkipped;
    QTest::newRow("name not for FTP") << S::FetchNext << badName << "RETR" << true << O::FetchSkipped;
    QTest::newRow("download not stored") << S::FetchNext << local << "RETR" << true << O::FetchSkipped;
    QTest::newRow("download not stored, line gone") << S::FetchNext << local << "RETR" << false << O::FetchFailed;
    QTest::newRow("more than announced") << S::FetchNext << tooLarge << "RETR" << true << O::FetchFailed;
    QTest::newRow("download broken off") << S::FetchNext << int(TFtpClient::errDataConnection) << "RETR" << true << O::LogOut;
    // A 530 counts as a refused login only when it answers PASS; the same code to USER logs out.
    QTest::newRow("530 to PASS") << S::Pass << 530 << "PASS" << true << O::LoginRefused;
    QTest::newRow("530 to USER") << S::User << 530 << "USER" << true << O::LogOut;
    // Both TLS faults end as SettingMismatch, whether or not a verb was sent.
    QTest::newRow("TLS failed") << S::Connect << int(TFtpClient::errTlsFailed) << "" << false << O::SettingMismatch;
    QTest::newRow("TLS refused") << S::Connect << int(TFtpClient::errTlsRefused) << "AUTH" << false << O::SettingMismatch;
    QTest::newRow("500 to QUIT") << S::Quit << 500 << "QUIT" << true << O::QuitRefused;
    // A QUIT ends as QuitRefused both on a reply error and on a closed connection.
    QTest::newRow("QUIT, line gone") << S::Quit << int(TFtpClient::errConnectionClosed) << "QUIT" << false << O::QuitRefused;
    QTest::newRow("connect failed") << S::Connect << int(TFtpClient::errConnectFailed) << "" << false << O::WaitForClose;
    QTest::newRow("time-out in a delete") << S::DeleteFetched << int(TFtpClient::errTimeout) << "DELE" << false << O::WaitForClose;
    QTest::newRow("TYPE refused") << S::TypeSet << 504 << "TYPE" << true << O::LogOut;
}

void TestFtpSteps::completion()
{
    QFETCH(TFtpStep, step);
    QFETCH(int, error);
    QFETCH(QString, verb);
    QFETCH(bool, connected);
    QFETCH(TFtpOutcome, outcome);
    // Compared as ints so that a failure prints both numbers.
    QCOMPARE(int(DecideCompletion(step, error, verb, connected)), int(outcome));
}

// The loop runs from -1 to 31 so both edges of the range 1 to 30 and the gap at 29 are all
// checked.
void TestFtpSteps::onlyStepNumbersAreSteps()
{
    // A message with another number (29 was a stop nobody posted) takes no step.
    for (int n = -1; n <= 31; ++n)
        QCOMPARE(FtpStepOf(n).has_value(), n >= 1 && n <= 30 && n != 29);
    // A valid number maps to the step of the same value, so 20 yields step 20.
    QCOMPARE(int(*FtpStepOf(20)), 20);
}

QTEST_GUILESS_MAIN(TestFtpSteps)
#include "tst_ftpsteps.moc"
