#include "uSessionKinds.h"

#include "config/uPaths.h"
#include "files/uProcessFiles.h"
#include "files/uUnpackBatches.h"
#include "ftp/uZelmor2FTP.h"
#include "modem/uZelmorModem.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/Translation.h"

#include <QObject>
#include <exception>

namespace zelmor {

namespace {

// "Zelmor 2 (RAS)" and "Internet": the FTP session, then the processing of what it fetched.
class TFtpClientSession : public TClientSession {
public:
    explicit TFtpClientSession(const TSessionSetup &setup) : m_setup(setup)
    {
        m_ftp = new TZelmor2FTP(setup.Owner);
        const TSessionCallbacks &c = setup.Callbacks;
        m_ftp->SetOnStatusLine(c.OnStatusLine);
        m_ftp->SetOnFileName(c.OnFileName);
        m_ftp->SetOnFileSize(c.OnFileSize);
        m_ftp->SetOnProgress(c.OnProgress);
        m_ftp->SetOnTransferStatus(c.OnTransferStatus);
        m_ftp->SetOnSessionEnd(c.OnSessionEnd);
        m_ftp->SetVerbose(setup.Verbose);
    }
    ~TFtpClientSession() override { delete m_ftp; }

    void Start() override
    {
        MergePendingUserInfo();
        m_ftp->Start();
    }
    void Stop() override
    {
        if (m_ftp)
            m_ftp->Stop();
    }
    TSessionOutcome Outcome() const override { return m_ftp ? m_ftp->Outcome() : m_outcome; }
    bool Finish() override;

private:
    void MergePendingUserInfo();

    TSessionSetup m_setup;
    TZelmor2FTP *m_ftp = nullptr;
    TSessionOutcome m_outcome = TSessionOutcome::Unreachable;
};

void TFtpClientSession::MergePendingUserInfo()
{
    // Left by a run that ended before its processing. One that cannot be merged must not keep
    // every session from starting: it is reported and stays for later.
    try {
        TProcessFiles::MergeWaitingUserInfo(m_setup.Owner, m_setup.Callbacks.OnStatusLine);
    } catch (const EIniFileException &) {
        throw; // settings that cannot be read or written: no session can start on them
    } catch (const EUserInfoUnread &e) {
        // The login would use a session ID the service no longer takes.
        Fire(m_setup.OnStatusText, ExceptionMessage(e));
        throw;
    } catch (const std::exception &e) {
        Fire(m_setup.OnStatusText, ExceptionMessage(e));
        AppendErrorReport(ExceptionMessage(e), ExceptionClassName(e));
    }
}

bool TFtpClientSession::Finish()
{
    std::unique_ptr<TZelmor2FTP> session(m_ftp);
    m_ftp = nullptr;
    if (session)
        m_outcome = session->Outcome();
    // A log that cannot be written must not keep the fetched files from being processed: the
    // new session ID is in them. Its error is raised after the processing.
    std::exception_ptr logFailure;
    try {
        if (session)
            session->CloseLog();
    } catch (...) {
        logFailure = std::current_exception();
    }
    session.reset();
    // Freed also when it fails; its log is written either way.
    auto processor = std::make_unique<TProcessFiles>(m_setup.Owner);
    processor->SetOnStatusLine(m_setup.Callbacks.OnStatusLine);
    bool whole = false;
    try {
        whole = processor->Execute();
    } catch (...) {
        processor.reset();
        // Only one error is raised; the log's goes to the error log as well.
        if (logFailure) {
            try {
                std::rethrow_exception(logFailure);
            } catch (const std::exception &e) {
                AppendErrorReport(ExceptionMessage(e), ExceptionClassName(e));
            }
        }
        throw;
    }
    processor->CloseLog();
    if (logFailure)
        std::rethrow_exception(logFailure);
    return whole;
}

// "Zelmor 1": the modem session, then the archive-and-batch run on what came in.
class TModemClientSession : public TClientSession {
public:
    explicit TModemClientSession(const TSessionSetup &setup) : m_setup(setup), m_modem(std::make_unique<TModemAccess>())
    {
        const TSessionCallbacks &c = setup.Callbacks;
        m_modem->OnStatusLine = c.OnStatusLine;
        m_modem->OnFileName = c.OnFileName;
        m_modem->OnFileSize = c.OnFileSize;
        m_modem->OnProgress = c.OnProgress;
        m_modem->OnTransferStatus = c.OnTransferStatus;
        m_modem->OnSessionEnd = c.OnSessionEnd;
    }
    void Start() override { m_modem->Start(); }
    void Stop() override
    {
        if (m_modem)
            m_modem->Stop();
    }
    TSessionOutcome Outcome() const override { return m_modem ? m_modem->Outcome() : m_outcome; }
    bool Finish() override
    {
        // What came in is unpacked even when the login number cannot be stored; the run
        // still fails then, so that a scheduler learns of it.
        std::exception_ptr unsaved;
        if (m_modem) {
            m_outcome = m_modem->Outcome();
            try {
                m_modem->SaveLoginNumber();
            } catch (...) {
                unsaved = std::current_exception();
            }
        }
        m_modem.reset();
        const bool done = UnpackAndRunBatches(ClientFolder(TClientFolder::MsgIn), m_setup.OnStatusText);
        if (unsaved)
            std::rethrow_exception(unsaved);
        return done;
    }

private:
    TSessionSetup m_setup;
    std::unique_ptr<TModemAccess> m_modem;
    TSessionOutcome m_outcome = TSessionOutcome::Unreachable;
};

} // namespace

std::unique_ptr<TClientSession> CreateSession(TConnectionType connectionType, const TSessionSetup &setup)
{
    QObject *const from = setup.Owner;
    switch (connectionType) {
    case TConnectionType::Zelmor1:
        Fire(setup.Callbacks.OnStatusLine, from, QStringLiteral("Zelmor 1 Client Started"));
        return std::make_unique<TModemClientSession>(setup);
    case TConnectionType::Zelmor2Ras:
    case TConnectionType::Internet:
        Fire(setup.Callbacks.OnStatusLine, from, QStringLiteral("Zelmor 2 Client Started"));
        return std::make_unique<TFtpClientSession>(setup);
    }
    // A value the file holds that names no type (a newer client's).
    Fire(setup.Callbacks.OnStatusLine, from,
         Translate(QStringLiteral("Onbekend verbindingstype %1: kies een verbindingstype bij Instellingen.")).arg(int(connectionType)));
    return nullptr;
}

} // namespace zelmor
