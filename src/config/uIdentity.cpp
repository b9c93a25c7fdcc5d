/*
 * Keeps the service ID and modem login number in a fixed 12-byte identity file and a pending login
 * number in a line journal beside it. It also builds service IDs from a country index and a
 * holding number. The record holds the Latin-1 ID in bytes 0 to 9, NUL-padded, and the login
 * number in bytes 10 and 11, low byte first. Both StoreCommandLineIdentity and ApplyHoldingNumber
 * build the ID from CountryFormats through GetCountryFormat and FormatZelmorId. The command-line
 * path then goes through ReadSettings and WriteSettings, which call back into the identity-file
 * functions here.
 */
#include "uIdentity.h"

#include "uComSettings.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/JournalLines.h"

#include <QFile>
#include <cerrno>

namespace zelmor {

// GetCountryFormat finds a row by Country and StoreCommandLineIdentity finds one by Code; Length
// is the width a holding number is zero-padded to.
const TCountryFormat CountryFormats[kCountryCount] = {
    {0, QStringLiteral("ZM"), 528, true, 7},
    {1, QStringLiteral("BE"), 56, true, 10},
    {2, QStringLiteral("UK"), 826, true, 10},
    {3, QStringLiteral("DK"), 208, true, 8},
    {4, QStringLiteral("GE"), 276, true, 15},
    {5, QStringLiteral("GL"), 0, true, 15},
};

namespace {
constexpr int kRecordSize = 12;
constexpr int kIdSize = 10;
} // namespace

QString IdentityFileName()
{
    return FindPath(BaseDir(), kIdentityFileName);
}

void ReadIdentityFile(QString &zelmorId, int &loginNumber)
{
    zelmorId.clear();
    loginNumber = 0;
    const QString path = IdentityFileName();
    if (!QFile::exists(path))
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    const QByteArray rec = f.read(kRecordSize);
    if (rec.size() < kRecordSize)
        throw EInOutError(QStringLiteral("Read beyond end of file \"%1\"").arg(path));
    // An ID shorter than 10 bytes ends at its first NUL; an ID of full length has none and takes
    // all 10 bytes.
    const int nul = rec.left(kIdSize).indexOf('\0');
    zelmorId = QString::fromLatin1(rec.left(nul < 0 ? kIdSize : nul));
    // The quint8 casts keep bytes of 0x80 and above from sign-extending; bytes 0x39 0x30 give
    // 0x3039, which is 12345.
    loginNumber = quint8(rec[10]) | (quint8(rec[11]) << 8);
}

void WriteIdentityFile(const QString &zelmorId, int loginNumber)
{
    // Checked before anything is built, so a number that does not fit two bytes leaves the file as
    // it was.
    if (loginNumber < 0 || loginNumber > 65535)
        throw ERangeError(QStringLiteral("Range check error: login number %1").arg(loginNumber));
    QByteArray rec(kRecordSize, '\0');
    // Longer IDs are cut to 10 Latin-1 bytes; shorter ones keep the NUL padding rec started with.
    const QByteArray id = zelmorId.toLatin1().left(kIdSize);
    for (int i = 0; i < id.size(); ++i)
        rec[i] = id[i];
    rec[10] = char(loginNumber & 0xFF);
    rec[11] = char((loginNumber >> 8) & 0xFF);
    const QString path = IdentityFileName();
    // Every read of the settings writes the identity back, nearly always unchanged.
    if (HoldsAlready(path, rec))
        return;
    QString why;
    if (!WriteFileAtomically(path, rec, &why, true))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, why));
}

QString PendingLoginFileName() { return BaseDir() + QStringLiteral("zm1login.txt"); }

bool WritePendingLoginNumber(const QString &zelmorId, int loginNumber, QString &why)
{
    // One appended line: a run killed once its write is done still leaves it whole.
    const QByteArray line = zelmorId.toUtf8() + '\t' + QByteArray::number(loginNumber) + '\n';
    if (AppendLineSynced(PendingLoginFileName(), line))
        return true;
    // errno is taken right after the failed append, before another call can change it.
    why = qt_error_string(errno);
    return false;
}

