#pragma once
// The system calls whose Windows counterparts differ, each behind one name, so that the layers
// above read the same on both systems. Failures leave errno set (a Windows error is mapped to
// the nearest errno value).
#include <QString>
#include <QtGlobal>
#include <string>

namespace zelmor {

// The file's data on disk: fdatasync, FlushFileBuffers on Windows.
bool SyncFileData(int fd);

// Moves from to to in one step, replacing an existing to: rename, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows (its rename fails when to exists).
bool RenameOver(const QString &from, const QString &to);

// Narrows an open file to its owner (secrets): fchmod 0600. On Windows a new file takes the
// access list of its folder, which this does not change.
bool RestrictToOwner(int fd);

// A second descriptor of the same connected socket, which outlives the closing of the first
// (no close-on-exec inheritance on POSIX); -1 when it cannot be made.
qintptr DuplicateSocket(qintptr socket);
void CloseSocket(qintptr socket);

// The running program's file: /proc/self/exe, GetModuleFileNameW on Windows. UTF-8; empty
// when unknown.
std::string OwnProgramPath();

// Whether path names a program this process may start.
bool IsStartable(const std::string &path);

// Hands the run to the program at path with argv's arguments (argv[0] replaced). POSIX: execv,
// which returns only when it failed (-1). Windows: the program is started with this console and
// waited for, and its exit code returned; -1 when it could not be started.
int HandOver(const std::string &path, int argc, char **argv);

} // namespace zelmor
