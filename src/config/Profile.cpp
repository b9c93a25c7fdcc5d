#include "Profile.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/TextCodec.h"
#include "platform/TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace zelmor {

namespace {

constexpr int kMaxValue = 2047;

QString Unquote(QString v)
{
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        v = v.mid(1, v.size() - 2);
    return v;
}

// Line breaks would split the value into lines of their own.
QString OneLine(QString v)
{
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// A byte-order mark inside the text is text: only the file's first one is its mark.
constexpr auto kKeepMarks = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, kKeepMarks);
    const QString text = utf8.decode(bytes); // decodes only when converted
    return !utf8.hasError();
}

} // namespace

TProfileFile::TProfileFile(const QString &fileName) : m_fileName(fileName)
{
    // A folder in the file's place is no settings file: the write says it cannot be replaced.
    if (QFileInfo(fileName).isDir())
        return;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(fileName))
            m_readError = f.errorString();
        return;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = f.read(buffer, sizeof buffer);
        if (n < 0) {
            m_readError = f.errorString();
            return;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    m_file = Parse(bytes);
    m_bytes = bytes;
    m_loaded = true;
}

void TProfileFile::CheckRead() const
{
    if (!m_readError.isEmpty())
        throw EIniFileException(QStringLiteral("Unable to read %1: %2").arg(m_fileName, m_readError));
}

QString TProfileFile::Decode(QByteArrayView raw, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Ascii: return QString::fromLatin1(raw);
    case Encoding::Local8Bit: return FromLocal8Bit(raw.toByteArray());
    case Encoding::Utf8: return QStringDecoder(QStringConverter::Utf8, kKeepMarks).decode(raw);
    case Encoding::Utf16LE: return QStringDecoder(QStringConverter::Utf16LE, kKeepMarks).decode(raw);
    case Encoding::Utf16BE: return QStringDecoder(QStringConverter::Utf16BE, kKeepMarks).decode(raw);
    }
    return QString();
}

bool TProfileFile::Encode(const QString &text, Encoding encoding, QByteArray &bytes)
{
    switch (encoding) {
    case Encoding::Ascii:
    case Encoding::Local8Bit: return ToLocal8Bit(text, bytes);
    case Encoding::Utf8: bytes = text.toUtf8(); return true;
    case Encoding::Utf16LE: bytes = QStringEncoder(QStringConverter::Utf16LE, kKeepMarks).encode(text); return true;
    case Encoding::Utf16BE: bytes = QStringEncoder(QStringConverter::Utf16BE, kKeepMarks).encode(text); return true;
    }
    return false;
}

void TProfileFile::Classify(Line &line, QString &current)
{
    const QString t = line.text.trimmed();
    if (t.startsWith('[')) {
        const int close = t.indexOf(']');
        current = (close > 0 ? t.mid(1, close - 1) : t.mid(1)).trimmed();
        line.section = current;
    } else if (!t.isEmpty() && !t.startsWith(';')) {
        const int eq = t.indexOf('=');
        if (eq > 0) {
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
            line.section = current;
        }
    }
}