bool ReadPendingLoginNumber(QString &zelmorId, int &loginNumber, bool &found, QString &why)
{
    found = false;
    // The last whole line counts; one cut by a kill never did.
    QList<QByteArray> lines;
    if (!journal::ReadLines(PendingLoginFileName(), lines, why))
        return false;
    if (lines.isEmpty())
        return true;
    const QList<QByteArray> fields = lines.last().split('\t');
    bool ok = false;
    // A line needs exactly two tab-separated fields. "ZM0001234\t70000" parses, but it fails the
    // range check, because the identity file holds only two bytes.
    loginNumber = fields.size() == 2 ? fields[1].toInt(&ok) : -1;
    if (!ok || loginNumber < 0 || loginNumber > 65535) {
        why = QStringLiteral("\"%1\" does not hold a login number").arg(PendingLoginFileName());
        return false;
    }
    zelmorId = QString::fromUtf8(fields[0]);
    found = true;
    return true;
}

bool RemovePendingLoginNumber()
{
    QFile f(PendingLoginFileName());
    // A file that is already gone counts as removed; true only when BaseDir is synced as well.
    return (f.remove() || !f.exists()) && SyncFolder(BaseDir());
}

QString GetSwitchValue(const QString &name, const QString &commandLine)
{
    // Searching "/COUNTRY=2 /HERDNUMBER=123" for COUNTRY gives "2": the match is case-sensitive,
    // and the value runs to the next space or the end.
    const QString key = '/' + name + '=';
    const int at = commandLine.indexOf(key);
    if (at < 0)
        return QString();
    const int start = at + key.size();
    int end = commandLine.indexOf(' ', start);
    if (end < 0)
        end = commandLine.size();
    return commandLine.mid(start, end - start);
}

void StoreCommandLineIdentity(const QString &commandLine)
{
    const QString countryText = GetSwitchValue(QStringLiteral("COUNTRY"), commandLine);
    const QString holding = GetSwitchValue(QStringLiteral("HERDNUMBER"), commandLine);
    TComSettings s;
    ReadSettings(s);
    bool ok = false;
    // A missing or non-numeric country becomes code 0, which is the Code of the row with index 5.
    int code = countryText.toInt(&ok);
    if (!ok)
        code = 0;
    const TCountryFormat *row = nullptr;
    for (const TCountryFormat &f : CountryFormats)
        if (f.Code == code) {
            row = &f;
            break;
        }
    // Internet whatever the file held; a code found in no row leaves Id and ZelmorId as they were
    // read and only sets Country.
    s.ConnectionType = TConnectionType::Internet;
    if (row) {
        s.Country = row->Country;
        s.Id = holding;
        // Country 0 with holding number "1234" gives "ZM0001234".
        s.ZelmorId = FormatZelmorId(s.Country, holding);
    } else {
        s.Country = 5;
    }
    WriteSettings(s);
}

void GetCountryFormat(int country, TCountryFormat &format)
{
    // With no matching row, format stays as the caller built it: an empty prefix, no digit check
    // and no padding.
    for (const TCountryFormat &f : CountryFormats)
        if (f.Country == country) {
            format = f;
            return;
        }
}

bool IsAllDigits(const QString &text)
{
    // An empty text counts as all digits.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString FormatZelmorId(int country, const QString &holdingNumber)
{
    TCountryFormat format;
    GetCountryFormat(country, format);
    if (format.Numeric && !IsAllDigits(holdingNumber))
        return QString();
    // Zeros are padded on the left up to Length. A longer number stays whole: "12345678901" for
    // country 1 gives "BE12345678901".
    QString t = holdingNumber.trimmed();
    if (t.size() < format.Length)
        t = QString(format.Length - t.size(), QLatin1Char('0')) + t;
    return format.Prefix + t;
}

THoldingNumberCheck CheckHoldingNumber(int country, const QString &text)
{
    TCountryFormat format;
    GetCountryFormat(country, format);
    THoldingNumberCheck r;
    if (format.Numeric && !IsAllDigits(text))
        r.Message = QStringLiteral("Uw UBN nummer is niet numeriek !");
    // This check runs after the digit check and its message replaces that one, so a number that is
    // both too long and non-numeric reports its length.
    if (text.size() > format.Length)
        r.Message = QStringLiteral("Uw UBN nummer is te lang !");
    if (r.Message.isEmpty())
        r.ZelmorId = FormatZelmorId(country, text);
    return r;
}

QString ApplyHoldingNumber(TComSettings &settings, int country, const QString &text)
{
    const THoldingNumberCheck check = CheckHoldingNumber(country, text);
    if (!check.Message.isEmpty())
        return check.Message;
    // A changed ID resets SessionId to "*FIRST*", the same value a new record starts with.
    if (check.ZelmorId != settings.ZelmorId)
        settings.SessionId = QStringLiteral("*FIRST*");
    settings.ZelmorId = check.ZelmorId;
    return QString();
}

} // namespace zelmor
