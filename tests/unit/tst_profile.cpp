/*
 * Exercises TProfileFile, the INI reader and writer, and the folder helpers ScanFiles and
 * FindPath, against real files in a QTemporaryDir. Each test writes exact bytes with WriteAll,
 * opens them through TProfileFile, and checks either what the reads return or, after Flush, the
 * exact bytes on disk via ReadAll. WriteString, WriteInteger and WriteBool never raise here. A
 * refusal surfaces from Flush, or from WriteProfileString, as EIniFileException. Sections and keys
 * match without regard to case, and a file that cannot be read or parsed yields the defaults
 * passed to each read.
 */
#include "TestDirs.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "config/Profile.h"

#include <QtTest>

using namespace zelmor;

// QtTest runs each private slot as one test; a slot ending in _data supplies the rows for the slot
// of the same name, which reads them with QFETCH or QTEST.
class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
    void stringsCaseQuotesAndCut();
    void writeKeepsTheRestOfTheFile();
    void encodingReadAndKept_data();
    void encodingReadAndKept();
    void unreadableFileIsNeverWritten();
    void unwritableFileRaises();
    void garbledFileReadsAsDefaults();
    void scanFilesOrderAndFilter();
};

void TestProfile::integers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "12" << 12;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("blanks around") << "  7 " << 7;
    QTest::newRow("hex lower") << "0x1f" << 31;
    QTest::newRow("hex upper prefix") << "0X10" << 16;
    // Hex is taken as 32 bits: 0xFFFFFFFF has every bit set and reads as -1, while the 33-bit hex
    // overflow row falls back to the default.
    QTest::newRow("hex all bits") << "0xFFFFFFFF" << -1;
    // Every row expecting 42 must be rejected, so the default passed by integers() comes back: the
    // whole trimmed text must be a number, and neither a bare prefix nor a $ sign counts.
    QTest::newRow("bare 0x is no number") << "0x" << 42;
    QTest::newRow("trailing garbage") << "12abc" << 42;
    QTest::newRow("text") << "abc" << 42;
    QTest::newRow("empty") << "" << 42;
    // 99999999999 is beyond the int range, so it is rejected rather than wrapped.
    QTest::newRow("overflow") << "99999999999" << 42;
    QTest::newRow("hex overflow") << "0x100000000" << 42;
    QTest::newRow("pascal hex is no number here") << "$1F" << 42;
}

void TestProfile::integers()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    QTemporaryDir d;
    const QString file = d.filePath("a.ini");
    // The file spells the section and key in mixed case and the read asks for GENERAL and value,
    // so every row also checks case-blind lookup.
    WriteAll(file, "[General]\r\nValue=" + value.toLatin1() + "\r\n");
    QCOMPARE(TProfileFile(file).ReadInteger("GENERAL", "value", 42), expected);
}

void TestProfile::stringsCaseQuotesAndCut()
{
    QTemporaryDir d;
    const QString file = d.filePath("a.ini");
    const QByteArray longValue(3000, 'x');
    // Blanks around the equals sign and a blank after the closing quote must be trimmed and the
    // quotes removed; the comma inside the quotes stays.
    WriteAll(file, "; comment\n[Zelmor1]\nPhoneNumber = \"0,Zelmor 1\" \nLong=" + longValue + "\n[other]\nPHONENUMBER=2\n");
    const TProfileFile ini(file);
    QCOMPARE(ini.ReadString("ZELMOR1", "PHONENUMBER", "d"), QString("0,Zelmor 1"));
    QCOMPARE(ini.ReadString("zelmor1", "phonenumber", "d"), QString("0,Zelmor 1"));
    // The 3000-byte value comes back cut to 2047 characters.
    QCOMPARE(ini.ReadString("ZELMOR1", "LONG", "d").size(), 2047);
    QCOMPARE(ini.ReadString("ZELMOR1", "MISSING", "d"), QString("d"));
    QCOMPARE(ini.ReadString("MISSING", "PHONENUMBER", "d"), QString("d"));
    // The same key name in another section is a separate entry, so [other] gives 2.
    QCOMPARE(ini.ReadString("OTHER", "phonenumber", "d"), QString("2"));
    // A value of 2 reads as true.
    QVERIFY(ini.ReadBool("OTHER", "PHONENUMBER", false));
}

