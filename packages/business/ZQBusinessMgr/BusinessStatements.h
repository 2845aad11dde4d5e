#pragma once

#include <QString>

// The statements of "ZQBusinessMgr.BPL" that no other part of the system sends.
namespace Tarvo::Business {

// FNumber, FName of the users (not groups) that may sign in and meet `condition` on S1, by number.
QString activeUsersQuery(const QString &condition);
// Conditions for activeUsersQuery: no password (`encodedEmpty` is the empty password encoded),
// and no department that exists.
QString emptyPasswordCondition(const QString &encodedEmpty);
QString noDepartmentCondition();

} // namespace Tarvo::Business
