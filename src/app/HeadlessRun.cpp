#include "HeadlessRun.h"

#include "StopSignals.h"
#include "uClientController.h"

#include "logs/ShortLine.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/DebugSupport.h"
#include "platform/Errors.h"
#include "platform/SystemCalls.h"
#include "platform/Translation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zelmor {

namespace {

#ifdef Q_OS_WIN
constexpr const char *kFolderSeparators = "\\/";
constexpr const char *kProgramSuffix = ".exe";
#else
constexpr const char *kFolderSeparators = "/";
constexpr const char *kProgramSuffix = "";
#endif

// Nobody is there to see a dialog: an error that escapes a handler is told on standard error
// and written to the error log, and the run goes on as the window's would.
void ReportError(const std::exception &e, const QString &threadName = QString())
{
    const QString cls = ExceptionClassName(e), text = ExceptionMessage(e);
    const QString where = threadName.isEmpty() ? QString() : QStringLiteral(" (thread %1)").arg(threadName);
    std::fprintf(stderr, "zelmor-client: %s%s: %s\n", qPrintable(cls), qPrintable(where), qPrintable(text));
    std::fflush(stderr);
    AppendErrorReport(text + where, cls);
}

class THeadlessApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ReportError(e);
        } catch (...) {
            ReportError(std::runtime_error("Unknown error"));
        }
        return false;
    }
};

void PrintLine(const QString &text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QByteArray line = (stamp + QLatin1Char(' ') + ShortLine(text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout); // a scheduler's log or a pipe sees each line as it happens
}

// A refused login's report names the session ID: a scheduler's mail or the journal keeps
// what is printed, so only its first and last two characters are shown (a short one not at all).
QString MaskedStatus(const QString &text)
{
    const QString prefix = Translate(QStringLiteral("Wachtwoord  = "));
    if (!text.startsWith(prefix))
        return text;
    const QString id = text.mid(prefix.size());
    const QString masked = id.size() < 8 ? QString(id.size(), QLatin1Char('*'))
                                         : id.left(2) + QString(id.size() - 4, QLatin1Char('*')) + id.right(2);
    return prefix + masked;
}

// Why the run did not complete, for the scheduler's mail; the status lines say the rest.
const char *FailureText(int exitCode)
{
    switch (exitCode) {
    case ExitLocalError: return "local error (see the status lines and the error log)";
    case ExitLoginRefused: return "the service refused the login (session ID or contract)";
    case ExitUnreachable: return "the exchange was not done after the restarts (server not reached or connection lost)";
    case ExitStopped: return "stopped before the exchange was done";
    default: return "not completed";
    }
}

} // namespace

int StartHeadlessProgram(int argc, char **argv, bool automationMode)
{
    std::string path = OwnProgramPath();
    if (!path.empty()) {
        path = path.substr(0, path.find_last_of(kFolderSeparators) + 1) + HeadlessProgramName + kProgramSuffix;
        if (IsStartable(path)) {
            const int rc = HandOver(path, argc, argv);
            if (rc >= 0)
                return rc;
            std::fprintf(stderr, "zelmor-client: cannot start %s: %s; the run goes on in this program\n", path.c_str(),
                         std::strerror(errno));
        }
    }
    return RunHeadless(argc, argv, automationMode);
}

bool IsHeadlessRun(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], HeadlessSwitch) == 0)
            return true;
    return false;
}

int RunHeadless(int argc, char **argv, bool automationMode)
{
    THeadlessApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zelmor Client"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    arguments.removeAll(QLatin1String(HeadlessSwitch));

    // Nobody can press Connect here: only an unattended run or an identity store makes sense.
    const QString commandLine = TClientController::CommandLine(arguments);
    if (automationMode || (TClientController::IsManualMode(commandLine) && !TClientController::IsIdentityStore(commandLine))) {
        std::fprintf(stderr, "zelmor-client: --headless runs unattended; /M, /C and the automation switches need the window\n");
        return ExitLocalError;
    }
    SetThreadExceptionHandler([](const QString &threadName, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            ReportError(e, threadName);
        } catch (...) {
            ReportError(std::runtime_error("Unknown error"), threadName);
        }
    });
    InstallFatalSignalLog(TSimpleExceptionLog::DefaultFileName());

    TClientView view;
    view.OnStatusLine = [](QObject *, const QString &text) { PrintLine(MaskedStatus(text)); };
    TClientController *core = nullptr;
    view.Close = [&core] { QCoreApplication::exit(core->ExitCode()); };
    TClientController controller(arguments, false, view);
    core = &controller;
    CallOnStopSignals(&controller, [&controller] { controller.Terminate(); });
    const int rc = app.exec();
    if (rc != ExitCompleted) {
        std::fprintf(stderr, "zelmor-client: exit code %d: %s\n", rc, FailureText(rc));
        std::fflush(stderr);
    }
    return rc;
}

} // namespace zelmor