void TestProfile::writeKeepsTheRestOfTheFile()
{
    QTemporaryDir d;
    const QString file = d.filePath("a.ini");
    WriteAll(file, "; keep me\n[General]\nCountry=1\nKeep=yes\n\n[Service]\nFTPHOST=h\n");
    TProfileFile ini(file);
    // The existing line is rewritten where it stands, keeping the file's own spelling Country
    // rather than COUNTRY.
    ini.WriteInteger("GENERAL", "COUNTRY", 3);
    // The section is found case-blind, so the key joins [General] after its last key and before
    // the blank line; the CR LF inside the value becomes two blanks so it stays on one line.
    ini.WriteString("general", "NEWKEY", "line\r\nbreak");
    // A section not yet in the file is appended after a blank line, and the bool is written as 1.
    ini.WriteBool("NEWSECTION", "FLAG", true);
    ini.Flush();
    // The file's LF line ends and its leading comment survive the rewrite.
    QCOMPARE(QString::fromLatin1(ReadAll(file)),
             QString("; keep me\n[General]\nCountry=3\nKeep=yes\nNEWKEY=line  break\n\n"
                     "[Service]\nFTPHOST=h\n\n[NEWSECTION]\nFLAG=1\n"));
    // A fresh object reads the written value back.
    QCOMPARE(TProfileFile(file).ReadInteger("general", "country", 0), 3);
}

