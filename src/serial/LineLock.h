#pragma once
// The serial line's lock file (LCK..<line> in the system's lock folder), as QSerialPort takes
// it on opening. Its writer may die at any instant: a lock whose process is gone, or that
// cannot be read as a lock (cut while being written, garbage), must not keep the line busy.
#include <QString>

namespace zelmor {

// Where QSerialPort keeps the lock of device; empty when no lock folder can be used.
QString LineLockPath(const QString &device);

// Removes the line's lock file when it is stale: no process holds it (the lock QSerialPort
// writes is held with flock by its writer from before its first byte) and it names no live
// process, or it cannot be read as one. A lock naming a live process stays, whatever wrote
// it. False when the line is taken; holder then says by whom.
bool ClearStaleLineLock(const QString &device, QString *holder = nullptr);

} // namespace zelmor
