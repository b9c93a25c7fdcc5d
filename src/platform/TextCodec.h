#pragma once
// Text files that other programs of the workstation write (post files, the settings file):
// older programs write the local 8-bit code page, newer ones UTF-8, and neither says which.
#include <QByteArray>
#include <QString>

namespace zelmor {

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark at the start is skipped), else
// the local 8-bit code page. wasUtf8 tells which, for writing the text back the same way;
// it is false for plain ASCII, which reads the same either way. UTF-16 with its byte-order
// mark is read too, and counts as UTF-8 for writing back.
QString DecodeText(const QByteArray &bytes, bool *wasUtf8 = nullptr);

// The local 8-bit code page: the system's ANSI code page on Windows, Windows-1252 elsewhere.
QString FromLocal8Bit(const QByteArray &bytes);
// Text in the local 8-bit code page, "?" for a character that has no place in it (and then
// the result is false).
bool ToLocal8Bit(const QString &text, QByteArray &bytes);

} // namespace zelmor