void TestProfile::encodingReadAndKept_data()
{
    // Other programs read the file as bytes: a write changes the lines of the keys written and
    // nothing else, and writes them in the file's own encoding.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value");    // [GENERAL] ID as read
    QTest::addColumn<QString>("written");  // [INTERNET] RASPROVIDER written
    QTest::addColumn<QByteArray>("after"); // the whole file afterwards; empty: refused, unchanged
    // These arrays hold zero bytes, so each is given its length; a plain C string would end at the
    // first zero.
    const QByteArray utf16le("\xFF\xFE[\0G\0E\0N\0E\0R\0A\0L\0]\0\r\0\n\0I\0D\0=\0\xFC\0\r\0\n\0", 36);
    const QByteArray utf16be("\xFE\xFF\0[\0G\0E\0N\0E\0R\0A\0L\0]\0\r\0\n\0I\0D\0=\0\xFC\0\r\0\n", 36);
    // The tail that the little-endian row expects a write to append, in that file's byte order.
    const QByteArray section16("\r\0\n\0[\0I\0N\0T\0E\0R\0N\0E\0T\0]\0\r\0\n\0"
                               "R\0A\0S\0P\0R\0O\0V\0I\0D\0E\0R\0=\0Z\0\xFC\0r\0i\0c\0h\0\r\0\n\0", 68);
    // The byte-order mark is kept; the new section follows a blank line and takes the CR LF of the
    // existing lines.
    QTest::newRow("UTF-8 byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[GENERAL]\r\nID=12\r\n") << "12" << "Kabel"
        << QByteArray("\xEF\xBB\xBF[GENERAL]\r\nID=12\r\n\r\n[INTERNET]\r\nRASPROVIDER=Kabel\r\n");
    // The file ends lines with CR alone and already has [INTERNET], so the key goes at the end of
    // that section with CR and no blank line is added.
    QTest::newRow("line ends of an editor kept, new lines take them")
        << QByteArray("[GENERAL]\rID=12\r[INTERNET]\rX=1\r") << "12" << "Kabel"
        << QByteArray("[GENERAL]\rID=12\r[INTERNET]\rX=1\rRASPROVIDER=Kabel\r");
    // The read returns everything after the equals sign, trimmed, so the ; x stays part of the
    // value; the rewritten line keeps the key's spelling but drops the blanks, and every other
    // line keeps its bytes.
    QTest::newRow("only the line written changes")
        << QByteArray("; c\n[General]\nID = 12 ; x\n[Internet]\nRasProvider = old\nX=\"q\"\n") << "12 ; x" << "Kabel"
        << QByteArray("; c\n[General]\nID = 12 ; x\n[Internet]\nRasProvider=Kabel\nX=\"q\"\n");
    // Writing a value the line already reads as leaves the line untouched, quotes and blanks
    // included; ID gives ? because there is no [GENERAL].
    QTest::newRow("a value that reads the same keeps its line")
        << QByteArray("[INTERNET]\r\nRASPROVIDER = \"Kabel\"  \r\n") << "?" << "Kabel"
        << QByteArray("[INTERNET]\r\nRASPROVIDER = \"Kabel\"  \r\n");
    // A last line without a line end gets one before the new key is appended.
    QTest::newRow("last line without a line end")
        << QByteArray("[INTERNET]\r\nX=1") << "?" << "Kabel" << QByteArray("[INTERNET]\r\nX=1\r\nRASPROVIDER=Kabel\r\n");
    // Bytes that are valid UTF-8 are read as UTF-8, and new text is written as UTF-8.
    QTest::newRow("UTF-8 stays UTF-8") << QByteArray("[GENERAL]\r\nID=M\xC3\xBCller\r\n") << "Müller" << "Zürich"
                                       << QByteArray("[GENERAL]\r\nID=M\xC3\xBCller\r\n\r\n[INTERNET]\r\nRASPROVIDER=Z\xC3\xBCrich\r\n");
    // Bytes that are not UTF-8 read as Windows-1252; the new value is written in it, and the junk
    // line, NUL included, keeps every byte.
    QTest::newRow("Windows-1252 and junk stay as they are")
        << QByteArray("[GENERAL]\r\nID=M\xFCller \x80\r\nJUNK=\x81\x8D\x8F\x90\x9D\xFF\x00\r\n", 38) << "Müller €" << "Zürich"
        << QByteArray("[GENERAL]\r\nID=M\xFCller \x80\r\nJUNK=\x81\x8D\x8F\x90\x9D\xFF\x00\r\n\r\n[INTERNET]\r\nRASPROVIDER=Z\xFCrich\r\n", 72);
    QTest::newRow("UTF-16 little-endian stays UTF-16") << utf16le << "ü" << "Zürich" << utf16le + section16;
    QTest::newRow("UTF-16 big-endian stays UTF-16") << utf16be << "ü" << "Kabel"
        << utf16be + QByteArray("\0\r\0\n\0[\0I\0N\0T\0E\0R\0N\0E\0T\0]\0\r\0\n"
                                "\0R\0A\0S\0P\0R\0O\0V\0I\0D\0E\0R\0=\0K\0a\0b\0e\0l\0\r\0\n", 66);
    // The odd trailing byte is no whole UTF-16 unit; it stays after the appended lines.
    QTest::newRow("UTF-16 file with an odd last byte: the byte stays last, the new lines stay whole")
        << utf16be + QByteArray("\xBF") << "ü" << "Kabel"
        << utf16be + QByteArray("\0\r\0\n\0[\0I\0N\0T\0E\0R\0N\0E\0T\0]\0\r\0\n"
                                "\0R\0A\0S\0P\0R\0O\0V\0I\0D\0E\0R\0=\0K\0a\0b\0e\0l\0\r\0\n\xBF", 67);
    // This value in Windows-1252 bytes would read back as valid UTF-8 and so as a different value;
    // an ASCII-only file therefore takes it as UTF-8.
    QTest::newRow("code-page bytes that would read back as UTF-8: UTF-8 in an ASCII file")
        << QByteArray("[GENERAL]\r\nID=1\r\n") << "1" << "Ã©"
        << QByteArray("[GENERAL]\r\nID=1\r\n\r\n[INTERNET]\r\nRASPROVIDER=\xC3\x83\xC2\xA9\r\n");
    QTest::newRow("no room in the code page: UTF-8 in an ASCII file")
        << QByteArray("[GENERAL]\r\nID=1\r\n") << "1" << "Łódź"
        << QByteArray("[GENERAL]\r\nID=1\r\n\r\n[INTERNET]\r\nRASPROVIDER=\xC5\x81\xC3\xB3\x64\xC5\xBA\r\n");
    // The file already holds Windows-1252 bytes and the value has no encoding in it, so Flush
    // raises and the disk is left alone.
    QTest::newRow("no room in a Windows-1252 file: refused") << QByteArray("[GENERAL]\r\nID=\xFC\r\n") << "ü" << "Łódź"
                                                             << QByteArray();
}

void TestProfile::encodingReadAndKept()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, written);
    QFETCH(QByteArray, after);
    QTemporaryDir d;
    const QString file = d.filePath("a.ini");
    WriteAll(file, content);
    TProfileFile ini(file);
    QTEST(ini.ReadString("GENERAL", "ID", "?"), "value");
    ini.WriteString("INTERNET", "RASPROVIDER", written);
    // An empty after column marks a row whose write must be refused.
    if (after.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.Flush());
        QCOMPARE(ReadAll(file), content);
        return;
    }
    ini.Flush();
    // On a mismatch, the message shows the file's bytes in hex.
    QVERIFY2(ReadAll(file) == after, ReadAll(file).toHex(' ').constData());
    // A second object reads the file anew, so both values must survive in whatever encoding was
    // chosen.
    const TProfileFile again(file);
    QTEST(again.ReadString("GENERAL", "ID", "?"), "value");
    QCOMPARE(again.ReadString("INTERNET", "RASPROVIDER", "?"), written);
}

