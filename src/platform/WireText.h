#pragma once
#include <QByteArray>
#include <QString>

namespace zelmor {

// File names on the wire are bytes. They are read as UTF-8, and a byte that is not part of
// valid UTF-8 is kept as the lone surrogate U+DC80 + byte, so that a name the server lists
// in another encoding goes back to it exactly as it came. Text is sent the other way round.
QString DecodeWireText(const QByteArray &bytes);
QByteArray EncodeWireText(const QString &text);
// The byte kept at text[i], or -1 when text[i] is (part of) a character.
int KeptByteAt(const QString &text, qsizetype i);
// A name as a local file name can hold it: kept bytes become "_".
QString LocalNameOfWireText(const QString &text);

} // namespace zelmor
