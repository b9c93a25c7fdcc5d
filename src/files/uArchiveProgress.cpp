#include "uArchiveProgress.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelmor {

namespace {

constexpr char kRecordSuffix[] = ".zelmor-progress";

// The record: the archive's fingerprint, the number of the placement under way, the inode of
// its whole temporary file and the target it goes to. Placements before that number are done;
// that one is done when the target is that very file.
struct TRecord {
    QByteArray Fingerprint;
    int Placing = 0;
    quint64 Inode = 0;
    QString Target;
};

// False when there is no record of ours; one that is there but cannot be read raises
// EInOutError: taken for none, it would place every entry a second time.
bool ReadRecord(const QString &path, TRecord &r)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            return false;
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    }
    const QByteArray text = f.read(64 * 1024);
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 4)
        return false;
    bool okN = false, okI = false;
    r.Fingerprint = lines[0];
    r.Placing = lines[1].toInt(&okN);
    r.Inode = lines[2].toULongLong(&okI);
    r.Target = QString::fromUtf8(lines[3]);
    return okN && okI && r.Placing >= 0;
}

} // namespace

QString TArchiveProgress::RecordName(const QString &archivePath)
{
    const QFileInfo fi(archivePath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1String(kRecordSuffix);
}

TArchiveProgress::TArchiveProgress(const TZipReader &zip)
    : m_zip(zip), m_record(RecordName(zip.FileName())), m_fingerprint(zip.Fingerprint())
{
    TRecord r;
    if (!ReadRecord(m_record, r) || r.Fingerprint != m_fingerprint)
        return;
    m_done = r.Placing;
    const TFileStamp target = FileStamp(r.Target);
    if (r.Inode != 0 && target.Size >= 0 && target.Inode == r.Inode)
        ++m_done;
}

void TArchiveProgress::Write(int n, const QString &temporary, const QString &target)
{
    const QByteArray record = m_fingerprint + '\n' + QByteArray::number(n) + '\n' +
                              QByteArray::number(FileStamp(temporary).Inode) + '\n' + target.toUtf8() + '\n';
    QString why;
    if (!WriteFileAtomically(m_record, record, &why))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_record, why));
}

void TArchiveProgress::Place(int n, int index, const QString &target, unsigned mode)
{
    m_zip.ExtractToFile(index, target, mode, [&](const QString &temporary) { Write(n, temporary, target); });
    m_done = n + 1;
}

void TArchiveProgress::Finished()
{
    QFile::remove(m_record);
    m_done = 0;
}

void TArchiveProgress::Forget(const QString &archivePath) { QFile::remove(RecordName(archivePath)); }

void TArchiveProgress::RemoveOrphans(const QString &dir)
{
    const QDir d(dir);
    const QString suffix = QLatin1String(kRecordSuffix);
    for (const QString &name : d.entryList({QStringLiteral(".*") + suffix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const qsizetype at = name.lastIndexOf(suffix);
        // A record whose archive is gone, or what a killed write of one left.
        if (at + suffix.size() != name.size() || !QFileInfo::exists(d.filePath(name.mid(1, at - 1))))
            QFile::remove(d.filePath(name));
    }
}

} // namespace zelmor
