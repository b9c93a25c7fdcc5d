/*
 * Scans received bytes one at a time: before the start string a short sliding tail is kept and its
 * end compared with the start string, after it every byte goes into the reply and the reply's end
 * is compared with the end string. TReplyWatch drives a matcher from the port's DataArrived signal
 * and from a queued call made at each arming, feeding it the whole input buffer and consuming only
 * the bytes Feed reports as used, so data after a reply stays in the port. Completion and time-out
 * each disable the matcher, so each arming reports OnReply or OnTimeout at most once.
 */
#include "ReplyMatcher.h"

#include "ComPort.h"
#include "platform/Messages.h"

#include <QtGlobal>

namespace zelmor {

namespace {

// ASCII letters only; every other byte is compared as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

} // namespace

void TReplyMatcher::Arm(const TReplySettings &settings)
{
    m_settings = settings;
    m_enabled = true;
    m_started = false;
    m_complete = false;
    m_seen.clear();
    m_reply.clear();
}

void TReplyMatcher::Disable() { m_enabled = false; }

bool TReplyMatcher::Matches(const QByteArray &text, qsizetype at, const QByteArray &pattern) const
{
    // The pattern must fit entirely inside text from at; at is negative while fewer bytes than the
    // start string have been seen (one byte seen, start "\r\n": at = -1).
    if (at < 0 || at + pattern.size() > text.size())
        return false;
    for (qsizetype k = 0; k < pattern.size(); ++k) {
        const char a = text[at + k], b = pattern[k];
        if (a != b && !(m_settings.IgnoreCase && Lower(a) == Lower(b)))
            return false;
    }
    return true;
}

qsizetype TReplyMatcher::Feed(const char *data, qsizetype size)
{
    if (!m_enabled)
        return 0;
    const QByteArray &start = m_settings.StartString;
    const QByteArray &end = m_settings.EndString;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (!m_started) {
            // With no start string the first byte both starts the reply and falls through to be
            // collected as its first byte.
            if (start.isEmpty()) {
                m_started = true;
            } else {
                m_seen += c;
                if (Matches(m_seen, m_seen.size() - start.size(), start)) {
                    m_started = true;
                    // The reply begins with the start string as the line sent it, not in the
                    // pattern's case.
                    m_reply = m_seen.right(start.size()); // as received
                    m_seen.clear();
                } else if (m_seen.size() >= start.size()) {
                    // Keeps the last start.size()-1 bytes, the longest tail that can still grow
                    // into the start: start "\r\n", seen "x\r" gives "\r".
                    m_seen.remove(0, m_seen.size() - start.size() + 1);
                }
                continue;
            }
        }
        m_reply += c;
        const qsizetype startLen = start.size();
        // The end string must lie wholly after the start string, so the two never overlap: with
        // both "\r\n" the reply needs at least four bytes. With no end string the first byte after
        // the start completes it.
        const bool done = end.isEmpty() ||
            (m_reply.size() >= startLen + end.size() && Matches(m_reply, m_reply.size() - end.size(), end));
        if (done) {
            if (!m_settings.IncludeStrings)
                m_reply = m_reply.mid(startLen, m_reply.size() - startLen - end.size());
            m_complete = true;
            m_enabled = false;
            // The completing byte counts as used; everything after it is left to the caller.
            return i + 1;
        }
        // Drops the oldest bytes after the start string, so the start string stays at the front
        // and the size returns to MaxReply.
        if (m_reply.size() > MaxReply)
            m_reply.remove(startLen, m_reply.size() - MaxReply);
    }
    return size;
}

TReplyWatch::TReplyWatch(TComPort *port, QObject *parent) : QObject(parent), m_port(port)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TReplyWatch::Expired);
    connect(m_port, &TComPort::DataArrived, this, &TReplyWatch::Consume);
}

void TReplyWatch::Arm(const TReplySettings &settings, bool keepWaiting)
{
    // Input that arrived before arming is dropped.
    if (!keepWaiting)
        m_port->FlushInBuffer();
    m_matcher.Arm(settings);
    m_timer.stop();
    // Forever when there is no time-out; Continue reads this to know whether any time is left.
    m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    if (settings.TimeoutTicks > 0) {
        m_timer.start(TicksToMs(settings.TimeoutTicks));
        m_deadline = QDeadlineTimer(TicksToMs(settings.TimeoutTicks));
    }
    // Queued, so the caller can send its command before any input is examined, and input already
    // waiting is looked at even if DataArrived does not fire again.
    QMetaObject::invokeMethod(this, &TReplyWatch::Consume, Qt::QueuedConnection);
}

void TReplyWatch::Continue(const TReplySettings &settings)
{
    m_matcher.Arm(settings);
    m_timer.stop();
    if (!m_deadline.isForever())
        m_timer.start(int(qMax<qint64>(0, m_deadline.remainingTime())));
    QMetaObject::invokeMethod(this, &TReplyWatch::Consume, Qt::QueuedConnection);
}

void TReplyWatch::Disable()
{
    m_matcher.Disable();
    m_timer.stop();
}

void TReplyWatch::Consume()
{
    if (!m_matcher.Enabled() || m_port->InBuffCount() == 0)
        return;
    const qsizetype used = m_matcher.Feed(m_port->InBuffer());
    // Only the bytes used are removed; bytes after a completed reply stay in the port's input.
    m_port->Consume(used);
    if (m_matcher.Complete()) {
        m_timer.stop();
        if (OnReply)
            OnReply(m_matcher.Reply());
    }
}

void TReplyWatch::Expired()
{
    // A timer that fires after completion or Disable finds the matcher disabled and reports
    // nothing.
    if (!m_matcher.Enabled())
        return;
    m_matcher.Disable();
    if (OnTimeout)
        OnTimeout();
}

} // namespace zelmor
