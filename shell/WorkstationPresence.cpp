#include "WorkstationPresence.h"

#include "ShellLog.h"

#include "DBAccess.h"
#include "ZQException.h"

namespace Tarvo::Shell {

namespace P = Sql::Presence;

WorkstationPresence::WorkstationPresence(AccessGetter access,
                                         P::Entry entry,
                                         Timing timing,
                                         QObject *parent)
    : QObject(parent)
    , m_access(std::move(access))
    , m_entry(std::move(entry))
    , m_timing(timing)
{
    m_timer.setInterval(m_timing.interval);
    connect(&m_timer, &QTimer::timeout, this, &WorkstationPresence::beat);
}

WorkstationPresence::~WorkstationPresence() = default;

void WorkstationPresence::enter()
{
    // A window closed before its first write (the write waits for the window to be up) stays
    // out of the list.
    if (m_left)
        return;
    m_entered = true;
    m_timer.start();
    const auto access = m_access();
    if (!access || !access->GetConnected())
        return;
    if (auto told = access->SetWorkstation(m_entry.computer); !told)
        qCWarning(lcShell).noquote()
            << "the application server was not told the computer:" << told.error();
    // The first write costs one batch where the table exists, as it will after the first
    // sign-in to the account set; only then is it looked for and made.
    if (access->ExecuteBatch(P::heartbeatBatch(m_entry)))
        return;
    try {
        if (access->GetValue(P::tableExistsQuery()).isNull()) {
            if (auto made = access->ExecuteBatch({P::createTable()}); !made)
                qCInfo(lcShell).noquote() << "presence table not made:" << made.error();
        }
    } catch (const ZQException &e) {
        qCWarning(lcShell).noquote() << "presence table not looked for:" << e.message();
    }
    write(P::heartbeatBatch(m_entry), "presence row not written:");
}

void WorkstationPresence::beat()
{
    const QDateTime now = serverNow();
    QString cutoff;
    if (now.isValid()) {
        const QDateTime lapsed = now.addMSecs(-m_timing.lapse.count());
        if (const auto access = m_access())
            cutoff = P::dateTimeLiteral(access->dateLiteral(lapsed.date()), lapsed.time());
    }
    write(P::heartbeatBatch(m_entry, cutoff), "presence heartbeat not written:");
}

void WorkstationPresence::leave()
{
    m_left = true;
    m_timer.stop();
    if (!m_entered)
        return;
    m_entered = false;
    write({P::leaveStatement(m_entry.session)}, "presence row not removed:");
}

bool WorkstationPresence::write(const QStringList &batch, const char *what)
{
    const auto access = m_access();
    if (!access || !access->GetConnected())
        return false;
    if (const auto written = access->ExecuteBatch(batch); !written) {
        qCWarning(lcShell).noquote() << what << written.error();
        return false;
    }
    return true;
}

QDateTime WorkstationPresence::serverNow()
{
    if (!m_serverTime.isValid()) {
        const auto access = m_access();
        if (!access || !access->GetConnected())
            return {};
        try {
            m_serverTime = access->GetDateTime();
            m_sinceServerTime.start();
        } catch (const ZQException &e) {
            qCWarning(lcShell).noquote()
                << "server clock not read for the presence:" << e.message();
            return {};
        }
    }
    return m_serverTime.addMSecs(m_sinceServerTime.elapsed());
}

} // namespace Tarvo::Shell
