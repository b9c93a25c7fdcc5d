#pragma once
// Private-profile (INI) files: case-insensitive sections and keys, unquoted values cut at
// 2047 characters, integers in decimal or 0x hex, the default for anything else.
// Writes replace the whole file atomically, so a reader never sees half a file. Other programs
// read the same file: a write changes only the lines of the keys written, and every other byte
// (encoding, byte-order mark, line ends, text we cannot make sense of) stays as it was.
#include <QString>
#include <QStringList>
#include <vector>

namespace zelmor {

class TProfileFile {
public:
    // Loads the file when it exists; a missing file reads as empty. So does one that exists
    // but cannot be read: ReadError() then says why, and Flush refuses to replace it.
    explicit TProfileFile(const QString &fileName);

    QString FileName() const { return m_fileName; }
    // Why the existing file could not be read; empty when it was read or does not exist.
    QString ReadError() const { return m_readError; }
    // Raises EIniFileException naming the file and the reason when it could not be read.
    void CheckRead() const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const; // key names, in file order

    // Change the copy in memory; Flush puts it on disk.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    // Replaces the file atomically (not at all when that would change none of its bytes);
    // raises EIniFileException "Unable to write to <file>" (also
    // when a new value has characters the file's code page cannot hold), or as CheckRead.
    void Flush();

    // The integer rule on its own: decimal, or hex after "0x" when at least three long.
    static bool ParseInteger(const QString &text, int &value);

private:
    enum class Encoding { Ascii, Local8Bit, Utf8, Utf16LE, Utf16BE };
    struct Line {
        QString text;    // the line as it reads
        QString section; // for section headers: the name
        QString key;     // for key lines: the name
        QString value;
        QByteArray raw;  // its bytes in the file, without the line end
        QString eol;     // its line end in the file; empty on a last line without one
        bool changed = false; // text replaced or new: raw no longer holds it
    };
    struct Parsed {
        QByteArray bom;
        Encoding encoding = Encoding::Ascii;
        std::vector<Line> lines;
        // A UTF-16 file's odd last byte: kept apart and written back last, so that the lines
        // after it stay whole units.
        QByteArray oddByte;
    };
    static Parsed Parse(const QByteArray &bytes);
    static QString Decode(QByteArrayView raw, Encoding encoding);
    static bool Encode(const QString &text, Encoding encoding, QByteArray &bytes);
    // Section header or key line; current is the section the lines so far are in.
    static void Classify(Line &line, QString &current);

    int FindSection(const QString &section) const;
    int FindKey(const QString &section, const QString &key) const;
    void Insert(int at, Line line);
    QString NewLineEnd() const;
    // The file with the changed lines (or every line) in encoding; false when one has no room.
    bool Assemble(Encoding encoding, bool everyLine, QByteArray &out) const;
    bool ReadsBack(const QByteArray &bytes) const;

    QString m_fileName;
    QString m_readError;
    Parsed m_file;
    bool m_loaded = false; // the file existed and was read whole into m_bytes
    QByteArray m_bytes;
};

// One-shot helpers in the manner of the operating system's profile calls.
QString GetProfileString(const QString &file, const QString &section, const QString &key, const QString &def);
int GetProfileInt(const QString &file, const QString &section, const QString &key, int def);
void WriteProfileString(const QString &file, const QString &section, const QString &key, const QString &value);

} // namespace zelmor
