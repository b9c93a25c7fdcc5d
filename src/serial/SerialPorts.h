#pragma once
// COM names, their devices and the modems configured for the client.
//
// The client's INI file maps a COM name to a device in [PORTS] (COM5=/dev/ttyUSB0); a COM
// name not listed there uses the platform's default device for its number: /dev/ttyS<n-1>
// on Linux (COM1 = /dev/ttyS0), \\.\COMn on Windows. COM0 has no default device.
//
// Modems are listed in [MODEMS] of the same file, one key per modem: the key is the modem's
// name (what Zelmor1Modem holds and the settings window lists), the value the COM name or
// device it sits on, optionally followed by ';' and the modem's init string:
//   [MODEMS]
//   USR Sportster=COM3;AT&F
//   Zoom 56K=/dev/ttyACM0
// These functions take the INI file name so that they need nothing above the platform layer.
#include <QString>
#include <QStringList>
#include <vector>

namespace zelmor {

// Port number of a port name: the one or two characters from the fourth on read as a
// decimal number ("COM12" = 12, "COM3" = 3), 0 when they are not one.
int ComPortNumber(const QString &comName);
// The platform's default device for port n; empty for n < 1.
QString DefaultPortDevice(int port);
// The device for port n: [PORTS] COMn in iniFile, else the default device.
QString PortDevice(const QString &iniFile, int port);
// The device for a COM name ("COM5"), or the text itself when it already names a device
// (it holds a '/' or a '\').
QString ComNameDevice(const QString &iniFile, const QString &comName);
// True when the device can be opened for reading and writing now (it is opened and closed).
bool ProbeDevice(const QString &device);
// True when the port of that COM name can be opened now.
bool ProbeComPort(const QString &iniFile, const QString &comName);
// The COM names COMfirst..COMlast whose port can be opened, in number order.
QStringList AvailableComPorts(const QString &iniFile, int first = 0, int last = 16);

struct TModemConfig {
    QString Name;       // the key in [MODEMS]
    QString Port;       // the COM name or device as written
    QString Device;     // Port resolved to a device
    QString InitString; // after ';', trimmed; empty when none
};
// The modems of [MODEMS], in file order; entries without a port are left out.
std::vector<TModemConfig> ConfiguredModems(const QString &iniFile);
// Their names only, for lists.
QStringList ConfiguredModemNames(const QString &iniFile);
// The modem of that exact name; false when there is none.
bool FindModem(const QString &iniFile, const QString &name, TModemConfig &modem);

} // namespace zelmor
