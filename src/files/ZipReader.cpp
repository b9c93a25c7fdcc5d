/*
 * Reads zip archives through libzip, feeding it the archive's bytes through its own file
 * descriptor so that a failed disk read is recorded and reported as EInOutError instead of being
 * taken for damage (EZipError). Open creates a TArchiveFile and wraps it in a function source
 * whose callback answers libzip's open, read, seek, tell and stat requests, and the zip handle
 * then owns it. Both extractions stream an entry through ReadEntry in 256 KB chunks to a sink and
 * check the total against the declared size. ExtractToFile writes into a hidden temporary beside
 * the target, syncs it, sets its bits and renames it over the target. The entry calls other than
 * Count use m_zip unchecked, so Open must have succeeded first.
 */
#include "ZipReader.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#ifndef O_CLOEXEC
// Where the platform has no such flag it becomes 0, so the open call below stays the same
// everywhere.
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmor {

namespace {

#ifdef Q_OS_WIN
// Wide names (any letter the file system takes) and 64-bit offsets (archives past 2 GB).
using TFileStat = struct _stat64;
// Converts to native separators and passes the UTF-16 text as a wide name, so names outside the
// local code page open.
int OpenForReading(const QString &path)
{
    return ::_wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), _O_RDONLY | _O_BINARY);
}
int StatOf(int fd, TFileStat *st) { return ::_fstat64(fd, st); }
bool SeekTo(int fd, zip_uint64_t offset) { return ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0; }
// _read takes an unsigned count, so one request is capped at 1 GiB (1u << 30) and may return fewer
// bytes than asked.
qint64 ReadSome(int fd, void *data, zip_uint64_t len) { return ::_read(fd, data, unsigned(qMin<zip_uint64_t>(len, 1u << 30))); }
#else
using TFileStat = struct stat;
int OpenForReading(const QString &path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_BINARY); }
int StatOf(int fd, TFileStat *st) { return ::fstat(fd, st); }
bool SeekTo(int fd, zip_uint64_t offset) { return ::lseek(fd, off_t(offset), SEEK_SET) >= 0; }
qint64 ReadSome(int fd, void *data, zip_uint64_t len) { return ::read(fd, data, size_t(len)); }
#endif

// Size of the buffer ReadEntry reads each entry through: 262144 bytes.
constexpr qint64 kChunk = 256 * 1024;
// Appended to the hidden temporary name; RemoveExtractionLeftovers finds leftovers by it.
constexpr char kTemporarySuffix[] = ".zelmor-tmp";

// A failure of the file under the archive rather than of its contents: the same archive may
// read well next time. The reader reports a read that failed inside an entry's data as an
// early end of file; only the system's error (errno, cleared before the call) tells it from
// an archive that really ends early.
bool IsReadFault(int code, int systemError = 0)
{
    // For example ZIP_ER_EOF with errno EIO counts as a read fault, while ZIP_ER_EOF with errno 0
    // counts as damage.
    return code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN || code == ZIP_ER_NOENT ||
           code == ZIP_ER_MEMORY || (code == ZIP_ER_EOF && systemError != 0);
}

// Turns a libzip error code into its message text through a temporary zip_error_t, released before
// returning.
QString ZipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

} // namespace

// Owned by the libzip source once Open has created it; the source deletes it on ZIP_SOURCE_FREE.
struct TZipReader::TArchiveFile {
    // Descriptor from OpenForReading; -1 until opened, closed by the destructor.
    int fd = -1;
    // File size from fstat at Open, reported to libzip as the archive's size and used as the end
    // for seeks.
    zip_uint64_t size = 0;
    // Position of the next read; each read seeks here first, so the descriptor's own position
    // never matters.
    zip_uint64_t offset = 0;
    int readError = 0; // the first failed read's errno; it stays
    // Reported back to libzip on ZIP_SOURCE_ERROR; Open initialises it right after creating the
    // object, before any failure path.
    zip_error_t error;

    ~TArchiveFile()
    {
        if (fd >= 0)
            ::close(fd);
        zip_error_fini(&error);
    }

