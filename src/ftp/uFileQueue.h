#pragma once
// The files of one folder to send, one after another, from a sorted snapshot of the folder
// that is taken again when it runs out: a file added during the run is still sent, and a step
// does not rescan the whole folder for each file.
#include <QString>
#include <QStringList>
#include <functional>

namespace zelmor {

class TFileQueue {
public:
    // Starts over at the folder: the next call of Next scans it.
    void Reset(const QString &dir);
    const QString &Dir() const { return m_dir; }
    // Why the last scan could not list the folder; empty when it could.
    const QString &ListError() const { return m_error; }
    // Full path of the next file that still exists and that skip does not refuse; empty when
    // a fresh scan finds none. Names that cannot be used as paths are handed to unusable.
    QString Next(const std::function<bool(const QString &path)> &skip,
                 const std::function<void(const QString &shownName)> &unusable);

private:
    QString m_dir;
    QString m_error;
    QStringList m_names;
    qsizetype m_at = 0;
};

} // namespace zelmor
