#pragma once

#include "UserStatements.h"

#include <QList>
#include <QString>

#include <memory>

class IDBAccess;

namespace Tarvo::Console {

struct UserEntry
{
    int id = 0;
    QString number;
    QString name;
    int group = 0;
    QString groupName;
    bool deleted = false;
};

struct GroupEntry
{
    int id = 0;
    QString number;
    QString name;
};

// The users and groups of the account set's T_SYS_User through the data-access layer. A group
// is a row that is its own group (FUserID = FPrimarygroup); a user belongs to one group; a
// deleted user keeps its row with FDeleted = 1 and can no longer sign in.
//
// Every operation returns whether it succeeded and keeps a reason fit for the user in
// lastError(); nothing here shows a box.
class UserDirectory
{
public:
    static constexpr int AdministratorGroup = Sql::Users::AdministratorGroup;

    explicit UserDirectory(std::shared_ptr<IDBAccess> access);

    // Users and groups, each ordered by number.
    bool load(QList<UserEntry> *users, QList<GroupEntry> *groups);
    // Whether `userId` is a user, not deleted, of the administrators' group.
    bool isAdministrator(int userId, bool *administrator);
    // A new user with the next free id; the number must not be in use by a row that is not
    // deleted, the group must exist.
    bool addUser(const QString &number, const QString &name, int group, const QString &password);
    // Marks a user deleted, or restores one. The last administrator cannot be deleted, and a
    // user whose number has been given to another meanwhile cannot be restored.
    bool setDeleted(int userId, bool deleted);
    bool resetPassword(int userId, const QString &password);

    QString lastError() const { return m_lastError; }

private:
    bool fail(const QString &reason);
    IDBAccess *connected();
    // Runs `work`, turning the data-access layer's exceptions into a failure.
    template<typename Work> bool guarded(Work work);
    bool count(const QString &sql, int *result);
    bool execute(const QString &statement);
    bool passwordFits(const QString &password);

    std::shared_ptr<IDBAccess> m_access;
    QString m_lastError;
};

} // namespace Tarvo::Console
