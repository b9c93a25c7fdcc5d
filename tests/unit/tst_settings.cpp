/*
 * Checks the client's settings layer against scratch folders: reading the INI and the 12-byte
 * identity record with their defaults and fallbacks, the start's single write-back, storing an
 * identity from command-line switches, and the helpers for switch values, holding-number checks,
 * unique file names and dial-number expansion. Most tests build a TSharedDocs base and work on
 * IniFileName and the KSCOMWKS.USR under it. A read must write nothing. A failed write must leave
 * both files whole and name the file it could not write. A write that changes no byte must leave
 * the file in place, and new secret files must be owner-only. Each data-driven test pairs a _data
 * method that adds rows with a body that fetches them.
 */
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "config/uIdentity.h"
#include "files/uProcessFiles.h"
#include "platform/Errors.h"
#include "config/Profile.h"
#include "platform/SharedFolders.h"

#include <QtTest>
#include <functional>

#include <sys/stat.h>

using namespace zelmor;

namespace {

// The file's inode: an atomic rewrite puts a new one in place even when the bytes are the same.
ino_t Inode(const QString &path)
{
    struct stat st {};
    // A failed stat yields 0, so a nonzero result also proves the file exists.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Builds the identity file's layout: bytes 0..9 hold the id, cut to 10 bytes and zero padded, and
// bytes 10..11 hold the login number low byte first. For example, ("ZM0012345", 0x1234) gives
// "ZM0012345", one zero byte, then 0x34 and 0x12.
QByteArray IdentityRecord(const QByteArray &id, int login)
{
    QByteArray rec(12, '\0');
    // The count replaced equals the length inserted, so the record stays exactly 12 bytes for any
    // id length.
    rec.replace(0, qMin<int>(id.size(), 10), id.left(10));
    rec[10] = char(login & 0xFF);
    // Only the low 16 bits reach the record: 65535 gives FF FF.
    rec[11] = char(login >> 8);
    return rec;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void noIniGivesDefaultsAndStartWritesEveryKey();
    void readRules_data();
    void readRules();
    void identityFile();
    void identityFileErrors();
    void secretsAreTheOwnersAlone();
    void fullDiskKeepsSettingsWhole_data();
    void fullDiskKeepsSettingsWhole();
    void commandLineIdentity_data();
    void commandLineIdentity();
    void switchValue_data();
    void switchValue();
    void holdingNumberCheck_data();
    void holdingNumberCheck();
    void uniqueFileName();
    void unreadableSettingsAreNeverWritten();
    void unchangedSettingsAreLeftInPlace();
    void unwritableFolderStillRefused();
    void expandDialNumber_data();
    void expandDialNumber();
};

void TestSettings::noIniGivesDefaultsAndStartWritesEveryKey()
{
    TSharedDocs docs;
    docs.MakeBase();
    TComSettings s;
    // These fields start out with junk values, which shows that ReadSettings sets every field
    // instead of keeping what the caller left there.
    s.ConnectionType = TConnectionType(9);
    s.FtpPort = "x";
    ReadSettings(s);
    // A read writes nothing; the start's one write puts every key the client owns there.
    QVERIFY(!QFileInfo::exists(IniFileName()));
    QVERIFY(!QFileInfo::exists(docs.Base() + "KSCOMWKS.USR"));
    // The first write lays out the sections in a fixed order with CRLF line ends and a blank line
    // between sections. It also creates an identity record of 12 zero bytes, meaning an empty id
    // and login 0.
    CompleteSettingsFile();
    QCOMPARE(s.ConnectionType, TConnectionType::Internet);
    QCOMPARE(s.Country, std::uint8_t(0));
    QCOMPARE(s.Language, -1);
    QCOMPARE(s.Zelmor1InitString, QString("ATZE0"));
    QCOMPARE(s.Zelmor1DialString, QString("ATDT"));
    QCOMPARE(s.FtpPort, QString("ftp"));
    QCOMPARE(s.SessionId, QString("*FIRST*"));
    QCOMPARE(s.FtpClientMethod, QString("APRO"));
    QCOMPARE(s.Zelmor2PhoneNumber, QString("Zelmor2"));
    QCOMPARE(s.ZelmorId, QString());
    QCOMPARE(s.LoginNumber, 0);
    QCOMPARE(ReadAll(IniFileName()),
             QByteArray("[GENERAL]\r\nZELMORID=\r\nCOUNTRY=0\r\nLANGUAGE=-1\r\nID=\r\nConnectiontype=2\r\nEXTRAINFO=0\r\n\r\n"
                        "[ZELMOR1]\r\nPHONENUMBER=\r\nACCESS=0\r\nMODEM=\r\nCOMNUMBER=\r\nINITSTRING=ATZE0\r\nDIALSTRING=ATDT\r\n\r\n"
                        "[ZELMOR2]\r\nDEVICE=\r\nPHONENUMBER=Zelmor2\r\n\r\n"
                        "[INTERNET]\r\nACCESS=0\r\nRASPROVIDER=\r\nFTPPORT=ftp\r\nFTPTLS=1\r\nSESSIONID=*FIRST*\r\n\r\n"
                        "[FTPCLIENT]\r\nMETHOD=APRO\r\n"));
    QCOMPARE(ReadAll(docs.Base() + "KSCOMWKS.USR"), QByteArray(12, '\0'));
    QVERIFY(IniFileName().endsWith("/ZELMOR/" + ProgramBaseName() + ".ini"));
}

void TestSettings::readRules_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("identity");
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("zelmorId");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("modem");

    // Countries 9 and -1 both read as 5, and "0x3" reads as 3, so the integer reader accepts hex.
    QTest::newRow("country above 5") << QByteArray("[GENERAL]\nCOUNTRY=9\n") << QByteArray() << 5 << "" << "" << "" << "";
    QTest::newRow("country negative") << QByteArray("[GENERAL]\nCOUNTRY=-1\n") << QByteArray() << 5 << "" << "" << "" << "";
    QTest::newRow("country in hex") << QByteArray("[GENERAL]\nCOUNTRY=0x3\n") << QByteArray() << 3 << "" << "" << "" << "";
    // With no typed ID, Id is taken from the identity record. ZM0012345 gives 12345, while
    // ZM0000000 and the XY prefix give an empty Id.
    QTest::newRow("id from identity file") << QByteArray() << IdentityRecord("ZM0012345", 7) << 0 << "12345" << "ZM0012345" << "" << "";
    QTest::newRow("all-zero id") << QByteArray() << IdentityRecord("ZM0000000", 0) << 0 << "" << "ZM0000000" << "" << "";
    QTest::newRow("foreign prefix") << QByteArray() << IdentityRecord("XY1234567", 0) << 0 << "" << "XY1234567" << "" << "";
    // The section and key are found in lower case, and the typed ID 77 wins over the record.
    QTest::newRow("typed id kept") << QByteArray("[general]\nid=77\n") << IdentityRecord("ZM0012345", 0) << 0 << "77" << "ZM0012345" << "" << "";
    // With country 2, ZelmorId comes from the INI key and the identity record is not used. Without
    // the key, ZelmorId stays empty.
    QTest::newRow("country 2 takes the INI id")
        << QByteArray("[GENERAL]\nCOUNTRY=2\nZELMORID=UK0000000042\n") << IdentityRecord("ZM0012345", 0) << 2 << ""
        << "UK0000000042" << "" << "";
    QTest::newRow("country 2 without key") << QByteArray("[GENERAL]\nCOUNTRY=2\n") << IdentityRecord("ZM0012345", 0) << 2
                                           << "" << "" << "" << "";
    // An empty ZELMOR1 PHONENUMBER falls back to COMINST NUMBER, and a missing MODEM falls back to
    // COMINST DEVICE.
    QTest::newRow("COMINST fallbacks") << QByteArray("[COMINST]\nNUMBER=0,Zelmor 1\nDEVICE=Modem A\n[ZELMOR1]\nPHONENUMBER=\n")
                                       << QByteArray() << 0 << "" << "" << "0,Zelmor 1" << "Modem A";
    QTest::newRow("own values beat COMINST")
        << QByteArray("[COMINST]\nNUMBER=1\nDEVICE=A\n[ZELMOR1]\nPHONENUMBER=2\nMODEM=B\n") << QByteArray() << 0 << "" << ""
        << "2" << "B";
}

void TestSettings::readRules()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, identity);
    TSharedDocs docs;
    docs.MakeBase();
    if (!ini.isEmpty())
        WriteAll(IniFileName(), ini);
    if (!identity.isEmpty())
        WriteAll(docs.Base() + "kscomwks.usr", identity); // any letter case is the same file
    TComSettings s;
    ReadSettings(s);
    QTEST(int(s.Country), "country");
    QTEST(s.Id, "id");
    QTEST(s.ZelmorId, "zelmorId");
    QTEST(s.Zelmor1PhoneNumber, "phone");
    QTEST(s.Zelmor1Modem, "modem");
    // The start's write holds what was read, the fallbacks included, and a second read agrees.
    CompleteSettingsFile();
    // The sentinel defaults "?" and -7 make a key that was never written fail the comparison.
    const TProfileFile written(IniFileName());
    QCOMPARE(written.ReadString("ZELMOR1", "PHONENUMBER", "?"), s.Zelmor1PhoneNumber);
    QCOMPARE(written.ReadInteger("GENERAL", "COUNTRY", -7), int(s.Country));
    TComSettings again;
    ReadSettings(again);
    QCOMPARE(again.Id, s.Id);
    QCOMPARE(again.ZelmorId, s.ZelmorId);
}

