#pragma once
// FTP replies from a byte stream: whole replies out of pieces, "DDD-" ... "DDD " multi-line
// replies, bare LF accepted, over-long lines, endless multi-line replies and garbled lines
// refused. A pure function of the bytes.
#include "platform/WireText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelmor {

struct TFtpReply {
    int Code = 0;
    QStringList Lines;
    bool Preliminary() const { return Code >= 100 && Code < 200; }
    bool Positive() const { return Code >= 200 && Code < 400; }
    QString Text() const { return Lines.join(QLatin1Char('\n')); }
    // The size a 150 announces ("... for x (8192 bytes)."), the last one when the file's own
    // name looks like one; -1 when it announces none.
    qint64 AnnouncedSize() const;
};


class TFtpReplyParser {
public:
    static constexpr int kMaxLine = 8192;
    // A multi-line reply longer than this never ends as far as we are concerned.
    static constexpr int kMaxReply = 64 * 1024;
    // Appends the replies completed by bytes to out; false (with the reason) when the
    // stream is not FTP. After a failure the parser refuses everything until Reset.
    bool Feed(const QByteArray &bytes, QList<TFtpReply> &out, QString *error = nullptr);
    void Reset();

private:
    bool TakeLine(const QByteArray &line, QList<TFtpReply> &out, QString *error);
    QByteArray m_pending;
    TFtpReply m_multi;
    qsizetype m_multiBytes = 0;
    bool m_inMulti = false;
    bool m_failed = false;
};

} // namespace zelmor
