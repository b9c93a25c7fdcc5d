#include "uPostFiles.h"

#include "config/uPaths.h"
#include "platform/Errors.h"
#include "platform/TextUtils.h"
#include "platform/FileUtils.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelmor {

QString PostFileName(const QString &line)
{
    const int at = line.indexOf(QLatin1String("FILE:"), 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    QString name = line;
    name.remove(at, 5);
    name.remove(QStringLiteral("//LHA"), Qt::CaseInsensitive);
    name = TrimControls(name);
    return name.isNull() ? QStringLiteral("") : name;
}

void TPostFile::ReadPostFile(const QString &path)
{
    FileName = path;
    Stamp = FileStamp(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    QByteArray data = f.readAll();
    if (f.error() != QFile::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    const int eof = data.indexOf('\x1A');
    if (eof >= 0)
        data.truncate(eof);
    const QString text = DecodeText(data);
    for (QStringView line : SplitLines(text)) {
        const QString name = PostFileName(line.toString());
        if (!name.isNull())
            append(name);
    }
}

QString TPostFile::LocalPath(const QString &name) const
{
    // Only a letter makes a drive ("0:x" is a name in this folder, not a path of its own).
    const bool rooted = name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')) ||
                        (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter());
    if (name.isEmpty() || rooted)
        return MapWindowsPath(name);
    return QDir::cleanPath(QFileInfo(FileName).absolutePath() + QLatin1Char('/') +
                           QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

void TPostFileList::Collect(const QString &directory,
                            const std::function<void(const QString &, const QString &)> &onError,
                            const std::function<void(const QString &, const QString &)> &onUnlisted)
{
    QString unlisted;
    const QStringList names = ScanFiles(directory, QStringLiteral("*.out"), &unlisted);
    if (!unlisted.isEmpty() && onUnlisted) {
        onUnlisted(directory, unlisted);
    } else if (!unlisted.isEmpty()) {
        // Not a folder without post files: their files would wait unsent, unnoticed.
        const QString text = QStringLiteral("Cannot list the folder \"%1\": %2").arg(directory, unlisted);
        if (!onError)
            throw EInOutError(text);
        onError(directory, text);
    }
    for (const QString &name : names) {
        auto post = std::make_unique<TPostFile>();
        m_items.push_back(std::move(post));
        try {
            m_items.back()->ReadPostFile(WithSeparator(directory) + name);
        } catch (const EInOutError &e) {
            m_items.pop_back(); // the files collected before it stay
            if (!onError)
                throw;
            onError(WithSeparator(directory) + name, e.Message());
        }
    }
}

} // namespace zelmor
