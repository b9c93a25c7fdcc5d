// One Xmodem transfer over a serial device, as the modem session runs it (port trace and
// logs on), for bench/xmodem.sh:
//   zelmor-xmodem-bench send DEVICE FILE LOGDIR
//   zelmor-xmodem-bench recv DEVICE DIR NAME LOGDIR
// Exits with the transfer's finish code.
#include "serial/ComPort.h"
#include "serial/Xmodem.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

using namespace zelmor;

int main(int argc, char **argv)
{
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
    x.OnProtocolStatus = [&x] { (void)x.BytesTransferred(); };
    x.OnProtocolFinish = [&](int code) {
        result = code;
        app.quit();
    };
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
    return result;
}
