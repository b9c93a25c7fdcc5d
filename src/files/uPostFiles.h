#pragma once
// Post files: ".out" files in the post directory whose "FILE:" lines name files to send.
#include "platform/FileUtils.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zelmor {

class TPostFile : public QStringList {
public:
    QString FileName;
    bool AllSent = true;
    TFileStamp Stamp; // as it was read: a post file that grew meanwhile is not deleted
    // Stores path and appends the names of its "FILE:" lines; raises EInOutError.
    void ReadPostFile(const QString &path);
    // Where a name of this post file is on this machine: a Windows path mapped, a relative
    // name taken in the post file's own folder (not wherever the client was started).
    QString LocalPath(const QString &name) const;
};

class TPostFileList {
public:
    // Appends a post file for every "*.out" file of the directory, in listing order. A post
    // file that cannot be read raises EInOutError, or, when onError is given, is reported
    // there and left out. A folder that cannot be listed goes to onUnlisted when given, else
    // as a post file that cannot be read.
    void Collect(const QString &directory,
                 const std::function<void(const QString &path, const QString &message)> &onError = {},
                 const std::function<void(const QString &directory, const QString &why)> &onUnlisted = {});
    TPostFile &Items(int index) { return *m_items.at(index); }
    int Count() const { return int(m_items.size()); }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TPostFile>> m_items;
};

// The name a "FILE:" line gives, or a null string for any other line.
QString PostFileName(const QString &line);

} // namespace zelmor
