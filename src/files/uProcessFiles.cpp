#include "uProcessFiles.h"

#include "uArchiveFaults.h"
#include "uArchiveProgress.h"

#include "config/uComSettings.h"
#include "config/uPaths.h"
#include "logs/uLogFile.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/TextUtils.h"
#include "platform/FileUtils.h"
#include "platform/TextCodec.h"
#include "platform/ProcessStart.h"
#include "config/Profile.h"
#include "platform/Translation.h"
#include "ZipReader.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>

namespace zelmor {

namespace {

constexpr std::uint64_t kMaxInstructionSize = 1024 * 1024;


// ASCII letters only, as the instructions are written.
QString UpperAscii(QString s)
{
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

bool UnsafeName(const QString &name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

// The value of the first item of that name; null when there is none.
QString ItemValue(const QStringList &items, const QString &name)
{
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 && item.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

// The lines that give each name after "FILE=" (up to the next comma), in order: an archive of
// thousands of entries and as many lines is matched in one pass, not entries times lines.
QHash<QString, QList<int>> IndexByFileName(const QList<QStringView> &lines)
{
    QHash<QString, QList<int>> index;
    for (int l = 0; l < lines.size(); ++l) {
        const QStringView line = lines[l];
        for (qsizetype at = line.indexOf(u"FILE="); at >= 0; at = line.indexOf(u"FILE=", at + 1)) {
            const qsizetype comma = line.indexOf(QLatin1Char(','), at + 5);
            if (comma < 0)
                break;
            QList<int> &hits = index[line.mid(at + 5, comma - at - 5).toString()];
            if (hits.isEmpty() || hits.back() != l)
                hits << l;
        }
    }
    return index;
}

// The lines holding "FILE=<upperName>,".
QList<int> MatchingLines(const QString &upperName, const QList<QStringView> &lines,
                         const QHash<QString, QList<int>> &index)
{
    if (!upperName.contains(QLatin1Char(',')))
        return index.value(upperName);
    const QString key = QStringLiteral("FILE=") + upperName + QLatin1Char(',');
    QList<int> hits;
    for (int l = 0; l < lines.size(); ++l)
        if (lines[l].contains(key))
            hits << l;
    return hits;
}

} // namespace

TProcessFiles::TProcessFiles(QObject *owner) : QObject(owner)
{
    m_zip = std::make_unique<TZipReader>();
    m_log = std::make_unique<TLogFile>(LogDir() + QStringLiteral("zm2files.log"));
}

TProcessFiles::~TProcessFiles()
{
    m_zip.reset();
    try {
        CloseLog();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

void TProcessFiles::CloseLog()
{
    if (!m_log)
        return;
    std::unique_ptr<TLogFile> log = std::move(m_log);
    log->CloseWith(QStringLiteral("==================="));
}

void TProcessFiles::Status(const QString &text) { Fire(OnStatusLine, this, text); }

void TProcessFiles::Report(const QString &text)
{
    Status(text);
    m_log->Add(text);
}

bool TProcessFiles::Execute()
{
    m_incoming = ClientFolder(TClientFolder::MsgIn);
    // What a killed run was writing is hidden and incomplete: it goes, the old files stay.
    for (TClientFolder folder : ClientFolders())
        RemoveExtractionLeftovers(ClientFolder(folder));
    TArchiveProgress::RemoveOrphans(m_incoming);
    bool whole = true;
    QString unlisted;
    const QStringList archives = ScanFiles(m_incoming, QStringLiteral("*.zzf"), &unlisted);
    if (!unlisted.isEmpty()) {
        const QString text = Translate(QStringLiteral("Map %1 kan niet worden gelezen: %2")).arg(QDir::toNativeSeparators(m_incoming), unlisted);
        AppendErrorReport(text, QStringLiteral("EInOutError"));
        Report(text);
        whole = false;
    }
    for (const QString &name : archives) {
        const QString path = m_incoming + QLatin1Char('/') + name;
        Status(Translate(QStringLiteral("Uitpakken bestand ")) + name);
        m_log->Add(Translate(QStringLiteral("Processing file : ")) + path);
        // One archive that fails never keeps the others and the user-info files from being done.
        try {
            ProcessArchive(path);
        } catch (const std::exception &e) {
            m_progress.reset();
            m_zip->Close();
            Report(HandleArchiveFault(path, e));
            whole = false;
        }
    }
    // The first user-info file that cannot be merged keeps the later ones too: merged out of
    // order, an older one would bring back a session ID the service no longer takes.
    try {
        MergeUserInfo();
    } catch (const std::exception &e) {
        const QString text = Translate(QStringLiteral("Gebruikersbestand %1 is niet verwerkt en blijft staan voor de volgende keer: %2"))
                                 .arg(m_userInfo, ExceptionMessage(e));
        AppendErrorReport(text, ExceptionClassName(e));
        Report(text);
        whole = false;
    }
    return whole;
}

bool TProcessFiles::UserInfoWaiting()
{
    // A folder that cannot be listed may hold one: the merge tells why it cannot be done.
    QString unlisted;
    return !ScanFiles(ClientFolder(TClientFolder::MsgIn), QStringLiteral("*.zif"), &unlisted).isEmpty() ||
           !unlisted.isEmpty();
}

bool TProcessFiles::MergeWaitingUserInfo(QObject *owner, const TTextEvent &onStatusLine)
{
    if (!UserInfoWaiting())
        return false;
    TProcessFiles pending(owner);
    pending.SetOnStatusLine(onStatusLine);
    pending.MergeUserInfo();
    pending.CloseLog();
    return true;
}

void TProcessFiles::MergeUserInfo()
{
    m_incoming = ClientFolder(TClientFolder::MsgIn);
    QString unlisted;
    const QStringList names = ScanFiles(m_incoming, QStringLiteral("*.zif"), &unlisted);
    if (!unlisted.isEmpty()) {
        m_userInfo = QStringLiteral("*.zif");
        throw EUserInfoUnread(QStringLiteral("Cannot list the folder \"%1\": %2").arg(m_incoming, unlisted));
    }
    for (const QString &name : names) {
        m_userInfo = name;
        Status(Translate(QStringLiteral("User bestand ")) + name);
        m_log->Add(Translate(QStringLiteral("Processing file ")) + m_incoming + QLatin1Char('/') + name);
        ProcessUserInfo(m_incoming + QLatin1Char('/') + name);
    }
}

void TProcessFiles::ProcessArchive(const QString &path)
{
    m_archive = path;
    m_zip->Open(path);
    m_progress = std::make_unique<TArchiveProgress>(*m_zip);
    // Each archive starts from no instructions: another archive's never apply to it.
    QString instructions;
    QString instructionEntry;
    for (int i = 0; i < m_zip->Count(); ++i) {
        const QString name = m_zip->EntryName(i);
        if (!m_zip->IsDirectory(i) && name.endsWith(QLatin1String(".ZUI"), Qt::CaseInsensitive)) {
            instructions = TrimControls(DecodeText(m_zip->ExtractToMemory(i, kMaxInstructionSize)));
            instructionEntry = name;
        }
    }
    const QString upper = UpperAscii(instructions);
    const QList<QStringView> lines = SplitLines(upper);
    const QHash<QString, QList<int>> byName = IndexByFileName(lines);

    // Each file written counts one placement, in the same order every time the archive is
    // processed.
    int placement = 0;
    for (int i = 0; i < m_zip->Count(); ++i) {
        if (m_zip->IsDirectory(i))
            continue;
        const QString name = m_zip->EntryName(i);
        if (name == instructionEntry)
            continue;
        if (UnsafeName(name)) {
            m_log->Add(QStringLiteral("Skipping entry with unusable name \"%1\"").arg(m_zip->EntryPath(i)));
            continue;
        }
        bool matched = false;
        for (int l : MatchingLines(UpperAscii(name), lines, byName)) {
            matched = true;
            WriteEntry(i, ParseLine(lines[l].toString()), placement++);
        }
        if (matched)
            continue;
        if (!m_progress->Done(placement)) {
            const QString target = FreeOfArchive(m_incoming + QLatin1Char('/') + IncomingFileName(name));
            m_log->Add(QStringLiteral("Unzipping ") + name + QStringLiteral(" to ") + target);
            m_progress->Place(placement, i, target);
        }
        ++placement;
    }
    m_zip->Close();
    if (!QFile::remove(path))
        throw EInOutError(QStringLiteral("Cannot delete \"%1\"").arg(path));
    m_progress->Finished();
    m_progress.reset();
}

TUnzipOptions TProcessFiles::ParseLine(const QString &line)
{
    const QStringList items = line.split(QLatin1Char(','));
    TUnzipOptions o;
    const QString create = ItemValue(items, QStringLiteral("CREATE"));
    const QString exec = ItemValue(items, QStringLiteral("EXEC"));
    o.CreateMode = create == QLatin1String("RENAME") ? 1 : 0;
    o.ExecMode = exec == QLatin1String("YES") ? 1 : exec == QLatin1String("INVIS") ? 2 : 0;
    QString file = ItemValue(items, QStringLiteral("FILE"));
    // The file lands under a plain name in the folder the instruction names, never elsewhere.
    file = file.mid(qMax(file.lastIndexOf(QLatin1Char('\\')), file.lastIndexOf(QLatin1Char('/'))) + 1);
    QString dir = ItemValue(items, QStringLiteral("DESTDIR"));
    // Absolute only with a drive or a leading backslash; anything else is below the incoming
    // folder, where a leading slash adds nothing.
    const bool absolute = (dir.size() > 1 && dir[1] == QLatin1Char(':')) || dir.startsWith(QLatin1Char('\\'));
    if (!absolute)
        while (dir.startsWith(QLatin1Char('/')))
            dir.remove(0, 1);
    if (!UnsafeName(file)) {
        file = IncomingFileName(file);
        o.DestPath = dir.isEmpty() ? file : dir + QLatin1Char('\\') + file;
    }
    return o;
}

QString TProcessFiles::NumberedName(const QString &path)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = fi.absolutePath() + QLatin1Char('/') + (dot < 0 ? name : name.left(dot));
    QString candidate = stem + QStringLiteral(".000");
    for (unsigned n = 1; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char('.') + QString::number(n).rightJustified(3, QLatin1Char('0'));
    return candidate;
}

QString TProcessFiles::FreeOfArchive(const QString &target) const
{
    // The archive is deleted when it is done: an entry of its own name would go with it.
    return QFileInfo(target) == QFileInfo(m_archive) ? NumberedName(target) : target;
}

void TProcessFiles::WriteEntry(int index, const TUnzipOptions &options, int placement)
{
    if (m_progress->Done(placement))
        return;
    const QString name = m_zip->EntryName(index);
    QString target = options.DestPath.isEmpty() ? QString() : ResolveWindowsPath(options.DestPath, m_incoming);
    bool start = options.ExecMode != 0;
    if (target.isEmpty() || QFileInfo(target).isDir()) {
        // Refused (no file name, "..", outside the client's folders, a folder there): kept where
        // the user finds it, and never started.
        target = m_incoming + QLatin1Char('/') + IncomingFileName(name);
        start = false;
        const QString text = Translate(QStringLiteral("Doelmap van %1 geweigerd; het bestand is in %2 geplaatst"))
                                 .arg(options.DestPath.isEmpty() ? name : options.DestPath, m_incoming);
        Status(text);
        m_log->Add(text);
    }
    // The existing-file rule looks at the path that is actually written; a file replaced stays
    // until the new one is whole.
    if (options.CreateMode == 1 && QFileInfo::exists(target))
        target = NumberedName(target);
    target = FreeOfArchive(target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\"").arg(QFileInfo(target).absolutePath()));
    m_log->Add(QStringLiteral("Unzipping ") + name + QStringLiteral(" to ") + target);
    m_progress->Place(placement, index, target);
    if (start)
        WinExec(target, options.ExecMode == 1 ? SW_SHOW : SW_HIDE);
}

void TProcessFiles::ProcessUserInfo(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EUserInfoUnread(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    // A user-info file holds a few short lines: more than this is not one, and is not
    // read into memory whole.
    constexpr qint64 kMaxUserInfoSize = 1 << 20;
    const QByteArray bytes = f.read(kMaxUserInfoSize);
    // A read that fails must not pass for a file without values: that would store an empty
    // session ID, and the service refuses every later login.
    if (f.error() != QFileDevice::NoError)
        throw EUserInfoUnread(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    f.close();
    MergeUserInfoBytes(bytes);
    if (!QFile::remove(path))
        throw EInOutError(QStringLiteral("Cannot delete \"%1\"").arg(path));
}

QString TProcessFiles::MergeUserInfoBytes(const QByteArray &bytes)
{
    QString endDate, sessions, sessionId;
    bool haveEnd = false, haveSessions = false, haveId = false;
    const QString text = DecodeText(bytes);
    for (QStringView line : SplitLines(text)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QStringView name = line.left(eq);
        const QString value = line.mid(eq + 1).toString();
        if (!haveEnd && name.compare(QLatin1String("ENDDATE"), Qt::CaseInsensitive) == 0)
            haveEnd = true, endDate = value;
        else if (!haveSessions && name.compare(QLatin1String("SESSIONS"), Qt::CaseInsensitive) == 0)
            haveSessions = true, sessions = value;
        else if (!haveId && name.compare(QLatin1String("SESSIONP"), Qt::CaseInsensitive) == 0)
            haveId = true, sessionId = value;
    }
    bool ok = false;
    const int left = sessions.trimmed().toInt(&ok);
    TProfileFile ini(IniFileName());
    ini.WriteString(QStringLiteral("CONTRACT"), QStringLiteral("ENDDATE"), endDate);
    ini.WriteInteger(QStringLiteral("CONTRACT"), QStringLiteral("SESSIONSLEFT"), ok ? left : 0);
    ini.WriteString(QStringLiteral("INTERNET"), QStringLiteral("SESSIONID"), sessionId);
    ini.Flush();
    return sessionId;
}

} // namespace zelmor