TProfileFile::Parsed TProfileFile::Parse(const QByteArray &bytes)
{
    // The encoding as DecodeText finds it, with the mark kept apart so that it is written back.
    Parsed p;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        p.bom = bytes.left(2);
        p.encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            p.bom = bytes.left(3);
        const QByteArrayView body = QByteArrayView(bytes).sliced(p.bom.size());
        if (p.bom.isEmpty() && IsAscii(body))
            p.encoding = Encoding::Ascii;
        else
            p.encoding = IsUtf8(body) ? Encoding::Utf8 : Encoding::Local8Bit;
    }
    QByteArrayView body = QByteArrayView(bytes).sliced(p.bom.size());
    const bool wide = p.encoding == Encoding::Utf16LE || p.encoding == Encoding::Utf16BE;
    const qsizetype unit = wide ? 2 : 1;
    if (wide && body.size() % 2 != 0) {
        p.oddByte = body.last(1).toByteArray();
        body.chop(1);
    }
    const qsizetype whole = body.size();
    auto at = [&](qsizetype i) -> char16_t {
        if (!wide)
            return char16_t(uchar(body[i]));
        const uchar a = uchar(body[i]), b = uchar(body[i + 1]);
        return p.encoding == Encoding::Utf16LE ? char16_t(a | b << 8) : char16_t(b | a << 8);
    };
    QString current;
    auto add = [&](QByteArrayView raw, const QString &eol) {
        Line line;
        line.raw = raw.toByteArray();
        line.text = Decode(raw, p.encoding);
        line.eol = eol;
        Classify(line, current);
        p.lines.push_back(std::move(line));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < whole;) {
        const char16_t u = at(i);
        if (u != '\r' && u != '\n') {
            i += unit;
            continue;
        }
        const bool crlf = u == '\r' && i + unit < whole && at(i + unit) == '\n';
        add(body.sliced(start, i - start), crlf ? QStringLiteral("\r\n") : QString(QChar(u)));
        i += crlf ? 2 * unit : unit;
        start = i;
    }
    if (start < body.size())
        add(body.sliced(start), QString());
    return p;
}

