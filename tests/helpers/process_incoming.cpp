// Processes the incoming folder once, as the main window does after a session. With a number
// on its command line, no file may grow beyond that many bytes: every write past it fails, as
// on a full disk.
#include "files/uProcessFiles.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    try {
        zelmor::TProcessFiles p;
        p.Execute();
        p.CloseLog();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