void TestSettings::identityFile()
{
    TSharedDocs docs;
    docs.MakeBase();
    // The record has the same layout that IdentityRecord builds.
    WriteIdentityFile("ZM0012345", 0x1234);
    QCOMPARE(ReadAll(docs.Base() + "KSCOMWKS.USR"), IdentityRecord("ZM0012345", 0x1234));
    // A 12-character ID is cut to its first 10 bytes, and login 65535 becomes FF FF.
    WriteIdentityFile("BE0000000123", 65535);
    QCOMPARE(ReadAll(docs.Base() + "KSCOMWKS.USR"), QByteArray("BE00000001\xFF\xFF", 12));
    QString id;
    int login = -1;
    // Reading returns the cut id, not the ID that was passed to the write.
    ReadIdentityFile(id, login);
    QCOMPARE(id, QString("BE00000001"));
    QCOMPARE(login, 65535);
}

void TestSettings::secretsAreTheOwnersAlone()
{
    // The session ID (the FTP password) and the identity: new files for the owner only, even
    // under a permissive umask; a file the user opened up on purpose keeps its mode.
    TSharedDocs docs;
    docs.MakeBase();
    // With umask 0 nothing masks away group or other bits, so an owner-only mode has to come from
    // the writer itself. The scope guard restores the umask even when a check fails.
    const mode_t old = ::umask(0);
    const auto restore = qScopeGuard([old] { ::umask(old); });
    TComSettings s;
    ReadSettings(s);
    s.SessionId = "S123";
    WriteSettings(s);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QString &name : {QString("zelmor-client.ini"), QString("KSCOMWKS.USR")}) {
        // The loop name only chooses the branch; the INI's path comes from IniFileName.
        const QString path = QFileInfo(name == "KSCOMWKS.USR" ? docs.Base() + name : IniFileName()).filePath();
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(QFile::permissions(path) & (ownerOnly | others), ownerOnly);
        // Opening the files to group and other readers sets up the second write, which must keep
        // this mode.
        QVERIFY(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // A new session ID forces a real rewrite of the INI, since unchanged bytes are left in place.
    s.SessionId = "S124";
    WriteSettings(s);
    for (const QString &path : {IniFileName(), docs.Base() + "KSCOMWKS.USR"})
        QCOMPARE(QFile::permissions(path) & (ownerOnly | others), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void TestSettings::identityFileErrors()
{
    TSharedDocs docs;
    docs.MakeBase();
    const QString path = docs.Base() + "KSCOMWKS.USR";
    // A 5-byte record is shorter than the 12 bytes a read expects, so ReadSettings raises
    // EInOutError.
    WriteAll(path, "ZM001");
    TComSettings s;
    QVERIFY_THROWS_EXCEPTION(EInOutError, ReadSettings(s));
    QCOMPARE(ReadAll(path), QByteArray("ZM001")); // nothing written over it

    WriteIdentityFile("ZM0012345", 1);
    // A login outside 0..65535 raises ERangeError before the file is touched.
    for (int bad : {-1, 65536}) {
        QVERIFY_THROWS_EXCEPTION(ERangeError, WriteIdentityFile("X", bad));
        QCOMPARE(ReadAll(path), IdentityRecord("ZM0012345", 1));
    }
    s.LoginNumber = 70000;
    // The same range applies through WriteSettings: 70000 is above 65535.
    QVERIFY_THROWS_EXCEPTION(ERangeError, WriteSettings(s));

    QDir(docs.Base()).removeRecursively(); // no folder to write into
    // Removing the base folder leaves no place for the record, so the write raises EInOutError.
    QVERIFY_THROWS_EXCEPTION(EInOutError, WriteIdentityFile("X", 1));
}

void TestSettings::fullDiskKeepsSettingsWhole_data()
{
    QTest::addColumn<int>("bytesFree"); // -1: a full tmpfs
    QTest::addColumn<QString>("error");
    // With no byte free, the identity record cannot be written and the error names KSCOMWKS.USR.
    // With 12 bytes free, exactly one record fits, so the identity is rewritten and the INI write
    // fails with EIniFileException naming the INI path.
    QTest::newRow("no byte free") << 0 << "EInOutError";
    QTest::newRow("identity fits, settings do not") << 12 << "EIniFileException";
    QTest::newRow("full tmpfs") << -1 << "EInOutError";
}

// A cut settings file loses the session ID and locks the user out: a failed write must leave
// both files as they were and say which file could not be written.
void TestSettings::fullDiskKeepsSettingsWhole()
{
    QFETCH(int, bytesFree);
    QFETCH(QString, error);
    TSharedDocs docs;
    TFullTmpfs tmpfs;
    if (bytesFree < 0) {
        if (!tmpfs.Mounted())
            QSKIP("mounting a tmpfs needs root");
        // The -1 row points ZELMOR_SHARED_DOCS at the mounted tmpfs before BaseDir is taken below.
        qputenv("ZELMOR_SHARED_DOCS", tmpfs.Path().toUtf8());
    }
    const QString base = BaseDir();
    QDir().mkpath(base);
    // The settings name another service ID than the identity file: both files are written.
    const QByteArray ini = "[GENERAL]\r\nCOUNTRY=3\r\nZELMORID=DK12345678\r\nID=12345\r\n[INTERNET]\r\nSESSIONID=S3CR3T\r\n";
    const QByteArray identity = IdentityRecord("ZM0012345", 7);
    WriteAll(IniFileName(), ini);
    WriteAll(base + "KSCOMWKS.USR", identity);
    const QStringList before = FolderEntries(base);
    TComSettings s;
    try {
        if (bytesFree < 0) {
            tmpfs.Fill();
            CompleteSettingsFile();
        } else {
            // The limit object lives only inside this branch, so its scope ends before the files
            // are checked.
            TDiskFull full(bytesFree);
            CompleteSettingsFile();
        }
        // Reaching this line means CompleteSettingsFile returned without raising.
        QFAIL("no error raised");
    } catch (const Exception &e) {
        QCOMPARE(e.ClassName(), error);
        QVERIFY2(e.Message().contains(error == "EInOutError" ? "KSCOMWKS.USR" : IniFileName()), qPrintable(e.Message()));
    }
    QCOMPARE(ReadAll(IniFileName()), ini);
    // The identity is written first: whole when there was room for it, else as it was.
    QCOMPARE(ReadAll(base + "KSCOMWKS.USR"), error == "EInOutError" ? identity : IdentityRecord("DK12345678", 7));
    // The same folder entries before and after mean no temporary or partial file was left behind.
    QCOMPARE(FolderEntries(base), before);
    // With room again the next read works from the same session ID.
    if (bytesFree < 0)
        QFile::remove(tmpfs.Path() + "/filler");
    ReadSettings(s);
    QCOMPARE(s.SessionId, QString("S3CR3T"));
    // The login number 7 comes from the identity record written above.
    QCOMPARE(s.LoginNumber, 7);
}

void TestSettings::commandLineIdentity_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("zelmorId");
    QTest::addColumn<QByteArray>("identityId");

    // A known code sets the country index and prefixes the number: ZM pads to 7 digits, BE pads to
    // 10. Each record keeps only its first 10 bytes.
    QTest::newRow("dutch") << "/COUNTRY=528 /HERDNUMBER=12345 /SERIAL=1" << 0 << "12345" << "ZM0012345" << QByteArray("ZM0012345");
    QTest::newRow("belgian") << "/COUNTRY=56 /HERDNUMBER=123 /SERIAL=1" << 1 << "123" << "BE0000000123" << QByteArray("BE00000001");
    // With an unknown code, the country becomes 5 and the ID, ZELMORID and identity record keep
    // their old values.
    QTest::newRow("unknown code") << "/COUNTRY=999 /HERDNUMBER=5 /SERIAL=1" << 5 << "OLD" << "ZM0000001" << QByteArray("ZM0000001");
    // A non-numeric code gives country 5, but the number is still stored under a GL prefix padded
    // to 15 digits, cut to 10 bytes in the record.
    QTest::newRow("not a number") << "/COUNTRY=ABC /HERDNUMBER=77 /SERIAL=1" << 5 << "77" << "GL000000000000077"
                                  << QByteArray("GL00000000");
    // Letters in the number keep the typed ID but leave ZELMORID and the record's id empty.
    QTest::newRow("letters in number") << "/COUNTRY=528 /HERDNUMBER=12A45 /SERIAL=1" << 0 << "12A45" << "" << QByteArray();
    // A number longer than the padding is kept whole in the INI; only the record cuts it.
    QTest::newRow("too long, not cut") << "/COUNTRY=528 /HERDNUMBER=123456789 /SERIAL=1" << 0 << "123456789" << "ZM123456789"
                                       << QByteArray("ZM12345678");
    QTest::newRow("empty number") << "/COUNTRY=528 /HERDNUMBER= /SERIAL=1" << 0 << "" << "ZM0000000" << QByteArray("ZM0000000");
}

void TestSettings::commandLineIdentity()
{
    QFETCH(QString, commandLine);
    TSharedDocs docs;
    docs.MakeBase();
    // The INI starts with Connectiontype=0, so the check below shows that the store sets it to 2.
    WriteAll(IniFileName(), "[GENERAL]\nID=OLD\nConnectiontype=0\n");
    WriteAll(docs.Base() + "KSCOMWKS.USR", IdentityRecord("ZM0000001", 321));
    StoreCommandLineIdentity(commandLine);
    const TProfileFile ini(IniFileName());
    QTEST(ini.ReadInteger("GENERAL", "COUNTRY", -1), "country");
    QTEST(ini.ReadString("GENERAL", "ID", "?"), "id");
    QTEST(ini.ReadString("GENERAL", "ZELMORID", "?"), "zelmorId");
    QCOMPARE(ini.ReadInteger("GENERAL", "Connectiontype", -1), 2);
    const QByteArray rec = ReadAll(docs.Base() + "KSCOMWKS.USR");
    // Splitting at the first zero byte drops the padding, so an empty id compares as empty.
    QTEST(rec.left(10).split('\0').first(), "identityId");
    QCOMPARE(rec.mid(10), IdentityRecord("", 321).mid(10)); // the login number stays
}

void TestSettings::switchValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("value");
    // GetSwitchValue returns the text after "/NAME=" up to the next blank. It returns empty when
    // the switch is missing or nothing follows the equals sign, treats quotes as plain characters,
    // and takes the first occurrence. The switch need not start the line, as "X/M=1" shows.
    QTest::newRow("middle") << "COUNTRY" << "/COUNTRY=528 /SERIAL=1" << "528";
    QTest::newRow("end of line") << "SERIAL" << "/COUNTRY=528 /SERIAL=1" << "1";
    QTest::newRow("missing") << "HERDNUMBER" << "/COUNTRY=528" << "";
    QTest::newRow("blank after key") << "HERDNUMBER" << "/HERDNUMBER= /SERIAL=1" << "";
    QTest::newRow("key at the end") << "SERIAL" << "/COUNTRY=1 /SERIAL=" << "";
    QTest::newRow("quotes mean nothing") << "SERIAL" << "/SERIAL=\"A B\"" << "\"A";
    QTest::newRow("first occurrence") << "M" << "X/M=1 /M=2" << "1";
}

void TestSettings::switchValue()
{
    QFETCH(QString, name);
    QFETCH(QString, commandLine);
    QTEST(GetSwitchValue(name, commandLine), "value");
}

void TestSettings::holdingNumberCheck_data()
{
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("zelmorId");
    // The length check runs before the digit check: "1234567A" is reported as too long, not as
    // non-numeric. Country 0 pads to 7 digits after ZM, and country 3 pads to 8 digits after DK.
    QTest::newRow("too long") << 0 << "12345678" << "Uw UBN nummer is te lang !" << "";
    QTest::newRow("blank inside") << 0 << "12 34" << "Uw UBN nummer is niet numeriek !" << "";
    QTest::newRow("long and letters") << 0 << "1234567A" << "Uw UBN nummer is te lang !" << "";
    QTest::newRow("fine") << 0 << "42" << "" << "ZM0000042";
    QTest::newRow("danish") << 3 << "1" << "" << "DK00000001";
    QTest::newRow("german full length") << 4 << "123456789012345" << "" << "GE123456789012345";
}

void TestSettings::holdingNumberCheck()
{
    QFETCH(int, country);
    QFETCH(QString, text);
    const THoldingNumberCheck r = CheckHoldingNumber(country, text);
    QTEST(r.Message, "message");
    QTEST(r.ZelmorId, "zelmorId");
    // The settings window's record: a changed service ID starts from the first session ID,
    // an unchanged one or a refused number keeps the session ID.
    TComSettings s;
    s.ZelmorId = "ZM0000042";
    s.SessionId = "S123";
    // ApplyHoldingNumber must return the same message that CheckHoldingNumber gives for the same
    // input.
    const QString message = ApplyHoldingNumber(s, country, text);
    QCOMPARE(message, r.Message);
    // The session ID resets only when the number is accepted and gives a ZelmorId other than the
    // one already set.
    const bool changed = r.Message.isEmpty() && r.ZelmorId != "ZM0000042";
    QCOMPARE(s.SessionId, QString(changed ? "*FIRST*" : "S123"));
    QCOMPARE(s.ZelmorId, r.Message.isEmpty() ? r.ZelmorId : QString("ZM0000042"));
}

void TestSettings::uniqueFileName()
{
    QTemporaryDir d;
    const QString dir = d.path();
    WriteAll(dir + "/a.txt", "");
    WriteAll(dir + "/a_0.txt", "");
    // a.txt and a_0.txt are both taken, so the counter moves on to 1.
    QCOMPARE(UniqueFileName(dir, "a.txt"), dir + "/a_1.txt");
    // A name that is free stays whole, dots and all; a clash numbers the stem before the last
    // extension.
    for (const QString name : {"x.tar.gz", "REKENING.2026.CSV", "two..dots..edi"}) {
        QCOMPARE(UniqueFileName(dir, name), dir + "/" + name);
        WriteAll(dir + "/" + name, "");
    }
    // On a clash, the name keeps the part before the first dot plus the last extension. So
    // x.tar.gz becomes x_0.gz and REKENING.2026.CSV becomes REKENING_0.CSV.
    QCOMPARE(UniqueFileName(dir, "x.tar.gz"), dir + "/x_0.gz");
    QCOMPARE(UniqueFileName(dir, "REKENING.2026.CSV"), dir + "/REKENING_0.CSV");
    QCOMPARE(UniqueFileName(dir, "README"), dir + "/README");
    WriteAll(dir + "/README", "");
    QCOMPARE(UniqueFileName(dir, "README"), dir + "/README_0");
    // Folder parts are dropped whether they use a slash or a backslash, "../" included. A trailing
    // slash on the folder does not double the separator.
    QCOMPARE(UniqueFileName(dir + "/", "sub\\b.dat"), dir + "/b.dat");
    QCOMPARE(UniqueFileName(dir, "../up.dat"), dir + "/up.dat");
    QCOMPARE(UniqueFileName(dir, "sub.d\\noext"), dir + "/noext");
    WriteAll(dir + "/noext", "");
    QCOMPARE(UniqueFileName(dir, "sub.d\\noext"), dir + "/noext_0"); // a dot in a folder part is no extension
}

void TestSettings::unchangedSettingsAreLeftInPlace()
{
    // The start writes the settings back; a write that changes no byte is left out (each
    // rewrite costs a start its syncs), one that changes a byte replaces the file.
    TSharedDocs docs;
    docs.MakeBase();
    WriteAll(IniFileName(), "[SERVICE]\nFTPHOST=ftp.example.net\n[OTHER]\nX=1\n");
    WriteAll(docs.Base() + "KSCOMWKS.USR", IdentityRecord("ZM0012345", 7));
    TComSettings s;
    // The first write normalises the file, so the later comparisons start from bytes the writer
    // itself produced.
    CompleteSettingsFile(); // fills in the defaults
    const QString ini = IniFileName(), identity = docs.Base() + "KSCOMWKS.USR";
    const QByteArray normalised = ReadAll(ini);
    // The check on "\n" also matches the CRLF line ends the writer uses.
    QVERIFY(normalised.contains("SESSIONID=*FIRST*\n"));
    const ino_t iniInode = Inode(ini), identityInode = Inode(identity);
    QVERIFY(iniInode && identityInode);
    ReadSettings(s);
    WriteSettings(s);
    // Unchanged inodes show that neither file was replaced by this write.
    QCOMPARE(Inode(ini), iniInode);
    QCOMPARE(Inode(identity), identityInode);
    QCOMPARE(ReadAll(ini), normalised);

    s.SessionId = "S1";
    WriteSettings(s);
    // A changed session ID replaces only the INI. The identity record is replaced only once the
    // login number changes.
    QVERIFY(Inode(ini) != iniInode);
    QVERIFY(ReadAll(ini).contains("SESSIONID=S1\n"));
    QCOMPARE(Inode(identity), identityInode);
    s.LoginNumber = 8;
    WriteSettings(s);
    QVERIFY(Inode(identity) != identityInode);
    QCOMPARE(ReadAll(identity), IdentityRecord("ZM0012345", 8));
}

void TestSettings::unwritableFolderStillRefused()
{
    // A folder that refuses writes still says so when the bytes would not change.
    TSharedDocs docs;
    docs.MakeBase();
    TComSettings s;
    ReadSettings(s);
    const QString ini = IniFileName();
    // A folder with only read and search rights refuses any new file in it, and so any replacement
    // file too.
    QVERIFY(QFile::setPermissions(docs.Base(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto restore = qScopeGuard([&] { QFile::setPermissions(docs.Base(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    // If the probe can be created anyway, the permission bits do not bind this user, and the
    // checks below would prove nothing.
    if (QFile probe(docs.Base() + "probe"); probe.open(QIODevice::WriteOnly))
        QSKIP("permissions do not hold for this user (root)");
    QVERIFY_THROWS_EXCEPTION(EInOutError, CompleteSettingsFile());
    TProfileFile unchanged(ini);
    // Flushing a profile that was only read still raises, so a write that would change nothing
    // does not hide the refused folder.
    QVERIFY_THROWS_EXCEPTION(EIniFileException, unchanged.Flush());
}

void TestSettings::unreadableSettingsAreNeverWritten()
{
    // Defaults read in place of settings that exist would be written over them: the service's
    // address, the port, the session ID and sections of other programs. Every writer refuses:
    // the start's write-back, the settings window's write, the identity store and the
    // merge of a user-info file from the service.
    TSharedDocs docs;
    docs.MakeBase();
    QDir().mkpath(docs.Base() + "msg/in");
    const QByteArray ini = "[SERVICE]\r\nFTPHOST=ftp.example.net\r\n[INTERNET]\r\nFTPPORT=2121\r\nSESSIONID=S3CR3T\r\n"
                           "[OTHER]\r\nX=1\r\n";
    const QByteArray identity = IdentityRecord("ZM0012345", 7);
    WriteAll(IniFileName(), ini);
    WriteAll(docs.Base() + "KSCOMWKS.USR", identity);
    WriteAll(docs.Base() + "msg/in/u.zif", "SESSIONP=NEW\r\n");
    const QString iniPath = IniFileName();
    // Each writer below runs while the INI is held unreadable between Enter and Leave.
    TUnreadableFile unreadable(iniPath, docs.dir.path());
    unreadable.Enter();
    const std::function<void()> writers[] = {
        [] { CompleteSettingsFile(); },
        [] { TComSettings s; s.ZelmorId = "ZM0099999"; WriteSettings(s); },
        [] { StoreCommandLineIdentity("/COUNTRY=528 /HERDNUMBER=99999 /SERIAL=1"); },
        [] { TProcessFiles::MergeWaitingUserInfo(nullptr, {}); },
    };
    // Every writer must raise an Exception whose message names the INI path.
    for (const auto &write : writers) {
        try {
            write();
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(iniPath), qPrintable(e.Message()));
        }
    }
    unreadable.Leave();
    // Afterwards the INI, the identity record and the waiting u.zif are all byte-for-byte as
    // before, so the user-info file was not merged.
    QCOMPARE(unreadable.Bytes(), ini);
    QCOMPARE(ReadAll(docs.Base() + "KSCOMWKS.USR"), identity);
    QCOMPARE(ReadAll(docs.Base() + "msg/in/u.zif"), QByteArray("SESSIONP=NEW\r\n"));
}

void TestSettings::expandDialNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expanded");
    // A "Zelmor1" or "Zelmor2" token is replaced by the SERVICE ZELMOR1NUMBER or ZELMOR2NUMBER
    // value, and a prefix such as "0," is kept. The match is case-sensitive and only the first
    // token is replaced.
    QTest::newRow("outside line") << "0,Zelmor 1" << "0,11111111111";
    QTest::newRow("short form") << "Zelmor1" << "11111111111";
    QTest::newRow("case counts") << "zelmor1" << "zelmor1";
    QTest::newRow("dial-up") << "9,Zelmor2" << "9,22222222222";
    QTest::newRow("first only") << "Zelmor2Zelmor2" << "22222222222Zelmor2";
    QTest::newRow("plain") << "0201234567" << "0201234567";
}

void TestSettings::expandDialNumber()
{
    QFETCH(QString, number);
    TSharedDocs docs;
    docs.MakeBase();
    WriteAll(IniFileName(), "[SERVICE]\nZELMOR1NUMBER=11111111111\nZELMOR2NUMBER=22222222222\n");
    QTEST(ExpandDialNumber(number), "expanded");
}

// The macro supplies a main without a GUI application. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
