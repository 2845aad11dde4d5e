#include "UserStatements.h"

#include "SqlLiteral.h"

namespace Tarvo::Sql::Users {

namespace {
const QString kColumns = QStringLiteral(
    "INSERT INTO T_SYS_User (FUserID, FNumber, FName, FDeptID, FSonID, FOwnBillOnly, FPrimarygroup, "
    "FDeleted, FSID) ");
}

QString newUserProblem(const QString &number, const QString &name, const QString &encodedPassword)
{
    if (number.isEmpty())
        return QStringLiteral("用户编号不能为空。");
    if (number.size() > NumberWidth)
        return QStringLiteral("用户编号不能超过 %1 个字符。").arg(NumberWidth);
    if (name.size() > NameWidth)
        return QStringLiteral("用户名称不能超过 %1 个字符。").arg(NameWidth);
    if (encodedPassword.size() > PasswordWidth)
        return QStringLiteral("密码太长，请换一个短一些的密码。");
    return {};
}

QString insertStatement(int userId, const QString &number, const QString &name, int primaryGroup,
                        const QString &encodedPassword)
{
    return kColumns
           + QStringLiteral("VALUES (%1, %2, %3, 0, 0, 0, %4, 0, %5)")
                 .arg(QString::number(userId), quoted(number), nationalQuoted(name),
                      QString::number(primaryGroup), quoted(encodedPassword));
}

QString insertNextStatement(const QString &number, const QString &name, int group,
                            const QString &encodedPassword)
{
    return kColumns
           + QStringLiteral("SELECT ISNULL(MAX(FUserID), 0) + 1, %1, %2, 0, 0, 0, %3, 0, %4 FROM T_SYS_User")
                 .arg(quoted(number), nationalQuoted(name), QString::number(group), quoted(encodedPassword));
}

QString groupCountQuery(int groupId)
{
    return QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FUserID = %1 AND FPrimarygroup = %1").arg(groupId);
}

QString activeNumberCountQuery(const QString &number, int exceptUserId)
{
    return QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FDeleted = 0 AND FUserID <> %1 AND FNumber = ")
               .arg(exceptUserId)
           + quoted(number);
}

QString administratorCountQuery(int userId)
{
    return QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FUserID = %1 AND "
                          "FUserID <> FPrimarygroup AND FPrimarygroup = %2 AND FDeleted = 0")
        .arg(userId)
        .arg(AdministratorGroup);
}

QString otherAdministratorCountQuery(int exceptUserId)
{
    return QStringLiteral("SELECT COUNT(*) FROM T_SYS_User WHERE FPrimarygroup = %1 AND "
                          "FUserID <> FPrimarygroup AND FDeleted = 0 AND FUserID <> %2")
        .arg(AdministratorGroup)
        .arg(exceptUserId);
}

QString directoryQuery()
{
    return QStringLiteral("SELECT S1.FUserID, S1.FNumber, S1.FName, S1.FPrimarygroup, S1.FDeleted, "
                          "(SELECT S2.FName FROM T_SYS_User S2 WHERE S2.FUserID = S1.FPrimarygroup) "
                          "AS FGroupName FROM T_SYS_User S1 ORDER BY S1.FNumber");
}

QString userQuery(int userId)
{
    return QStringLiteral("SELECT FNumber, FPrimarygroup FROM T_SYS_User "
                          "WHERE FUserID = %1 AND FUserID <> FPrimarygroup")
        .arg(userId);
}

QString storedPasswordQuery(int userId)
{
    return QStringLiteral("SELECT ISNULL(FSID, '') FROM T_SYS_User WHERE FUserID = %1 "
                          "AND FUserID <> FPrimarygroup AND FDeleted = 0")
        .arg(userId);
}

QString updatePasswordStatement(int userId, const QString &encodedPassword)
{
    return QStringLiteral("UPDATE T_SYS_User SET FSID = %1 WHERE FUserID = %2 AND FUserID <> FPrimarygroup")
        .arg(quoted(encodedPassword), QString::number(userId));
}

QString storedPasswordsQuery()
{
    return QStringLiteral("SELECT FUserID, ISNULL(FSID, '') AS FSID FROM T_SYS_User");
}

QString reencodePasswordStatement(int userId, const QString &storedCode, const QString &newCode)
{
    return QStringLiteral("UPDATE T_SYS_User SET FSID = %1 WHERE FUserID = %2 AND FSID = %3")
        .arg(quoted(newCode), QString::number(userId), quoted(storedCode));
}

QString setDeletedStatement(int userId, bool deleted)
{
    return QStringLiteral("UPDATE T_SYS_User SET FDeleted = %1 WHERE FUserID = %2").arg(deleted ? 1 : 0).arg(userId);
}

} // namespace Tarvo::Sql::Users
