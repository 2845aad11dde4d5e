#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace Tarvo::Channel {

class RequestHandler;

// Watches, from the network thread, the requests that run on the sessions' own threads, and
// stops those that must stop: a request past the statement time-out, one whose workstation has
// hung up (seen on its connection without reading it), and every one when the server's stop
// has run out of grace. A running request blocks its session's thread, so only another thread
// can do this; stopping is the handler's setCancelled(true).
class StatementWatch final : public QObject
{
    Q_OBJECT

public:
    enum class Reason { None, TimedOut, HungUp, Stopped, Cancelled };

    // One session as the watch sees it. The session's thread says when a request begins and
    // ends; the watch looks at it in between, under the entry's lock, so it never cancels a
    // request that has ended nor touches a connection that may be closing.
    class Entry
    {
    public:
        // On the session's thread, before running the request `requestId` with `handler` for
        // the workstation on `descriptor`.
        void begin(RequestHandler *handler, qintptr descriptor, quint64 requestId = 0);
        // On the session's thread, after the request: why it was stopped, if it was.
        Reason end();
        // Why the request running now is being stopped (None: it is not, or none runs).
        Reason stopping() const;
        int timeoutMs() const { return m_timeoutMs; }

    private:
        friend class StatementWatch;
        // Stops the request running now, if any, for `reason`; true when one was running.
        bool cancel(Reason reason);

        mutable QMutex m_mutex;
        std::function<void()> m_hungUp;      // network thread only
        RequestHandler *m_handler = nullptr; // while a request runs
        qintptr m_descriptor = -1;
        quint64 m_requestId = 0;
        QDeadlineTimer m_deadline;
        Reason m_reason = Reason::None;
        int m_timeoutMs = 0;
    };

    // `timeoutMs` 0: requests have no time-out (hang-ups and the stop are still watched).
    explicit StatementWatch(int timeoutMs, QObject *parent = nullptr);
    ~StatementWatch() override;

    // On the network thread. `hungUp` is called there when the workstation is seen to have
    // hung up while its request runs (after the request has been told to stop).
    std::shared_ptr<Entry> add(std::function<void()> hungUp);
    void remove(const std::shared_ptr<Entry> &entry);
    // Stops every running request (the stop has run out of grace).
    void stopAll();
    // Stops the request of `entry`, if one runs, and cuts its workstation's connection off at
    // once (the session's thread stays blocked until the request returns). True when a request
    // was running; otherwise the session's thread is free to close the connection itself.
    bool cutOff(const std::shared_ptr<Entry> &entry);
    // Stops the request of `entry` when it is `requestId` and runs now (the workstation has
    // cancelled it); true when it did.
    static bool cancelRequest(const std::shared_ptr<Entry> &entry, quint64 requestId);

    // How often running requests are looked at.
    static constexpr int IntervalMs = 50;

private:
    void check();

    int m_timeoutMs;
    QList<std::shared_ptr<Entry>> m_entries;
    QTimer m_timer;
};

} // namespace Tarvo::Channel
