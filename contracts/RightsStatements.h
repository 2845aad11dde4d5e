#pragma once

#include <QString>

namespace Tarvo::Sql {

// Rights of users and groups on modules: T_SYS_UserRight (FUserID, FModuleID, FRight), FRight a
// bit mask (8 = view). A right is held when the user's row or the user's group row has its bits.
inline QString userRightQuery(int userId, int groupId, int moduleId, int right)
{
    return QStringLiteral("SELECT COUNT(*) FROM T_SYS_UserRight WHERE FModuleID = %1 "
                          "AND FUserID IN (%2, %3) AND (FRight & %4) = %4")
        .arg(moduleId)
        .arg(userId)
        .arg(groupId)
        .arg(right);
}

} // namespace Tarvo::Sql
