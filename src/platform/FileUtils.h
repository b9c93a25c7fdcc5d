#pragma once
// Files and directories as every part of the client sees them.
#include <QByteArray>
#include <QFileDevice>
#include <QHash>
#include <QString>
#include <QStringList>

namespace zelmor {

// Ordinary files of dir whose names match the wildcard pattern without regard to case:
// no directories, no hidden files (a leading dot on POSIX), in case-insensitive name order.
// A folder that exists but cannot be listed (no access, a disk error) gives no names and, when
// error is given, the system's reason there; a folder that does not exist is empty.
QStringList ScanFiles(const QString &dir, const QString &pattern = QStringLiteral("*"), QString *error = nullptr);

// Ordinary files of dir whose names are not valid in the file-name encoding: no path the
// program forms opens them. Shown with the offending bytes as \xNN, in name order.
QStringList UnusableFileNames(const QString &dir);

// dir joined with name, where an existing entry of any letter case is preferred,
// so that names written in capitals find the file or folder that is there.
QString FindPath(const QString &dir, const QString &name);

// dir with a trailing separator.
QString WithSeparator(const QString &dir);

// Creates a directory with any missing parents (a new account has no documents folder yet),
// with the permissions the umask gives; failures are silent.
void CreateDir(const QString &path);

// Writes data to a temporary file beside path and renames it into place only when every
// byte is on disk; otherwise the old file stays as it was and error (when given) says why.
// ownerOnly: a new file is readable by its owner only (secrets); an existing file keeps its mode.
bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr, bool ownerOnly = false);

// Appends line (ending in a line break) to the file at path, creating it, and syncs it: one
// call that lands whole or, killed, leaves a last line without its line break, which readers
// drop and the next append removes. A new file's folder entry is synced too. False with errno.
bool AppendLineSynced(const QString &path, const QByteArray &line);

// Whether the folder of path lets a file be replaced there (a new file and a rename).
bool FolderTakesWrites(const QString &path);

// True when path already holds exactly data and its folder takes writes: rewriting it would
// change nothing, so the write (and its syncs) can be left out. A folder that refuses writes
// answers false, so that the write is tried and its error reported as before.
bool HoldsAlready(const QString &path, const QByteArray &data);

bool FileExists(const QString &path);

// Writes the folder's entries to disk: a renamed file's new name survives a power cut only
// then. False with errno set when it cannot be.
bool SyncFolder(const QString &dir);

// Whether path can be read to be sent; why not, when not.
bool Readable(const QString &path, QString &why);

// A name a line-based protocol can carry: a line break would end the line early and let the
// rest of the name pass for a command of its own.
bool OneLineName(const QString &name);

// The name without any folder, whichever separator the server or a post file used.
QString BareName(const QString &path);

// Removes the hidden partial files (".<name>.part") a run killed in a download left in an
// incoming folder and returns their names. Nothing else makes such names there: an incoming
// name never begins with a dot.
QStringList RemovePartialDownloads(const QString &dir);

// A file as it is now, to tell afterwards whether another program changed or replaced it
// meanwhile (one still writing a file while it was being sent). Size -1: no such file.
struct TFileStamp {
    qint64 Size = -1;
    qint64 ModifiedNs = 0;
    quint64 Inode = 0;
    bool operator==(const TFileStamp &) const = default;
};
TFileStamp FileStamp(const QString &path);
// The file is still there and is no longer as it was.
bool ChangedSince(const QString &path, const TFileStamp &was);

// Renames a whole temporary file to its name with the system's rename (Qt's falls back to a
// copy that is neither whole nor synced). syncFolder: the folder entry is synced too, and the
// rename taken back when that fails, so that the file is never counted as placed while its
// name may not survive a power cut. False with why (the system's reason) when not placed.
bool RenameIntoPlace(const QString &from, const QString &to, bool syncFolder, QString &why);

// How an incoming file reaches a folder where other programs look: written under a hidden
// part name beside its target (".<name>.part", which a later run clears away), synced, renamed
// into place and the folder synced, in that order, so that nothing cut or empty is ever seen
// under its name. Every session's download and Xmodem's placement go through these two.
QString PartFileName(const QString &target);
// The part file, open and written whole: synced, closed, renamed to target, the folder
// synced. False with why: nothing is at target then.
bool PlacePartFile(QFileDevice &part, const QString &target, QString &why);

// Makes files already placed, and their names, survive a power cut: their data, then each
// folder once. A group costs little more than one file: the system writes it all back at
// once before each file is synced.
// Returns the paths that could not be synced, each with why; a failed folder fails all its files.
QHash<QString, QString> SyncPlacedFiles(const QStringList &paths);


// Why a write to f failed. After a partial write Qt keeps no reason ("Unknown error"); then
// the system's, from savedErrno (errno taken right after the failing call), is the one.
QString WriteErrorText(const QFileDevice &f, int savedErrno);

} // namespace zelmor
