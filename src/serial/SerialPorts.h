#pragma once
// COM names and their devices. A COM name not mapped in the INI file (config/uModemSettings.h)
// uses the platform's default device for its number: /dev/ttyS<n-1> on Linux (COM1 =
// /dev/ttyS0), \\.\COMn on Windows. COM0 has no default device.
#include <QString>

namespace zelmor {

// Port number of a port name: the one or two characters from the fourth on read as a
// decimal number ("COM12" = 12, "COM3" = 3), 0 when they are not one.
int ComPortNumber(const QString &comName);
// The platform's default device for port n; empty for n < 1.
QString DefaultPortDevice(int port);
// True when the device can be opened for reading and writing now (it is opened and closed).
bool ProbeDevice(const QString &device);

// A modem the client may dial (the INI file's [MODEMS], config/uModemSettings.h).
struct TModemConfig {
    QString Name;       // the key in [MODEMS]
    QString Port;       // the COM name or device as written
    QString Device;     // Port resolved to a device
    QString InitString; // after ';', trimmed; empty when none
};

} // namespace zelmor
