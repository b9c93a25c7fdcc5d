/*
 * Maps COM names to port numbers and to the platform's default devices, and tests whether a device
 * can be opened.
 */
#include "SerialPorts.h"

#include "ComPort.h"

namespace zelmor {

int ComPortNumber(const QString &comName)
{
    bool ok = false;
    // "COM12" reads "12" and "COM3" reads "3"; "COMX" fails and "COM-1" gives -1, both returning
    // 0.
    const int n = comName.mid(3, 2).toInt(&ok, 10);
    return ok && n >= 0 ? n : 0;
}

QString DefaultPortDevice(int port)
{
    if (port < 1)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\COM%1").arg(port);
#else
    // Numbering on Linux is zero-based: port 1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

bool ProbeDevice(const QString &device)
{
    if (device.isEmpty())
        return false;
    TSerialDevice port;
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

} // namespace zelmor
