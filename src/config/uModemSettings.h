#pragma once
// The serial ports and modems configured for the client in its INI file.
//
// [PORTS] maps a COM name to a device (COM5=/dev/ttyUSB0); a COM name not listed there uses
// the platform's default device for its number (serial/SerialPorts.h).
//
// Modems are listed in [MODEMS] of the same file, one key per modem: the key is the modem's
// name (what Zelmor1Modem holds and the settings window lists), the value the COM name or
// device it sits on, optionally followed by ';' and the modem's init string:
//   [MODEMS]
//   USR Sportster=COM3;AT&F
//   Zoom 56K=/dev/ttyACM0
#include "serial/SerialPorts.h"

#include <QStringList>
#include <vector>

namespace zelmor {

class TProfileFile;

// The device for port n: [PORTS] COMn in iniFile, else the default device.
QString PortDevice(const QString &iniFile, int port);
QString PortDevice(const TProfileFile &ini, int port);
// The device for a COM name ("COM5"), or the text itself when it already names a device
// (it holds a '/' or a '\').
QString ComNameDevice(const QString &iniFile, const QString &comName);
QString ComNameDevice(const TProfileFile &ini, const QString &comName);
// True when the port of that COM name can be opened now.
bool ProbeComPort(const QString &iniFile, const QString &comName);
// The COM names COMfirst..COMlast whose port can be opened, in number order.
QStringList AvailableComPorts(const QString &iniFile, int first = 0, int last = 16);
// The modems of [MODEMS], in file order; entries without a port are left out.
std::vector<TModemConfig> ConfiguredModems(const QString &iniFile);
std::vector<TModemConfig> ConfiguredModems(const TProfileFile &ini);
// Their names only, for lists.
QStringList ConfiguredModemNames(const QString &iniFile);
// The modem of that exact name; false when there is none.
bool FindModem(const QString &iniFile, const QString &name, TModemConfig &modem);

} // namespace zelmor
