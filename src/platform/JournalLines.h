#pragma once
// What the client's record files share: one line per record, fields separated by tabs, paths
// escaped (a path may hold anything), and a last line without its end (a run killed while
// appending it) that never counted.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace zelmor::journal {

inline QByteArray Escape(const QString &s) { return s.toUtf8().toPercentEncoding("/\\:.-_~()[]{}!$&'+,;=@"); }
inline QString Unescape(const QByteArray &s) { return QString::fromUtf8(QByteArray::fromPercentEncoding(s)); }

// The whole lines of the file at path (none when it does not exist); false with why when it
// exists and cannot be read, which must never pass for an empty record. cut tells whether a
// last line without its end was left out.
inline bool ReadLines(const QString &path, QList<QByteArray> &lines, QString &why, bool *cut = nullptr)
{
    lines.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            return true;
        why = f.errorString();
        return false;
    }
    const QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        why = f.errorString();
        return false;
    }
    lines = text.split('\n');
    if (cut)
        *cut = !lines.last().isEmpty();
    lines.removeLast();
    return true;
}

} // namespace zelmor::journal