void TestProfile::unreadableFileIsNeverWritten()
{
    // Defaults read in place of settings that exist would be written over them. Both ways a
    // read fails: the open (no permission) and a read after it (an I/O error).
    QTemporaryDir d;
    const QString denied = d.filePath("denied.ini"), failing = d.filePath("failing.ini");
    const QByteArray content("[SERVICE]\r\nFTPHOST=ftp.example.net\r\n[INTERNET]\r\nFTPPORT=2121\r\n");
    WriteAll(denied, content);
    QVERIFY(QFile::link("/proc/self/mem", failing)); // reading its first byte fails with EIO
    // Between Enter and Leave, denied.ini cannot be opened; Bytes later gives its content for the
    // unchanged-content check.
    TUnreadableFile unreadable(denied, d.path());
    unreadable.Enter();
    for (const QString &file : {denied, failing}) {
        TProfileFile ini(file);
        // Both files report a read error, and their reads then return the defaults.
        QVERIFY2(!ini.ReadError().isEmpty(), qPrintable(file));
        QCOMPARE(ini.ReadString("SERVICE", "FTPHOST", "default"), QString("default"));
        // The write is accepted, but Flush must raise with the read failure, so the defaults never
        // replace the settings on disk.
        ini.WriteString("INTERNET", "SESSIONID", "*FIRST*");
        try {
            ini.Flush();
            QFAIL("no error raised");
        } catch (const EIniFileException &e) {
            QVERIFY2(e.Message().startsWith("Unable to read " + file + ": "), qPrintable(e.Message()));
        }
        // The one-call WriteProfileString is refused the same way.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, WriteProfileString(file, "A", "B", "C"));
    }
    unreadable.Leave();
    QCOMPARE(unreadable.Bytes(), content);
    QCOMPARE(QFileInfo(failing).symLinkTarget(), QString("/proc/self/mem"));
    // Only the two files remain in the folder, so no temporary or backup file was left behind.
    QCOMPARE(FolderEntries(d.path()), QStringList({"denied.ini", "failing.ini"}));
}

void TestProfile::unwritableFileRaises()
{
    // A missing folder or a folder in the file's place refuses the write, even for root.
    QTemporaryDir d;
    // A folder takes the name the file would have.
    QDir(d.path()).mkdir("taken.ini");
    for (const QString &file : {d.filePath("missing/a.ini"), d.filePath("taken.ini")}) {
        TProfileFile ini(file);
        ini.WriteString("A", "B", "2");
        try {
            ini.Flush();
            QFAIL("no error raised");
        } catch (const EIniFileException &e) {
            // The message names the path, and ClassName gives the exception's type name as text.
            QCOMPARE(e.Message(), "Unable to write to " + file);
            QCOMPARE(e.ClassName(), QString("EIniFileException"));
        }
    }
    // Neither the missing folder nor any file was created.
    QCOMPARE(QDir(d.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"taken.ini"}));
}

void TestProfile::garbledFileReadsAsDefaults()
{
    QTemporaryDir d;
    const QString file = d.filePath("a.ini");
    QByteArray junk;
    // 4096 bytes run through the byte values in a fixed scattered order, so no section or key can
    // be parsed.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919) & 0xFF);
    WriteAll(file, junk);
    const TProfileFile ini(file);
    // Opening and reading raise nothing; unparsable content gives the defaults.
    QCOMPARE(ini.ReadInteger("GENERAL", "COUNTRY", 0), 0);
    QCOMPARE(ini.ReadString("GENERAL", "ID", "x"), QString("x"));
}

void TestProfile::scanFilesOrderAndFilter()
{
    QTemporaryDir d;
    // The names cover an upper-case extension, a hidden file, a longer extension that only starts
    // with out, and an unrelated one.
    for (const char *n : {"b.OUT", "A.out", "c.txt", ".hidden.out", "a.outx"})
        WriteAll(d.filePath(n), "x");
    // A folder that matches the pattern must not be listed.
    QDir(d.path()).mkdir("dir.out");
    // Matching ignores case, skips hidden files and folders, and needs the whole extension;
    // results sort case-blind, so A.out comes before b.OUT.
    QCOMPARE(ScanFiles(d.path(), "*.out"), QStringList({"A.out", "b.OUT"}));
    // The four non-hidden files match *.*: A.out, b.OUT, c.txt and a.outx.
    QCOMPARE(ScanFiles(d.path(), "*.*").size(), 4);
    // FindPath matches case-blind and returns the name as spelled on disk.
    QCOMPARE(FindPath(d.path(), "a.OUT"), d.path() + "/A.out");
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
