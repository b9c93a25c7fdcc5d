/*
 * Resolves the COM names and modem entries of the INI file to device paths through its [PORTS] and
 * [MODEMS] sections. PortDevice is the one port lookup, and ComNameDevice adds the case of a
 * device given directly. ConfiguredModems and ProbeComPort build on those two. The file-name
 * overloads open a TProfileFile and pass it to the overload that takes one.
 */
#include "uModemSettings.h"

#include "Profile.h"

namespace zelmor {

QString PortDevice(const QString &iniFile, int port) { return PortDevice(TProfileFile(iniFile), port); }

QString PortDevice(const TProfileFile &ini, int port)
{
    // A mapping of only blanks trims to empty and falls back to the default device, just as a
    // missing key does.
    const QString mapped = ini.ReadString(QStringLiteral("PORTS"), QStringLiteral("COM%1").arg(port), QString()).trimmed();
    return mapped.isEmpty() ? DefaultPortDevice(port) : mapped;
}

QString ComNameDevice(const QString &iniFile, const QString &comName) { return ComNameDevice(TProfileFile(iniFile), comName); }

QString ComNameDevice(const TProfileFile &ini, const QString &comName)
{
    const QString name = comName.trimmed();
    // Any slash or backslash makes the text a device path; otherwise ComPortNumber takes the
    // number from the COM name.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return name;
    return PortDevice(ini, ComPortNumber(name));
}

bool ProbeComPort(const QString &iniFile, const QString &comName)
{
    return ProbeDevice(ComNameDevice(iniFile, comName));
}

QStringList AvailableComPorts(const QString &iniFile, int first, int last)
{
    const TProfileFile ini(iniFile);
    QStringList names;
    // Both ends are inclusive, so the defaults probe 17 names, COM0 to COM16, with the file opened
    // once for all of them.
    for (int n = first; n <= last; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        QString device = ini.ReadString(QStringLiteral("PORTS"), name, QString()).trimmed();
        if (device.isEmpty())
            device = DefaultPortDevice(n);
        if (ProbeDevice(device))
            names << name;
    }
    return names;
}

std::vector<TModemConfig> ConfiguredModems(const QString &iniFile) { return ConfiguredModems(TProfileFile(iniFile)); }

std::vector<TModemConfig> ConfiguredModems(const TProfileFile &ini)
{
    const QString section = QStringLiteral("MODEMS");
    std::vector<TModemConfig> modems;
    for (const QString &key : ini.ReadSection(section)) {
        const QString value = ini.ReadString(section, key, QString());
        const int semi = value.indexOf(QLatin1Char(';'));
        TModemConfig m;
        m.Name = key;
        // "COM3;AT&F" gives port COM3 and init string AT&F; with no ';' the whole value is the
        // port and the init string is empty.
        m.Port = (semi < 0 ? value : value.left(semi)).trimmed();
        m.InitString = semi < 0 ? QString() : value.mid(semi + 1).trimmed();
        if (m.Port.isEmpty())
            continue;
        m.Device = ComNameDevice(ini, m.Port);
        modems.push_back(m);
    }
    return modems;
}

QStringList ConfiguredModemNames(const QString &iniFile)
{
    QStringList names;
    for (const TModemConfig &m : ConfiguredModems(iniFile))
        names << m.Name;
    return names;
}

bool FindModem(const QString &iniFile, const QString &name, TModemConfig &modem)
{
    // The file is read again on each call; names compare exactly, and the first match in file
    // order wins.
    for (const TModemConfig &m : ConfiguredModems(iniFile)) {
        if (m.Name == name) {
            modem = m;
            return true;
        }
    }
    return false;
}

} // namespace zelmor
