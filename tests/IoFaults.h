#pragma once
// Failed file I/O inside this test program, for the faults a real disk rarely shows on cue:
// the program's own read, write, fsync and fdatasync pass through tests/helpers/io_faults.cpp
// (linked into the test), which fails the calls on files whose path holds a given part.
// Sockets and other files are left alone.
#include <QByteArray>
#include <QString>

namespace iofaults {

enum class TCall { Read, Write, Sync }; // Sync: fsync and fdatasync (`from` 0)

// Fails call with err on files whose path contains pathPart, from byte offset `from` of the
// file on, `times` times (-1: until disarmed).
void Arm(TCall call, const QByteArray &pathPart, qint64 from, int err, int times = -1);
void Disarm();
// Appends "SYNC <path>" to logFile for every fsync and fdatasync, where the server's command
// log shows what came before and after; empty: no more.
void RecordSyncsIn(const QString &logFile);

// Disarmed however the test ends.
struct TArmed {
    TArmed(TCall call, const QByteArray &pathPart, qint64 from, int err, int times = -1) { Arm(call, pathPart, from, err, times); }
    ~TArmed() { Disarm(); }
    TArmed(const TArmed &) = delete;
    TArmed &operator=(const TArmed &) = delete;
};

} // namespace iofaults
