// The INI file, which other programs and people edit: read, read into the settings record,
// written back. A value the client writes to a key it read is the value it reads back.
#include "FuzzSupport.h"

#include "config/uComSettings.h"
#include "config/Profile.h"

#include <QMap>
#include <exception>

using namespace zelmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QString path = IniFileName();
    zfuzz::WriteFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    zfuzz::TWriteGuard guard;
    const QStringList sections{QStringLiteral("GENERAL"), QStringLiteral("ZELMOR1"), QStringLiteral("ZELMOR2"),
                               QStringLiteral("INTERNET"), QStringLiteral("CONTRACT"), QStringLiteral("SERVICE"),
                               QStringLiteral("COMINST"), QStringLiteral("FTPCLIENT"), QString()};
    {
        TProfileFile ini(path);
        // Keyed as the file compares them: a later write to the same key replaces the earlier.
        QMap<QString, QPair<QStringList, QString>> written;
        for (const QString &section : sections) {
            for (const QString &key : ini.ReadSection(section)) {
                zfuzz::Check(ini.ValueExists(section, key), "a listed key does not exist", key);
                ini.ReadInteger(section, key, 7);
                ini.ReadBool(section, key, true);
                const QString value = QStringLiteral("v%1").arg(written.size());
                ini.WriteString(section, key, value);
                written[(section + QLatin1Char('\n') + key).toCaseFolded()] = qMakePair(QStringList{section, key}, value);
            }
        }
        ini.WriteString(QStringLiteral("FUZZ"), QStringLiteral("NEW"), QStringLiteral("x\r\ny"));
        try {
            ini.Flush();
        } catch (const std::exception &) {
            return 0;
        }
        const TProfileFile again(path);
        for (const auto &[where, value] : std::as_const(written)) {
            const QString &section = where[0];
            const QString &key = where[1];
            zfuzz::Check(again.ReadString(section, key, QString()) == value, "a written value reads back otherwise",
                         section + QLatin1Char('/') + key);
        }
        zfuzz::Check(again.ReadString(QStringLiteral("FUZZ"), QStringLiteral("NEW"), QString()) == QLatin1String("x  y"),
                     "a value with a line break in it did not stay one value");
    }
    try {
        TComSettings settings;
        ReadSettings(settings);
        ServiceEndpoints();
        zfuzz::Check(settings.Country <= 5, "a country index outside the table");
    } catch (const std::exception &) {
    }
    return 0;
}
