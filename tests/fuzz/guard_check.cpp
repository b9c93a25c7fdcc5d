// Shows that the harnesses' write guard catches what it is there for: guard_check CASE writes
// as CASE says while armed. The suite expects the guard's message for each write outside, and
// "inside ok" for a write inside.
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    // The guard ends a run with abort(); here its message alone is what the test looks for.
    std::signal(SIGABRT, [](int) { std::_Exit(0); });
    const zfuzz::TScratch &s = zfuzz::Scratch();
    zfuzz::ResetScratch();
    const char *what = argc > 1 ? argv[1] : "";
    const QString in = s.Data + QStringLiteral("/msg/in");
    zfuzz::TWriteGuard guard;
    if (std::strcmp(what, "open-outside") == 0) {
        QFile f(s.Outside + QStringLiteral("/new"));
        f.open(QIODevice::WriteOnly);
    } else if (std::strcmp(what, "open-through-link") == 0) {
        QFile f(in + QStringLiteral("/esc/new")); // esc leads to the outside folder
        f.open(QIODevice::WriteOnly);
    } else if (std::strcmp(what, "open-link-to-file") == 0) {
        QFile f(in + QStringLiteral("/escf")); // escf is a link to a file outside
        f.open(QIODevice::Append);
    } else if (std::strcmp(what, "rename-outside") == 0) {
        QFile::rename(in + QStringLiteral("/escf"), s.Outside + QStringLiteral("/moved"));
    } else if (std::strcmp(what, "mkdir-climbing") == 0) {
        QDir().mkdir(in + QStringLiteral("/../../../../outside/d"));
    } else if (std::strcmp(what, "remove-outside") == 0) {
        QFile::remove(s.Outside + QStringLiteral("/victim"));
    } else if (std::strcmp(what, "inside") == 0) {
        QSaveFile f(in + QStringLiteral("/new"));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        // Replacing the link itself, not what it leads to, stays inside.
        const bool committed = f.commit();
        const bool renamed = std::rename(qPrintable(in + QStringLiteral("/new")), qPrintable(in + QStringLiteral("/escf"))) == 0;
        const bool made = QDir().mkpath(s.Drives + QStringLiteral("/d/x"));
        std::printf("%s\n", committed && renamed && made ? "inside ok" : "inside failed");
    }
    return 0;
}
