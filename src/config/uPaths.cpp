#include "uPaths.h"

#include "uComSettings.h"

#include "platform/FileUtils.h"
#include "platform/SharedFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#endif

namespace zelmor {

namespace {

struct TFolderName {
    TClientFolder folder;
    TClientFolder parent;
    const char *name; // the client's spelling
};

// Parents before children.
constexpr TFolderName kFolders[] = {
    {TClientFolder::Log, TClientFolder::Data, "log"},
    {TClientFolder::Msg, TClientFolder::Data, "msg"},
    {TClientFolder::MsgIn, TClientFolder::Msg, "in"},
    {TClientFolder::MsgOut, TClientFolder::Msg, "out"},
    {TClientFolder::ZelPost, TClientFolder::Data, "zelpost"},
    {TClientFolder::ExchangeIn, TClientFolder::Exchange, "in"},
    {TClientFolder::ExchangeOut, TClientFolder::Exchange, "out"},
};

QString WithoutSeparator(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

// The entry of dir that Windows would open for name: the one spelled so, else the first of any
// case (in name order, so the choice does not depend on the listing), else name as written.
QString MatchEntry(const QString &dir, const QString &name)
{
    const QString exact = WithSeparator(dir) + name;
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return exact;
#ifdef Q_OS_WIN
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return WithSeparator(dir) + entry;
    return exact;
#else
    // Names only, no file information: an archive of thousands of entries into one folder
    // looks here once per entry. A name is decoded only when its length in bytes is the same
    // (a case pair of another length, as the Kelvin sign and "k", is not matched).
    const QByteArray encoded = QFile::encodeName(name);
    const bool ascii = std::all_of(encoded.begin(), encoded.end(), [](char c) { return uchar(c) < 0x80; });
    QString first;
    if (DIR *d = opendir(QFile::encodeName(dir).constData())) {
        while (const dirent *e = readdir(d)) {
            if (std::strlen(e->d_name) != size_t(encoded.size()) ||
                (ascii && strcasecmp(e->d_name, encoded.constData()) != 0))
                continue;
            const QString entry = QFile::decodeName(e->d_name);
            if (entry.compare(name, Qt::CaseInsensitive) == 0 && entry != QLatin1String(".") &&
                entry != QLatin1String("..") && (first.isNull() || entry < first))
                first = entry;
        }
        closedir(d);
    }
    return first.isNull() ? exact : WithSeparator(dir) + first;
#endif
}

// name below dir; a client folder keeps the client's spelling.
QString MatchComponent(const QString &dir, const QString &name)
{
    for (const TFolderName &f : kFolders)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0 && dir == ClientFolder(f.parent))
            return ClientFolder(f.folder);
    return MatchEntry(dir, name);
}

// The canonical form of path: the longest existing part with its links resolved, the rest
// appended as it is.
QString CanonicalPath(const QString &path)
{
    QString head = QDir::cleanPath(QDir(path).absolutePath());
    QStringList tail;
    while (!QFileInfo::exists(head) && head != QLatin1String("/") && !head.isEmpty()) {
        tail.prepend(QFileInfo(head).fileName());
        head = QFileInfo(head).absolutePath();
    }
    QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = head;
    for (const QString &part : tail)
        canonical = WithSeparator(canonical) + part;
    return canonical;
}

bool IsBelowOrAt(const QString &path, const QString &root)
{
    const QString r = WithoutSeparator(root);
    return path == r || path.startsWith(WithSeparator(r));
}

// parts as Windows reads them: "." goes, trailing dots and blanks go ("IN." is "IN"), and
// false for any part that climbs ("..", ".. ").
bool WindowsComponents(QStringList &parts)
{
    QStringList kept;
    for (const QString &part : std::as_const(parts)) {
        qsizetype end = part.size();
        while (end > 0 && (part[end - 1] == QLatin1Char('.') || part[end - 1] == QLatin1Char(' ')))
            --end;
        if (end > 0)
            kept << part.left(end);
        else if (part.contains(QLatin1String("..")))
            return false;
    }
    parts = kept;
    return true;
}

} // namespace

QString ClientFolder(TClientFolder folder)
{
    if (folder == TClientFolder::Data)
        return WithoutSeparator(BaseDir());
    if (folder == TClientFolder::Exchange)
        return WithoutSeparator(ExchangeDir());
    for (const TFolderName &f : kFolders) {
        if (f.folder != folder)
            continue;
        const QString parent = ClientFolder(f.parent);
        const QString own = WithSeparator(parent) + QLatin1String(f.name);
        if (QFileInfo(own).isDir())
            return own;
        // Only one of another case: that is the folder (a data folder copied from Windows).
        const QString other = MatchEntry(parent, QLatin1String(f.name));
        return QFileInfo(other).isDir() ? other : own;
    }
    return QString();
}

QList<TClientFolder> ClientFolders()
{
    QList<TClientFolder> all{TClientFolder::Data, TClientFolder::Exchange};
    for (const TFolderName &f : kFolders)
        all << f.folder;
    return all;
}

QString DriveRoot()
{
    const QString root = qEnvironmentVariable("ZELMOR_DRIVE_ROOT");
    if (!root.isEmpty())
        return WithSeparator(QDir::fromNativeSeparators(root));
    // Unset, drive paths stay inside the data folder: a service instruction never reaches the
    // real file-system root, even when the client runs with rights there.
    return WithSeparator(FindPath(SharedDocumentsDir(), QStringLiteral("ZELMOR"))) + QStringLiteral("drives/");
}

QString MapWindowsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(path);
#else
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter()) {
        QString rest = p.mid(2);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return DriveRoot() + p[0].toLower() + QLatin1Char('/') + rest;
    }
    return p;
