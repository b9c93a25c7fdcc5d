#pragma once
// Reading zip archives: entries, their names without folders, sizes and permission bits,
// extraction into memory or into a file. Every extraction checks that it yields exactly the
// size the archive declares.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

struct zip;

namespace zelmor {

class TZipReader {
public:
    TZipReader() = default;
    ~TZipReader();
    TZipReader(const TZipReader &) = delete;
    TZipReader &operator=(const TZipReader &) = delete;

    // Opens the archive and reads its directory; raises EZipError for a damaged archive,
    // EInOutError for a file that cannot be read. The extractions raise the same two: a read
    // that fails is never taken for damage.
    void Open(const QString &fileName);
    void Close();
    QString FileName() const { return m_fileName; }

    int Count() const;
    // The entry's name without any folder part; empty for folder entries.
    QString EntryName(int index) const;
    QString EntryPath(int index) const; // as stored
    bool IsDirectory(int index) const;
    std::uint64_t EntrySize(int index) const;
    // The permission bits the archive stores for the entry (0644 when it stores none).
    unsigned EntryMode(int index) const;
    // Tells this archive from another of the same name: a digest of its directory.
    QByteArray Fingerprint() const;

    // The whole entry; raises EZipError when it declares more than maxSize bytes.
    QByteArray ExtractToMemory(int index, std::uint64_t maxSize) const;
    // Writes the entry to path through a hidden temporary file beside it, put in the place of
    // any file of that name only when whole and on disk; until then (a damaged entry, a full
    // disk, a killed process) the old file stays. Raises EZipError or EInOutError.
    void ExtractToFile(int index, const QString &path) const;
    // The same with the given permission bits (only 0777 of them count). beforePlacing, when
    // set, is called with the whole temporary file just before it is put in place; what it
    // raises leaves the old file.
    void ExtractToFile(int index, const QString &path, unsigned mode,
                       const std::function<void(const QString &temporary)> &beforePlacing = {}) const;

    // The archive's file as the reader reads it: through our own reads, so that a failed read
    // is known as one (the reader's own file reads report it as an early end of the archive).
    struct TArchiveFile;

private:
    // Raises EInOutError when a read of the archive's file has failed since Open.
    void CheckReads(const QString &what) const;

    zip *m_zip = nullptr;
    TArchiveFile *m_file = nullptr; // owned by m_zip once opened
    QString m_fileName;
};

// Removes what extractions into dir left behind when their process was killed.
void RemoveExtractionLeftovers(const QString &dir);

} // namespace zelmor
