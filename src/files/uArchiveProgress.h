#pragma once
// How far the unpacking of an archive got, kept beside it: an archive that stays after a fault
// is processed again from its first entry, and what an earlier run placed whole is not placed
// a second time (no numbered twin, no second copy for a program that already took the first).
#include <QByteArray>
#include <QString>

namespace zelmor {

class TZipReader;

class TArchiveProgress {
public:
    // The record of the archive open in zip; one of another archive of that name counts as none.
    // Raises EInOutError when the record is there but cannot be read.
    explicit TArchiveProgress(const TZipReader &zip);

    // True when placement n (counted from 0 in the archive's own order) was done by an earlier run.
    bool Done(int n) const { return n < m_done; }
    // Extracts entry index to target as placement n. The record says which file goes where
    // before it is put in place, so that a fault after that leaves nothing to repeat.
    // Raises what the extraction raises, or EInOutError when the record cannot be written.
    void Place(int n, int index, const QString &target, unsigned mode = 0644);
    // The archive is done with: its record goes (a leftover is never taken for a later archive).
    void Finished();

    // Where the record of the archive at path is kept.
    static QString RecordName(const QString &archivePath);
    // Removes the record of the archive at path.
    static void Forget(const QString &archivePath);
    // Removes the records in dir whose archive is no longer there.
    static void RemoveOrphans(const QString &dir);

private:
    void Write(int n, const QString &temporary, const QString &target);

    const TZipReader &m_zip;
    QString m_record;
    QByteArray m_fingerprint;
    int m_done = 0;
};

} // namespace zelmor
