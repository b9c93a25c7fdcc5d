// One Xmodem transfer over a serial device, as the modem session runs it (port trace and
// logs on), for bench/xmodem.sh:
//   zelmor-xmodem-bench send DEVICE FILE LOGDIR
//   zelmor-xmodem-bench recv DEVICE DIR NAME LOGDIR
// Exits with the transfer's finish code. With XBENCH_TIMES set, appends the wall and CPU
// seconds of the transfer alone (start to finish, without the program's start-up) to that file.
#include "serial/ComPort.h"
#include "serial/Xmodem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

#include <sys/resource.h>

using namespace zelmor;

namespace {

double CpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // The event dispatcher the client runs with.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const bool send = a.value(1) == QLatin1String("send");
    if (a.size() < (send ? 5 : 6)) {
        std::fprintf(stderr, "usage: %s send DEVICE FILE LOGDIR | recv DEVICE DIR NAME LOGDIR\n", argv[0]);
        return 64;
    }
    const QString logs = a.last();
    TComPort port;
    port.Device = a[2];
    port.Baud = 38400;
    port.LogFolder = logs;
    port.Tracing = port.Logging = true;
    if (!port.Open()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(port.ErrorText()));
        return 65;
    }
    TXmodem x(&port);
    x.LogFile = QDir(logs).filePath(QStringLiteral("zmxmodem.log"));
    x.StatusInterval = 10;
    int result = -1;
    QElapsedTimer wall;
    double cpuAtStart = 0, seconds = 0, cpu = 0;
    x.OnProtocolStatus = [&x] { (void)x.BytesTransferred(); };
    x.OnProtocolFinish = [&](int code) {
        seconds = double(wall.nsecsElapsed()) / 1e9;
        cpu = CpuSeconds() - cpuAtStart;
        result = code;
        app.quit();
    };
    wall.start();
    cpuAtStart = CpuSeconds();
    if (send) {
        x.FileName = a[3];
        x.StartTransmit();
    } else {
        x.DestinationDirectory = a[3];
        x.FileName = a[4];
        x.StartReceive();
    }
    if (result < 0)
        app.exec();
    port.Close();
    if (const QByteArray times = qgetenv("XBENCH_TIMES"); !times.isEmpty()) {
        if (FILE *f = std::fopen(times.constData(), "a")) {
            std::fprintf(f, "%.4f %.4f\n", seconds, cpu);
            std::fclose(f);
        }
    }
    return result;
}
