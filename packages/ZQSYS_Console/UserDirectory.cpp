#include "UserDirectory.h"

#include "DBAccess.h"
#include "DataSet.h"
#include "PasswordEncoding.h"
#include "StringCodec.h"
#include "UserStatements.h"
#include "ZQException.h"

namespace Tarvo::Console {

UserDirectory::UserDirectory(std::shared_ptr<IDBAccess> access)
    : m_access(std::move(access))
{}

bool UserDirectory::fail(const QString &reason)
{
    m_lastError = reason;
    return false;
}

IDBAccess *UserDirectory::connected()
{
    if (!m_access || !m_access->GetConnected()) {
        fail(QStringLiteral("数据库未连接。"));
        return nullptr;
    }
    return m_access.get();
}

template<typename Work> bool UserDirectory::guarded(Work work)
{
    try {
        return work();
    } catch (const ZQException &error) {
        return fail(error.message());
    }
}

bool UserDirectory::count(const QString &sql, int *result)
{
    IDBAccess *access = connected();
    return access && guarded([&] {
        *result = access->GetValue(sql).toInt();
        return true;
    });
}

bool UserDirectory::execute(const QString &statement)
{
    IDBAccess *access = connected();
    if (!access)
        return false;
    const auto executed = access->ExecuteBatch({statement});
    return executed || fail(executed.error());
}

bool UserDirectory::passwordFits(const QString &password)
{
    return StringCodec::encodedLength(password) <= Sql::Users::PasswordWidth
           || fail(QStringLiteral("密码太长，请换一个短一些的密码。"));
}

bool UserDirectory::load(QList<UserEntry> *users, QList<GroupEntry> *groups)
{
    IDBAccess *access = connected();
    if (!access)
        return false;
    DataSet rows;
    const bool read = guarded([&] {
        access->OpenDataSet(rows, Sql::Users::directoryQuery());
        return true;
    });
    if (!read)
        return false;
    users->clear();
    groups->clear();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const int id = rows.value(row, 0).toInt();
        const int group = rows.value(row, 3).toInt();
        if (id == group) {
            groups->append({id, rows.value(row, 1).toString(), rows.value(row, 2).toString()});
        } else {
            users->append({id, rows.value(row, 1).toString(), rows.value(row, 2).toString(), group,
                           rows.value(row, 5).toString(), rows.value(row, 4).toInt() != 0});
        }
    }
    return true;
}

bool UserDirectory::isAdministrator(int userId, bool *administrator)
{
    int found = 0;
    if (!count(Sql::Users::administratorCountQuery(userId), &found))
        return false;
    *administrator = found > 0;
    return true;
}

bool UserDirectory::addUser(const QString &number, const QString &name, int group,
                            const QString &password)
{
    const QString trimmed = number.trimmed();
    const QString encoded = EncodeString(password);
    QString problem = Sql::Users::newUserProblem(trimmed, name.trimmed(), encoded);
    if (problem.isEmpty() && name.trimmed().isEmpty())
        problem = QStringLiteral("用户名称不能为空。"); // the console names every user
    if (!problem.isEmpty())
        return fail(problem);

    int found = 0;
    if (!count(Sql::Users::groupCountQuery(group), &found))
        return false;
    if (found == 0)
        return fail(QStringLiteral("所选的用户组不存在。"));
    if (!count(Sql::Users::activeNumberCountQuery(trimmed), &found))
        return false;
    if (found > 0)
        return fail(QStringLiteral("用户编号“%1”已被使用。").arg(trimmed));
    return execute(Sql::Users::insertNextStatement(trimmed, name.trimmed(), group, encoded));
}

bool UserDirectory::setDeleted(int userId, bool deleted)
{
    DataSet row;
    IDBAccess *access = connected();
    if (!access)
        return false;
    if (!guarded([&] {
            access->OpenDataSet(row, Sql::Users::userQuery(userId));
            return true;
        }))
        return false;
    if (row.isEmpty())
        return fail(QStringLiteral("找不到所选的用户。"));

    int found = 0;
    if (deleted && row.value(0, 1).toInt() == AdministratorGroup) {
        if (!count(Sql::Users::otherAdministratorCountQuery(userId), &found))
            return false;
        if (found == 0)
            return fail(QStringLiteral("不能删除最后一个系统管理员，否则没有人能再维护这个账套。"));
    }
    if (!deleted) {
        const QString number = row.value(0, 0).toString();
        if (!count(Sql::Users::activeNumberCountQuery(number, userId), &found))
            return false;
        if (found > 0)
            return fail(QStringLiteral("用户编号“%1”已被其他用户使用，无法恢复。").arg(number));
    }
    return execute(Sql::Users::setDeletedStatement(userId, deleted));
}

bool UserDirectory::resetPassword(int userId, const QString &password)
{
    if (!passwordFits(password))
        return false;
    return execute(Sql::Users::updatePasswordStatement(userId, EncodeString(password)));
}

} // namespace Tarvo::Console
