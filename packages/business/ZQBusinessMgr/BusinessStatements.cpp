#include "BusinessStatements.h"

#include "SqlLiteral.h"

namespace Tarvo::Business {

QString activeUsersQuery(const QString &condition)
{
    return QStringLiteral("SELECT S1.FNumber, S1.FName FROM T_SYS_User S1 "
                          "WHERE S1.FUserID <> S1.FPrimarygroup AND S1.FDeleted = 0 "
                          "AND (%1) ORDER BY S1.FNumber")
        .arg(condition);
}

QString emptyPasswordCondition(const QString &encodedEmpty)
{
    return QStringLiteral("S1.FSID IS NULL OR S1.FSID = %1").arg(Sql::quoted(encodedEmpty));
}

QString noDepartmentCondition()
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM T_BI_Department D WHERE D.FItemID = S1.FDeptID)");
}

} // namespace Tarvo::Business
