/*
 * HandleProgramSwitches looks at the arguments in a fixed order: "--send-connect" or "--mail-logs"
 * as the only argument runs at once with its own exit code; otherwise help, version and any
 * unknown "--" switch are looked for. When none is there it returns -1 without creating an
 * application object, and the caller goes on with its run. When one is there, a QCoreApplication
 * is made first. An unknown switch wins over help, and help over version.
 */
#include "ProgramSwitches.h"

#include "ConnectRequest.h"
#include "MailLogs.h"
#include "uClientController.h"

#include "config/uComSettings.h"
#include "platform/SharedFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

namespace zelmor {

namespace {

// Any "--" argument not in this list counts as unknown; "--send-connect" and "--mail-logs" are
// listed so that, given with other arguments, they fall through instead of being refused.
const char *const KnownLongSwitches[] = {"--headless", "--mail-logs", "--send-connect", "--help", "--version"};

// argv[0] is skipped; b is an optional second spelling. Only exact matches count, so "--help=x" is
// not help.
bool Given(int argc, char **argv, const char *a, const char *b = nullptr)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], a) == 0 || (b && std::strcmp(argv[i], b) == 0))
            return true;
    return false;
}

void PrintUsage()
{
    // The folders as this user's run would use them; nothing is created for it.
    const QString data = QDir::toNativeSeparators(BaseDir());
    const QString ini = QDir::toNativeSeparators(IniFileName());
    std::printf(
        "Usage: zelmor-client [switches]\n"
        "Exchanges message files with the Zelmor service: sends every waiting file, fetches every\n"
        "file the service holds, unpacks and places them.\n"
        "\n"
        "  (no switch)          one unattended exchange in a window, which then closes\n"
        "  --headless           the same exchange without a window, for schedulers; status\n"
        "                       lines go to standard output (zelmor-client-headless does the same)\n"
        "  /M, /C               a manual run: the window waits for Connect\n"
        "  /COUNTRY=<code> /HERDNUMBER=<number> /SERIAL=<n>\n"
        "                       store the farm's identity and end (with or without --headless)\n"
        "  --mail-logs          mail the log files to the helpdesk, without a window\n"
        "  --send-connect       ask the running client to connect\n"
        "  --version            print the version and end\n"
        "  -h, --help           print this text and end\n"
        "\n"
        "Exit codes:\n"
        "  0  the exchange was done\n"
        "  1  local error: settings, files or folders (see the status lines and the error log)\n"
        "  2  the service refused the login (session ID or contract)\n"
        "  3  the exchange was not done after the restarts (server not reached, connection lost)\n"
        "  4  stopped by the user or a signal\n"
        "\n"
        "Data folder: %s\n"
        "Settings:    %s\n"
        "The data folder is ZELMOR in the documents folder, or in $ZELMOR_SHARED_DOCS when set.\n",
        qPrintable(data), qPrintable(ini));
}

void PrintVersion()
{
    std::printf("zelmor-client %s\n", qPrintable(QCoreApplication::applicationVersion()));
}

} // namespace

// Only arguments starting with "--" are checked, so "-h" and "/M" pass; "--" alone counts as
// unknown. Example: {"prog", "/M", "--verbose", "--foo"} returns "--verbose", the first one.
QString UnknownLongSwitch(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0)
            continue;
        bool known = false;
        for (const char *s : KnownLongSwitches)
            known = known || std::strcmp(argv[i], s) == 0;
        if (!known)
            return QString::fromLocal8Bit(argv[i]);
    }
    return {};
}

int HandleProgramSwitches(int argc, char **argv)
{
    // Requests that stand alone and need no window: the same in both programs.
    if (argc == 2 && std::strcmp(argv[1], "--send-connect") == 0) {
        // Asks the running client to connect, as other programs do.
        QCoreApplication app(argc, argv);
        QString answer;
        const int rc = SendConnectRequest(&answer);
        // A return code of 2 prints "no running client" instead of the answer text.
        std::printf("%s\n", rc == 2 ? "no running client" : qPrintable(answer));
        return rc;
    }
    if (argc == 2 && std::strcmp(argv[1], "--mail-logs") == 0) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Zelmor Client"));
        return MailLogs();
    }
    const bool help = Given(argc, argv, "--help", "-h"), version = Given(argc, argv, "--version");
    const QString unknown = UnknownLongSwitch(argc, argv);
    // Nothing to handle: -1, and no application object has been made.
    if (!help && !version && unknown.isEmpty())
        return -1;
    // Made only now, so that the version and the folders printed below can be read through Qt.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELMOR_VERSION_TEXT));
    // Checked before help: "--help --foo" prints this error and gives exit code 1.
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "zelmor-client: unknown option %s (zelmor-client --help lists the switches)\n",
                     qPrintable(unknown));
        return ExitLocalError;
    }
    // With both help and version given, only the usage text is printed.
    if (help)
        PrintUsage();
    else
        PrintVersion();
    std::fflush(stdout);
    return ExitCompleted;
}

} // namespace zelmor