#endif
}

QStringList AllowedRoots()
{
    // The client's folders count wherever they are linked to.
    QStringList roots{WithoutSeparator(DriveRoot())};
    for (TClientFolder folder : ClientFolders())
        roots << ClientFolder(folder);
    return roots;
}

bool IsInsideAllowedRoots(const QString &path)
{
    const QString canonical = CanonicalPath(path);
    for (const QString &root : AllowedRoots())
        if (IsBelowOrAt(canonical, CanonicalPath(root)))
            return true;
    return false;
}

QString ResolveWindowsPath(const QString &windowsPath, const QString &relativeTo)
{
    QString p = windowsPath;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // \\?\ and \\.\ only switch off Windows' own parsing: \\?\C:\X is C:\X, \\?\UNC\H\S is \\H\S.
    for (const QLatin1String prefix : {QLatin1String("\\\\?\\"), QLatin1String("\\\\.\\")}) {
        if (!p.startsWith(prefix))
            continue;
        p = p.mid(prefix.size());
        if (p.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
            p = QStringLiteral("\\\\") + p.mid(4);
        break;
    }
    QString root;
    QString drive;
    QStringList parts;
    bool real = false; // a path of the machine's own drives (Windows): no mapping, no confinement
    if (p.startsWith(QLatin1String("\\\\"))) {
        // \\host\share\...: a network share, kept below the drive root.
        root = MatchEntry(WithoutSeparator(DriveRoot()), QStringLiteral("unc"));
        parts = p.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
        // A real share on Windows: host and share name are its root.
        if (parts.size() < 2)
            return QString();
        root = QStringLiteral("//") + parts.takeFirst();
        root += QLatin1Char('/') + parts.takeFirst();
        real = true;
#endif
    } else if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].unicode() < 128 && p[0].isLetter()) {
        drive = p.left(1).toLower();
        parts = p.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    } else if (p.startsWith(QLatin1Char('\\'))) {
        // Rooted without a drive: the current drive, which for the client is C:.
        drive = QStringLiteral("c");
        parts = p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    } else {
        root = WithoutSeparator(relativeTo);
        parts = p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    }
    if (!WindowsComponents(parts))
        return QString();
    if (drive == QLatin1String("c") && !parts.isEmpty()) {
        // The two old fixed folders of drive C: are the exchange and data folders now; any
        // folder of the exchange whose name begins with "IN" (INBOX too) went there.
        if (parts.size() >= 2 && parts[0].compare(QLatin1String("DATAXCH"), Qt::CaseInsensitive) == 0 &&
            parts[1].startsWith(QLatin1String("IN"), Qt::CaseInsensitive)) {
            root = ClientFolder(TClientFolder::Exchange);
            parts.removeFirst();
        } else if (parts[0].compare(QLatin1String("ZELMOR"), Qt::CaseInsensitive) == 0) {
            root = ClientFolder(TClientFolder::Data);
            parts.removeFirst();
        }
    }
#ifdef Q_OS_WIN
    // On Windows a drive path is the real one; only the two old fixed folders above move.
    if (root.isEmpty()) {
        root = drive.toUpper() + QLatin1Char(':');
        real = true;
    }
#else
    if (root.isEmpty())
        root = MatchEntry(WithoutSeparator(DriveRoot()), drive);
#endif
    QString path = root;
    for (const QString &part : parts)
        path = MatchComponent(path, part);
    return real || IsInsideAllowedRoots(path) ? path : QString();
}

QString IncomingFileName(const QString &serverName)
{
    const int cut = qMax(serverName.lastIndexOf(QLatin1Char('/')), serverName.lastIndexOf(QLatin1Char('\\')));
    QString bare = serverName.mid(cut + 1);
    // A control character has no place in a Windows name, and a line break in a name breaks
    // every list of names another program keeps.
    for (QChar &c : bare)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    if (bare.startsWith(QLatin1Char('.')))
        bare.prepend(QLatin1Char('_'));
    // The file system takes 255 bytes, and the extraction's temporary name adds to it: a longer
    // name is cut and keeps its extension.
    constexpr qsizetype kMaxNameBytes = 200;
    if (QFile::encodeName(bare).size() > kMaxNameBytes) {
        const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot > 0 && bare.size() - dot <= 16 ? bare.mid(dot) : QString();
        QString stem = bare.left(qMin(bare.size() - ext.size(), kMaxNameBytes));
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        while (!stem.isEmpty() && QFile::encodeName(stem + ext).size() > kMaxNameBytes)
            stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
        bare = stem + ext;
    }
    return bare;
}

} // namespace zelmor
