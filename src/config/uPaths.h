#pragma once
// Where the client's files are: its own folders, each with one spelling, and the Windows paths
// the service names (DESTDIR), resolved as Windows would resolve them.
#include <QString>
#include <QStringList>

namespace zelmor {

enum class TClientFolder { Data, Log, Msg, MsgIn, MsgOut, ZelPost, Exchange, ExchangeIn, ExchangeOut };

// The folder as every part of the client uses it, without a trailing separator: the spelling
// that exists on disk (the client's own spelling when several cases exist), else the client's.
QString ClientFolder(TClientFolder folder);
// Every folder the client keeps, parents first.
QList<TClientFolder> ClientFolders();

// A Windows path from the service as a native path: "X:\a" on drive X below DriveRoot(),
// "\a" on drive C:, "\\host\share\a" below DriveRoot()/unc, anything else relative to
// relativeTo (a native folder). "C:\ZELMOR\..." is the data folder and "C:\DATAXCH\IN..." the
// exchange folder. Each component is matched without regard to case to what exists; missing ones
// keep the case written. Empty when the path holds ".." or leads outside AllowedRoots().
QString ResolveWindowsPath(const QString &windowsPath, const QString &relativeTo);

// A path written for Windows (from the service or a post file) as a native path: backslashes
// become separators, and a drive root "X:\" goes below DriveRoot() as "x/". Paths without a
// drive pass unchanged apart from the separators.
QString MapWindowsPath(const QString &path);
// Where drive-letter paths land: ZELMOR_DRIVE_ROOT, else the data folder's "drives".
QString DriveRoot();

// The folders the client may write to: the data folder, the exchange folder (and the client's
// folders below them, wherever they link to) and DriveRoot().
QStringList AllowedRoots();
// True when path, with symbolic links and ".." resolved as far as it exists, lies inside
// one of AllowedRoots().
bool IsInsideAllowedRoots(const QString &path);

// The local name for a file the server lists or an archive holds: no folder part, never a
// hidden name (a leading dot gets "_" before it, so ".zif" is stored as "_.zif" and keeps its
// extension), control characters as "_", and short enough for any file system (a longer name
// is cut, keeping its extension).
QString IncomingFileName(const QString &serverName);

} // namespace zelmor
