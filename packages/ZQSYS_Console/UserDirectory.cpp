#include "UserDirectory.h"

#include "DBAccess.h"
#include "DataSet.h"
#include "SqlLiteral.h"
#include "PasswordEncoding.h"
#include "StringCodec.h"
#include "ZQException.h"

namespace Tarvo::Console {

namespace {

// Column sizes of T_SYS_User.
constexpr int kNumberLength = 50;
constexpr int kNameLength = 80;
constexpr int kPasswordLength = 255;

// FName is nvarchar: without the N prefix SQL Server would pass Chinese text through the
// database's code page.
QString nationalText(const QString &value)
{
    return QLatin1Char('N') + Sql::quoted(value);
}

} // namespace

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
    return access->ExecuteBatch({statement}) || fail(access->lastError());
}

bool UserDirectory::passwordFits(const QString &password)
{
    return StringCodec::encodedLength(password) <= kPasswordLength
           || fail(QStringLiteral("密码太长，请换一个短一些的密码。"));
}

bool UserDirectory::load(QList<UserEntry> *users, QList<GroupEntry> *groups)
{
    IDBAccess *access = connected();
    if (!access)
        return false;
    DataSet rows;
    const bool read = guarded([&] {
        access->OpenDataSet(rows,
                            QStringLiteral("SELECT S1.FUserID, S1.FNumber, S1.FName, S1.FPrimarygroup, "
                                           "S1.FDeleted, (SELECT S2.FName FROM T_SYS_User S2 "
                                           "WHERE S2.FUserID = S1.FPrimarygroup) AS FGroupName "
                                           "FROM T_SYS_User S1 ORDER BY S1.FNumber"));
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
    if (!count(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FUserID = %1 AND "
                              "FUserID <> FPrimarygroup AND FPrimarygroup = %2 AND FDeleted = 0")
                   .arg(userId)
                   .arg(AdministratorGroup),
               &found))
        return false;
    *administrator = found > 0;
    return true;
}

bool UserDirectory::addUser(const QString &number, const QString &name, int group,
                            const QString &password)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return fail(QStringLiteral("用户编号不能为空。"));
    if (trimmed.size() > kNumberLength)
        return fail(QStringLiteral("用户编号不能超过 %1 个字符。").arg(kNumberLength));
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("用户名称不能为空。"));
    if (name.size() > kNameLength)
        return fail(QStringLiteral("用户名称不能超过 %1 个字符。").arg(kNameLength));
    if (!passwordFits(password))
        return false;

    int found = 0;
    if (!count(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FUserID = %1 AND FPrimarygroup = %1")
                   .arg(group),
               &found))
        return false;
    if (found == 0)
        return fail(QStringLiteral("所选的用户组不存在。"));
    if (!count(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FDeleted = 0 AND FNumber = ")
                   + Sql::quoted(trimmed),
               &found))
        return false;
    if (found > 0)
        return fail(QStringLiteral("用户编号“%1”已被使用。").arg(trimmed));

    // The id is taken in the same statement that inserts the row; should another workstation
    // take it first, the primary key refuses the row instead of mixing two users.
    return execute(QStringLiteral("INSERT INTO T_SYS_User (FUserID, FNumber, FName, FDeptID, FSonID, "
                                  "FOwnBillOnly, FPrimarygroup, FDeleted, FSID) "
                                  "SELECT ISNULL(MAX(FUserID), 0) + 1, %1, %2, 0, 0, 0, %3, 0, %4 "
                                  "FROM T_SYS_User")
                       .arg(Sql::quoted(trimmed), nationalText(name.trimmed()),
                            QString::number(group), Sql::quoted(EncodeString(password))));
}

bool UserDirectory::setDeleted(int userId, bool deleted)
{
    DataSet row;
    IDBAccess *access = connected();
    if (!access)
        return false;
    if (!guarded([&] {
            access->OpenDataSet(row, QStringLiteral("SELECT FNumber, FPrimarygroup FROM T_SYS_User "
                                                    "WHERE FUserID = %1 AND FUserID <> FPrimarygroup")
                                         .arg(userId));
            return true;
        }))
        return false;
    if (row.isEmpty())
        return fail(QStringLiteral("找不到所选的用户。"));

    int found = 0;
    if (deleted && row.value(0, 1).toInt() == AdministratorGroup) {
        if (!count(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FPrimarygroup = %1 AND "
                                  "FUserID <> FPrimarygroup AND FDeleted = 0 AND FUserID <> %2")
                       .arg(AdministratorGroup)
                       .arg(userId),
                   &found))
            return false;
        if (found == 0)
            return fail(QStringLiteral("不能删除最后一个系统管理员，否则没有人能再维护这个账套。"));
    }
    if (!deleted) {
        const QString number = row.value(0, 0).toString();
        if (!count(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FDeleted = 0 AND "
                                  "FUserID <> %1 AND FNumber = ")
                           .arg(userId)
                       + Sql::quoted(number),
                   &found))
            return false;
        if (found > 0)
            return fail(QStringLiteral("用户编号“%1”已被其他用户使用，无法恢复。").arg(number));
    }
    return execute(QStringLiteral("UPDATE T_SYS_User SET FDeleted = %1 WHERE FUserID = %2")
                       .arg(deleted ? 1 : 0)
                       .arg(userId));
}

bool UserDirectory::resetPassword(int userId, const QString &password)
{
    if (!passwordFits(password))
        return false;
    return execute(QStringLiteral("UPDATE T_SYS_User SET FSID = %1 WHERE FUserID = %2 AND "
                                  "FUserID <> FPrimarygroup")
                       .arg(Sql::quoted(EncodeString(password)), QString::number(userId)));
}

} // namespace Tarvo::Console