int TProfileFile::FindSection(const QString &section) const
{
    for (int i = 0; i < int(m_file.lines.size()); ++i)
        if (m_file.lines[i].key.isEmpty() && !m_file.lines[i].section.isNull() &&
            m_file.lines[i].text.trimmed().startsWith('[') &&
            m_file.lines[i].section.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TProfileFile::FindKey(const QString &section, const QString &key) const
{
    for (int i = 0; i < int(m_file.lines.size()); ++i)
        if (!m_file.lines[i].key.isEmpty() && m_file.lines[i].section.compare(section, Qt::CaseInsensitive) == 0 &&
            m_file.lines[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TProfileFile::ValueExists(const QString &section, const QString &key) const
{
    return FindKey(section, key) >= 0;
}

QStringList TProfileFile::ReadSection(const QString &section) const
{
    QStringList keys;
    for (const Line &l : m_file.lines)
        if (!l.key.isEmpty() && l.section.compare(section, Qt::CaseInsensitive) == 0)
            keys << l.key;
    return keys;
}

QString TProfileFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int i = FindKey(section, key);
    const QString v = i < 0 ? def : Unquote(m_file.lines[i].value);
    return v.left(kMaxValue);
}

bool TProfileFile::ParseInteger(const QString &text, int &value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.size() >= 3 && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")))) {
        // Hex values are bit patterns: 0xFFFFFFFF is -1.
        const qulonglong u = t.mid(2).toULongLong(&ok, 16);
        if (!ok || u > 0xFFFFFFFFull)
            return false;
        value = static_cast<int>(static_cast<quint32>(u));
        return true;
    }
    v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int TProfileFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    int v = def;
    return ParseInteger(ReadString(section, key, QString()), v) ? v : def;
}

bool TProfileFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TProfileFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString v = OneLine(value);
    const int k = FindKey(section, key);
    if (k >= 0) {
        Line &l = m_file.lines[k];
        // A value that reads the same keeps its line, quotes and all.
        if (l.value == v || Unquote(l.value) == v)
            return;
        l.value = v;
        l.text = l.key + '=' + v;
        l.changed = true;
        return;
    }
    Line nl;
    nl.section = section;
    nl.key = key;
    nl.value = v;
    nl.text = key + '=' + v;
    const int s = FindSection(section);
    if (s < 0) {
        std::vector<Line> &lines = m_file.lines;
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            Insert(int(lines.size()), Line{});
        Line header;
        header.section = section;
        header.text = '[' + section + ']';
        Insert(int(lines.size()), header);
        Insert(int(lines.size()), nl);
        return;
    }
    // After the last key of the section, before any blank lines that close it.
    int at = s + 1;
    for (int i = s + 1; i < int(m_file.lines.size()); ++i) {
        if (m_file.lines[i].text.trimmed().startsWith('['))
            break;
        if (!m_file.lines[i].text.trimmed().isEmpty())
            at = i + 1;
    }
    Insert(at, nl);
}

void TProfileFile::Insert(int at, Line line)
{
    line.changed = true;
    line.eol = NewLineEnd();
    m_file.lines.insert(m_file.lines.begin() + at, std::move(line));
}

QString TProfileFile::NewLineEnd() const
{
    // The file's own line end, so that an editor's LF file stays an LF file.
    for (const Line &l : m_file.lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return QStringLiteral("\r\n");
}

void TProfileFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TProfileFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TProfileFile::Assemble(Encoding encoding, bool everyLine, QByteArray &out) const
{
    out = m_file.bom;
    QByteArray bytes;
    for (size_t i = 0; i < m_file.lines.size(); ++i) {
        const Line &l = m_file.lines[i];
        if (!l.changed && !everyLine)
            out += l.raw;
        else if (Encode(l.text, encoding, bytes))
            out += bytes;
        else
            return false;
        // A last line without a line end gets one when lines now follow it.
        const QString eol = l.eol.isEmpty() && i + 1 < m_file.lines.size() ? NewLineEnd() : l.eol;
        Encode(eol, encoding, bytes);
        out += bytes;
    }
    out += m_file.oddByte;
    return true;
}

bool TProfileFile::ReadsBack(const QByteArray &bytes) const
{
    const Parsed again = Parse(bytes);
    return again.lines.size() == m_file.lines.size() &&
           std::equal(again.lines.begin(), again.lines.end(), m_file.lines.begin(),
                      [](const Line &a, const Line &b) { return a.text == b.text; });
}

void TProfileFile::Flush()
{
    CheckRead();
    // The lines written go in the file's own encoding; a file of plain ASCII takes the code page,
    // as Windows' profile calls do, or UTF-8 for what the code page has no room for. The file
    // must read back as written, and code-page bytes can look like UTF-8: then the lines written
    // go in UTF-8, and only when the file would still read otherwise is all of it made UTF-8.
    const Encoding own = m_file.encoding == Encoding::Ascii ? Encoding::Local8Bit : m_file.encoding;
    const bool eightBit = own == Encoding::Local8Bit;
    QByteArray out, utf8;
    const bool encoded = Assemble(own, false, out);
    if (!encoded || !ReadsBack(out)) {
        if (eightBit && Assemble(Encoding::Utf8, false, utf8) && ReadsBack(utf8))
            out = utf8;
        else if (!encoded)
            throw EIniFileException(QStringLiteral("Unable to write to %1: a value has characters the file's code page cannot hold")
                                        .arg(m_fileName));
        else if (eightBit && Assemble(Encoding::Utf8, true, utf8) && ReadsBack(utf8))
            out = utf8;
    }
    // Every read of the settings writes them back: mostly the same bytes, whose rewrite would
    // cost each start its syncs. A folder that refuses writes still gets the error.
    if (m_loaded && out == m_bytes && FolderTakesWrites(m_fileName))
        return;
    // The session ID is the FTP password: a new settings file is the user's alone.
    if (!WriteFileAtomically(m_fileName, out, nullptr, true))
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName));
    m_bytes = out;
    m_loaded = true;
}

QString GetProfileString(const QString &file, const QString &section, const QString &key, const QString &def)
{
    return TProfileFile(file).ReadString(section, key, def);
}

int GetProfileInt(const QString &file, const QString &section, const QString &key, int def)
{
    return TProfileFile(file).ReadInteger(section, key, def);
}

void WriteProfileString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    TProfileFile f(file);
    f.WriteString(section, key, value);
    f.Flush();
}

} // namespace zelmor
