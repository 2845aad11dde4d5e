#pragma once

#include "Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

class IDBAccess;

namespace Tarvo::Console {

// One user signed in to the account set now.
struct OnlineUser
{
    QString user; // number and name, or the name alone where the number is not known
    QString computer;
    QString accountSet;
    QString mode; // 直连 or 应用服务器
    QDateTime signedInAt;
    QDateTime lastHeartbeat; // in middle tier the session's last request
};

// Who is signed in to the account set of the data-access layer now. In direct mode the
// account set's presence table, without the rows whose heartbeat has lapsed; in middle tier the
// application server's live sessions of the account set, which the server gives to
// administrators only. Nothing here shows a box: a failure comes back with its reason.
class OnlineUsers
{
public:
    explicit OnlineUsers(std::shared_ptr<IDBAccess> access, bool direct, QString accountSetName);

    // How long a workstation's row counts without a heartbeat.
    void setLapse(std::chrono::milliseconds lapse) { m_lapse = lapse; }

    Tarvo::Result<QList<OnlineUser>> read();

private:
    Tarvo::Result<QList<OnlineUser>> fromPresenceTable(IDBAccess &access);
    Tarvo::Result<QList<OnlineUser>> fromServer(IDBAccess &access);

    std::shared_ptr<IDBAccess> m_access;
    bool m_direct;
    QString m_accountSetName;
    std::chrono::milliseconds m_lapse;
};

} // namespace Tarvo::Console
