#pragma once

#include "PresenceStatements.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class IDBAccess;

namespace Tarvo::Shell {

// The presence row of one signed-in main window in its account set (T_SYS_Presence): written by
// enter(), its heartbeat refreshed at every interval, deleted by leave(). Each heartbeat is one
// batch that also deletes the rows of workstations whose heartbeat has lapsed.
//
// Presence only informs administrators: a failed write is logged on tarvo.shell and never
// reaches the user, and nothing here blocks for more than the one batch it sends.
class WorkstationPresence final : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds interval{
            std::chrono::seconds(Sql::Presence::DefaultIntervalSeconds)};
        std::chrono::milliseconds lapse{std::chrono::seconds(Sql::Presence::DefaultLapseSeconds)};
    };
    // The data-access layer is fetched anew for every write.
    using AccessGetter = std::function<std::shared_ptr<IDBAccess>()>;

    WorkstationPresence(AccessGetter access,
                        Sql::Presence::Entry entry,
                        Timing timing,
                        QObject *parent = nullptr);
    // Stops the heartbeat and leaves the row as it is: a window that goes without leave() is
    // one that crashed, and its row lapses.
    ~WorkstationPresence() override;

    const Sql::Presence::Entry &entry() const { return m_entry; }
    bool isActive() const { return m_timer.isActive(); }

    // Writes the row (making the table first where the account set has none yet), tells an
    // application server the computer's name, and starts the heartbeat.
    void enter();
    // One heartbeat: refreshes the row and purges the lapsed ones.
    void beat();
    // Stops the heartbeat and deletes the row; enter() does nothing afterwards.
    void leave();

private:
    bool write(const QStringList &batch, const char *what);
    // The database server's clock now, from one reading and the time gone since; invalid while
    // it could not be read.
    QDateTime serverNow();

    AccessGetter m_access;
    Sql::Presence::Entry m_entry;
    Timing m_timing;
    QTimer m_timer;
    QDateTime m_serverTime;
    QElapsedTimer m_sinceServerTime;
    bool m_entered = false;
    bool m_left = false;
};

} // namespace Tarvo::Shell
