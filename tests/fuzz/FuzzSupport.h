#pragma once
// What every harness shares: a scratch folder that stands in for the shared documents folder
// and the drive root, a guard that aborts on any write outside the client's folders in it,
// and checks that end the run with a message when an invariant breaks.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace zfuzz {

// The scratch folder's parts, all canonical, without a trailing separator.
struct TScratch {
    QString Root;     // everything below is ours
    QString Docs;     // ZELMOR_SHARED_DOCS
    QString Data;     // Docs/ZELMOR
    QString Exchange; // Docs/DATAXCH
    QString Drives;   // ZELMOR_DRIVE_ROOT
    QString Outside;  // in the scratch folder but no folder the client may write to
};

// Creates the scratch folder and a QCoreApplication once per process.
const TScratch &Scratch();
// Empties the scratch folder and lays out the client's folders afresh, with links that lead
// out of them (msg/in/esc to a folder outside, msg/in/escf to a file outside).
void ResetScratch();

// While armed, any call that creates, changes or removes a file outside Data, Exchange and
// Drives ends the run. The engine's own files (corpus, crashes) are written unarmed.
class TWriteGuard {
public:
    TWriteGuard();
    ~TWriteGuard();
    TWriteGuard(const TWriteGuard &) = delete;
    TWriteGuard &operator=(const TWriteGuard &) = delete;
};

// Ends the run with the message when ok is false.
void Check(bool ok, const char *what, const QString &detail = QString());

// path with links and ".." resolved as far as it exists.
QString CanonicalPath(const QString &path);
bool IsBelow(const QString &canonicalPath, const QString &root);
// Inside Data, Exchange or Drives, after links.
bool InsideClientFolders(const QString &path);

// Every file below dir (hidden ones too), as paths.
QStringList FilesBelow(const QString &dir);

void WriteFile(const QString &path, const QByteArray &data);

} // namespace zfuzz
