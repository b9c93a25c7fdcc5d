#pragma once
// The reply matcher (data-packet matcher): waits for one reply on the line.
//
// TReplyMatcher is the pure part: it is armed with the settings of one use, fed the bytes
// that arrive, and says when the reply is complete. It knows no port and no clock; time-outs
// are counted by TReplyWatch below, which binds a matcher to a TComPort.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace zelmor {

class TComPort;

struct TReplySettings {
    QByteArray StartString;   // seen first; empty: any data starts the reply
    QByteArray EndString;     // ends the reply; empty: the reply ends with the first data seen
    bool IgnoreCase = true;   // when matching the start and end strings
    bool IncludeStrings = false; // deliver the start and end strings with the reply
    long TimeoutTicks = 0;    // ticks of 55 ms from arming; 0: no time-out
};

class TReplyMatcher {
public:
    // The collected text is bounded; beyond it the oldest collected bytes are dropped.
    static constexpr int MaxReply = 1 << 20;

    // Arms the matcher for one reply; whatever was collected before is forgotten.
    void Arm(const TReplySettings &settings);
    void Disable();
    bool Enabled() const { return m_enabled; }
    const TReplySettings &Settings() const { return m_settings; }

    // Feeds received bytes. Returns how many of them were used: all of them, unless the
    // reply completed inside them; then the matcher has disabled itself, Reply() holds the
    // text and the bytes after the end string are the caller's to keep.
    qsizetype Feed(const char *data, qsizetype size);
    qsizetype Feed(const QByteArray &data) { return Feed(data.constData(), data.size()); }
    bool Complete() const { return m_complete; }
    QByteArray Reply() const { return m_reply; }

private:
    bool Matches(const QByteArray &text, qsizetype at, const QByteArray &pattern) const;

    TReplySettings m_settings;
    bool m_enabled = false;
    bool m_started = false;
    bool m_complete = false;
    QByteArray m_seen;  // before the start: the tail that may still begin the start string
    QByteArray m_reply; // after the start: the text so far, start string included
};

// Binds a reply matcher to a port: feeds it the port's input, counts the time-out and
// reports the reply or the time-out once. A reply is collected from what arrives after the
// arming: what came before (the rest of an earlier answer, an echo, a repeated greeting) is
// dropped. Bytes after a reply stay in the port's input for the next reader. Not re-armed
// by itself.
class TReplyWatch : public QObject {
    Q_OBJECT
public:
    explicit TReplyWatch(TComPort *port, QObject *parent = nullptr);

    std::function<void(const QByteArray &reply)> OnReply;
    std::function<void()> OnTimeout;

    // Arms for one reply and drops what is waiting in the port's input. With keepWaiting
    // the waiting data is looked at instead (a reply the far end may send before the matcher
    // can be armed); either way not before this call returns, so a handler may send first.
    void Arm(const TReplySettings &settings, bool keepWaiting = false);
    // The next line of the same reply (from a reply handler): armed again with the given
    // settings, on the input still waiting, within the time left of the first arming.
    void Continue(const TReplySettings &settings);
    void Disable();
    bool Enabled() const { return m_matcher.Enabled(); }

private:
    void Consume();
    void Expired();

    TComPort *m_port;
    TReplyMatcher m_matcher;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
};

} // namespace zelmor
