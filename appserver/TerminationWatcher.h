#pragma once

#include "appserver_global.h"

#include <QObject>

class QSocketNotifier;

namespace Tarvo::AppServer {

// Turns SIGTERM and SIGINT into a signal on the event loop (a self-pipe: the handler only
// writes the signal's number to a pipe, which a QSocketNotifier reads), so that the server can
// stop cleanly. One per process.
class TARVO_APPSERVER_EXPORT TerminationWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    // Restores the default handlers.
    ~TerminationWatcher() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Tarvo::AppServer