    // libzip calls this for every request on the source, with self being the TArchiveFile given at
    // creation; failures return -1 with f->error set.
    static zip_int64_t Callback(void *self, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *f = static_cast<TArchiveFile *>(self);
        switch (cmd) {
        // Each open of the source starts again from the beginning of the file.
        case ZIP_SOURCE_OPEN: f->offset = 0; return 0;
        case ZIP_SOURCE_READ: {
            if (f->readError != 0) { // a disk that failed once is not trusted for the rest
                zip_error_set(&f->error, ZIP_ER_READ, f->readError);
                return -1;
            }
            qint64 n;
            // Seek and read are repeated together when a signal interrupts them (EINTR), so an
            // interruption is not recorded as a fault.
            do {
                n = !SeekTo(f->fd, f->offset) ? -1 : ReadSome(f->fd, data, len);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                // An errno of 0 is stored as EIO, so readError stays nonzero and the failure is
                // never forgotten.
                f->readError = errno ? errno : EIO;
                zip_error_set(&f->error, ZIP_ER_READ, f->readError);
                return -1;
            }
            // Advances by what was actually read; a short read leaves the rest for the next
            // request.
            f->offset += zip_uint64_t(n);
            return n;
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = f->size;
            st->valid |= ZIP_STAT_SIZE;
            // libzip expects the number of bytes of the stat structure filled.
            return sizeof(*st);
        }
        // Copies f->error into libzip's buffer so that it learns why the last request failed.
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&f->error, data, len);
        // The source is being freed by zip_discard or zip_source_free: the TArchiveFile goes with
        // it, closing fd.
        case ZIP_SOURCE_FREE: delete f; return 0;
        case ZIP_SOURCE_SEEK: {
            // Computes the new position from the whence and offset in data; an invalid target
            // fails with f->error set.
            const zip_int64_t to = zip_source_seek_compute_offset(f->offset, f->size, data, len, &f->error);
            if (to < 0)
                return -1;
            f->offset = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return zip_int64_t(f->offset);
        case ZIP_SOURCE_SUPPORTS:
            // Seek and tell are listed, which makes the source seekable, so libzip can jump to the
            // central directory and to each entry.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        // Any other command, such as a write request, is refused.
        default: zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

TZipReader::~TZipReader() { Close(); }

void TZipReader::Close()
{
    if (m_zip) {
        zip_discard(m_zip); // frees the file too
        m_zip = nullptr;
    }
    // m_file belonged to the source and went with it; only the pointer is cleared.
    m_file = nullptr;
}

// Called after an EZipError; readError stays set, so a failed read in an earlier entry also turns
// later damage reports into EInOutError.
void TZipReader::CheckReads(const QString &what) const
{
    if (m_file && m_file->readError != 0)
        throw EInOutError(QStringLiteral("Cannot read archive \"%1\": %2: %3")
                              .arg(m_fileName, what, QString::fromLocal8Bit(std::strerror(m_file->readError))));
}

void TZipReader::Open(const QString &fileName)
{
    // Opening again releases the previous archive first, so a failed Open leaves m_zip null.
    Close();
    m_fileName = fileName;
    auto *file = new TArchiveFile;
    zip_error_init(&file->error);
    TFileStat st;
    file->fd = OpenForReading(fileName);
    if (file->fd < 0 || StatOf(file->fd, &st) != 0) {
        // A file that cannot be opened is not a damaged archive: it may be whole next time.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // errno was read above because deleting file closes fd, which may change errno.
        delete file;
        throw EInOutError(QStringLiteral("Cannot open archive \"%1\": %2").arg(fileName, why));
    }
    file->size = zip_uint64_t(st.st_size);
    zip_error_t error;
    zip_error_init(&error);
    // On success the source owns file from here on; on failure file is still ours to delete.
    zip_source_t *source = zip_source_function_create(&TArchiveFile::Callback, file, &error);
    if (!source) {
        delete file;
        zip_error_fini(&error);
        throw EInOutError(QStringLiteral("Cannot open archive \"%1\": %2").arg(fileName, ZipErrorText(ZIP_ER_MEMORY)));
    }
    // Reads the central directory through the callback; ZIP_RDONLY leaves the archive unchanged.
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // The code is taken before the error is finalised and is only looked at when the open failed.
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!m_zip) {
        // Read before the source frees file.
        const int readError = file->readError;
        // zip_open_from_source did not take the source when it failed, so it is freed here.
        zip_source_free(source); // frees the file
        // A recorded read failure wins over libzip's code: the same early end is EInOutError with
        // readError set and EZipError without it.
        if (readError != 0 || IsReadFault(code))
            throw EInOutError(QStringLiteral("Cannot open archive \"%1\": %2")
                                  .arg(fileName, readError ? QString::fromLocal8Bit(std::strerror(readError)) : ZipErrorText(code)));
        throw EZipError(QStringLiteral("Cannot open archive \"%1\": %2").arg(fileName, ZipErrorText(code)));
    }
    // Kept only so CheckReads can look at readError; m_zip owns it.
    m_file = file;
}

// 0 for a closed reader.
int TZipReader::Count() const { return m_zip ? int(zip_get_num_entries(m_zip, 0)) : 0; }

QString TZipReader::EntryPath(int index) const
{
    // ZIP_FL_ENC_GUESS makes libzip guess the stored encoding and return UTF-8, hence fromUtf8; an
    // index out of range gives a null name and so an empty path.
    const char *name = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

bool TZipReader::IsDirectory(int index) const
{
    const QString p = EntryPath(index);
    // Folder entries end in either separator, as in "docs/" or "docs\".
    return p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'));
}

QString TZipReader::EntryName(int index) const
{
    const QString p = EntryPath(index);
    // The last separator of either kind, -1 when there is none so mid(0) keeps the whole path: for
    // "a/b\c.txt" cut is 3 and the name is "c.txt"; for "docs/" it is empty.
    const int cut = qMax(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return p.mid(cut + 1);
}

std::uint64_t TZipReader::EntrySize(int index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    // Flags 0 give the uncompressed size from the directory; a failed stat or a missing size is
    // damage.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw EZipError(QStringLiteral("Damaged archive \"%1\": entry %2 unreadable").arg(m_fileName).arg(index));
    return st.size;
}

namespace {

// Streams one entry to sink, checking the declared size; sink returns false on failure.
template <typename Sink>
void ReadEntry(zip *z, int index, std::uint64_t declared, const QString &archive, const QString &name, Sink &&sink)
{
    // errno is cleared before each libzip call so IsReadFault sees only what that call left.
    errno = 0;
    zip_file_t *f = zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f) {
        // Saved at once, since the calls that follow may change errno.
        const int systemError = errno;
        const QString why = QString::fromLocal8Bit(zip_strerror(z));
        if (IsReadFault(zip_error_code_zip(zip_get_error(z)), systemError))
            throw EInOutError(QStringLiteral("Cannot read archive \"%1\": %2: %3").arg(archive, name, why));
        throw EZipError(QStringLiteral("Damaged archive \"%1\": %2: %3").arg(archive, name, why));
    }
    // One uninitialised 256 KB buffer is reused for every chunk.
    QByteArray buffer(kChunk, Qt::Uninitialized);
    std::uint64_t total = 0;
    for (;;) {
        errno = 0;
        // Decompressed bytes; 0 marks the end of the entry.
        const zip_int64_t n = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            const int systemError = errno;
            const QString why = QString::fromLocal8Bit(zip_file_strerror(f));
            const bool readFault = IsReadFault(zip_error_code_zip(zip_file_get_error(f)), systemError);
            // Closed only after its error text and code are read, since they live in f.
            zip_fclose(f);
            if (readFault)
                throw EInOutError(QStringLiteral("Cannot read archive \"%1\": %2: %3").arg(archive, name, why));
            throw EZipError(QStringLiteral("Damaged archive \"%1\": %2: %3").arg(archive, name, why));
        }
        if (n == 0)
            break;
        // Counted before the sink gets the chunk, so with declared 1000 a chunk bringing total to
        // 1200 is never written.
        total += std::uint64_t(n);
        // More than declared is a lie about the size (a zip bomb); stop before the disk fills.
        if (total > declared) {
            zip_fclose(f);
            throw EZipError(QStringLiteral("Damaged archive \"%1\": %2 is larger than it declares").arg(archive, name));
        }
        // Cleared so that a sink failing without setting errno is reported as EIO.
        errno = 0;
        if (!sink(buffer.constData(), qint64(n))) {
            // The reason (a full disk, a size limit) is what the user can act on.
            const QString why = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
            zip_fclose(f);
            throw EInOutError(QStringLiteral("Cannot write %1 from \"%2\": %3").arg(name, archive, why));
        }
    }
    zip_fclose(f);
    // A stream that ended early; with the check above, success means total equals declared
    // exactly.
    if (total != declared)
        throw EZipError(QStringLiteral("Damaged archive \"%1\": %2 is shorter than it declares").arg(archive, name));
}

} // namespace

QByteArray TZipReader::ExtractToMemory(int index, std::uint64_t maxSize) const
{
    const std::uint64_t size = EntrySize(index);
    // Checked on the declared size before anything is read, so an entry declaring more than
    // maxSize allocates nothing.
    if (size > maxSize)
        throw EZipError(QStringLiteral("Entry %1 of \"%2\" declares %3 bytes, more than the %4 allowed")
                            .arg(EntryName(index), m_fileName).arg(size).arg(maxSize));
    QByteArray data;
    // Reserved once from the declared size, which is at most maxSize here.
    data.reserve(qsizetype(size));
    try {
        ReadEntry(m_zip, index, size, m_fileName, EntryName(index), [&](const char *p, qint64 n) {
            data.append(p, n);
            return true;
        });
    } catch (const EZipError &) {
        CheckReads(EntryName(index));
        throw;
    }
    return data;
}

namespace {

// The hidden name an entry is written under before it replaces path: a directory scan never
// yields it, and a run that dies leaves at most one per target, reused by the next run.
QString TemporaryName(const QString &path)
{
    // For "/in/a.txt" this gives "/in/.a.txt.zelmor-tmp", in the same folder so the final rename
    // stays on one file system.
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1String(kTemporarySuffix);
}

bool SyncToDisk(QFile &f)
{
#ifdef Q_OS_WIN
    // Forces the written data to disk so the rename cannot place a file whose bytes were lost.
    return _commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

void SetPermissionBits(const QString &path, unsigned mode)
{
#ifdef Q_OS_WIN
    // Windows keeps only a read-only flag: it is set when the owner-write bit is clear, otherwise
    // the file keeps its default permissions.
    if (!(mode & 0200))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
#else
    ::chmod(QFile::encodeName(path).constData(), mode & 0777);
#endif
}

// Puts from in the place of to in one step; an existing to stays until then.
bool ReplaceWith(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // MOVEFILE_REPLACE_EXISTING replaces the target; MOVEFILE_WRITE_THROUGH returns only once the
    // move is on disk.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    // rename replaces an existing target in one step within a file system.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

void RemoveExtractionLeftovers(const QString &dir)
{
    // Matches names such as ".a.txt.zelmor-tmp"; QDir::Hidden is needed because they start with a
    // dot.
    const QStringList leftovers = QDir(dir).entryList({QStringLiteral(".*") + QLatin1String(kTemporarySuffix)},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers)
        QFile::remove(WithSeparator(dir) + name);
}

void TZipReader::ExtractToFile(int index, const QString &path) const
{
    // Permission bits 0644 and no hook.
    ExtractToFile(index, path, 0644);
}

void TZipReader::ExtractToFile(int index, const QString &path, unsigned mode,
                               const std::function<void(const QString &)> &beforePlacing) const
{
    const std::uint64_t size = EntrySize(index);
    const QString tmpName = TemporaryName(path);
    QFile tmp(tmpName);
    // Removes the temporary on every way out, thrown or not, until placed is set after the rename.
    struct RemoveUnlessPlaced {
        QFile &f;
        bool placed = false;
        ~RemoveUnlessPlaced()
        {
            if (!placed)
                f.remove();
        }
    } cleanup{tmp};
    // A leftover of a killed run goes first; a new file never follows a link planted there.
    QFile::remove(tmpName);
    // NewOnly fails if the name exists again, so the file written is always created here.
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(tmpName, tmp.errorString()));
    try {
        // The sink fails on a short write, and ReadEntry then reports errno.
        ReadEntry(m_zip, index, size, m_fileName, EntryName(index), [&](const char *p, qint64 n) { return tmp.write(p, n) == n; });
    } catch (const EZipError &) {
        CheckReads(EntryName(index)); // an early end that was a failed read
        throw;
    }
    // Whole only when every byte reached the disk: a full disk may show itself only here.
    if (!tmp.flush() || !SyncToDisk(tmp) || tmp.size() != qint64(size) || tmp.error() != QFile::NoError)
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(path, tmp.errorString()));
    // Closed before the chmod, the hook and the rename, which all work on the name.
    tmp.close();
    // Set on the temporary so the target never appears with other bits.
    SetPermissionBits(tmpName, mode);
    // The hook (TArchiveProgress writes its record here) may throw; the cleanup then removes the
    // temporary and the old target stays.
    if (beforePlacing)
        beforePlacing(tmpName);
    if (!ReplaceWith(tmpName, path))
        throw EInOutError(QStringLiteral("Cannot place \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // The temporary is now the target, so the cleanup must leave it.
    cleanup.placed = true;
}

unsigned TZipReader::EntryMode(int index) const
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // opsys is the system the entry was stored on; attributes are its external attributes.
    if (zip_file_get_external_attributes(m_zip, zip_uint64_t(index), 0, &opsys, &attributes) == 0) {
        // Only the permission bits: set-user-ID, set-group-ID and sticky never come from a file.
        if (opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0777) != 0)
            return (attributes >> 16) & 0777;
        if (opsys == ZIP_OPSYS_DOS && (attributes & 0x01)) // DOS read-only attribute
            return 0444;
    }
    // No attributes, another system or no Unix permission bits.
    return 0644;
}

QByteArray TZipReader::Fingerprint() const
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    // The file size goes in first, so archives whose directories match but whose sizes differ get
    // different digests.
    digest.addData(QByteArray::number(QFileInfo(m_fileName).size()));
    for (int i = 0; i < Count(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_RAW hashes names as stored, with no encoding guess; entries that cannot be
        // statted are skipped.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            continue;
        digest.addData(QByteArray(st.name ? st.name : ""));
        // The separators keep the numbers apart: sizes 12 and 3 do not hash like 1 and 23.
        digest.addData(QByteArray::number(quint64(st.size)) + ':' + QByteArray::number(quint64(st.comp_size)) + ':' +
                       QByteArray::number(quint32(st.crc)) + ';');
    }
    // SHA-1 as 40 hex characters.
    return digest.result().toHex();
}

} // namespace zelmor
