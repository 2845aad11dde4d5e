#include "OnlineUsers.h"

#include "DBAccess.h"
#include "PresenceStatements.h"
#include "ZQException.h"

namespace Tarvo::Console {

namespace P = Sql::Presence;

namespace {

// The embedded engine hands date-times back as the ISO text it stores them in.
QDateTime dateTimeOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        if (const QDateTime parsed = QDateTime::fromString(text, format); parsed.isValid())
            return parsed;
    }
    return value.toDateTime();
}

} // namespace

OnlineUsers::OnlineUsers(std::shared_ptr<IDBAccess> access, bool direct, QString accountSetName)
    : m_access(std::move(access))
    , m_direct(direct)
    // The login keeps the list's text, "number|name": the name is the part after the bar.
    , m_accountSetName(accountSetName.contains(QLatin1Char('|'))
                           ? accountSetName.section(QLatin1Char('|'), 1)
                           : accountSetName)
    , m_lapse(std::chrono::seconds(P::DefaultLapseSeconds))
{}

Tarvo::Result<QList<OnlineUser>> OnlineUsers::read()
{
    if (!m_access || !m_access->GetConnected())
        return Tarvo::failure(QStringLiteral("数据库未连接。"));
    return m_direct ? fromPresenceTable(*m_access) : fromServer(*m_access);
}

Tarvo::Result<QList<OnlineUser>> OnlineUsers::fromPresenceTable(IDBAccess &access)
{
    DataSet rows;
    try {
        // Lapsed by the database server's clock, which stamped the heartbeats.
        const QDateTime cutoff = access.GetDateTime().addMSecs(-m_lapse.count());
        const QString literal
            = P::dateTimeLiteral(access.dateLiteral(cutoff.date()), cutoff.time());
        try {
            access.OpenDataSet(rows, P::listQuery(literal));
        } catch (const ZQException &) {
            // An account set nobody has signed in to since presence was introduced.
            if (access.GetValue(P::tableExistsQuery()).isNull())
                return QList<OnlineUser>();
            throw;
        }
    } catch (const ZQException &e) {
        return Tarvo::failure(e.message());
    }
    QList<OnlineUser> users;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const auto &row = rows.row(i);
        users.append({row.value(1).toString(),
                      row.value(2).toString(),
                      m_accountSetName,
                      row.value(3).toString(),
                      dateTimeOf(row.value(4)),
                      dateTimeOf(row.value(5))});
    }
    return users;
}

Tarvo::Result<QList<OnlineUser>> OnlineUsers::fromServer(IDBAccess &access)
{
    const Tarvo::Result<DataSet> sessions = access.ListSessions();
    if (!sessions)
        return Tarvo::failure(sessions.error());
    const QStringList &columns = sessions->columns();
    const auto column = [&columns](const char *name) {
        return int(columns.indexOf(QLatin1String(name)));
    };
    const int number = column("UserNumber");
    const int name = column("UserName");
    const int computer = column("Computer");
    const int accountSet = column("AccountSet");
    const int signedOn = column("SignedOnAt");
    const int lastRequest = column("LastRequestAt");
    QList<OnlineUser> users;
    for (int i = 0; i < sessions->rowCount(); ++i) {
        const auto &row = sessions->row(i);
        const QString userNumber = row.value(number).toString();
        if (userNumber.isEmpty())
            continue; // signed on, but no user has signed in on it yet
        OnlineUser user;
        user.user = QStringLiteral("%1 %2").arg(userNumber, row.value(name).toString()).trimmed();
        user.computer = row.value(computer).toString();
        user.accountSet = row.value(accountSet).toString();
        if (user.accountSet.isEmpty())
            user.accountSet = m_accountSetName;
        user.mode = P::middleTierMode();
        user.signedInAt = dateTimeOf(row.value(signedOn));
        user.lastHeartbeat = dateTimeOf(row.value(lastRequest));
        users.append(user);
    }
    return users;
}

} // namespace Tarvo::Console
