#pragma once

#include <QString>

// Users and groups of an account set: rows of T_SYS_User. A group is its own group
// (FUserID = FPrimarygroup); users point at their group. The administration tool, the
// account-set wizard and the administrator console all add and change users with these.
namespace Tarvo::Sql::Users {

// Column widths of T_SYS_User.
constexpr int NumberWidth = 50;    // FNumber varchar(50)
constexpr int NameWidth = 80;      // FName nvarchar(80)
constexpr int PasswordWidth = 255; // FSID varchar(255), the encoded password

constexpr int AdministratorGroup = 1;
constexpr int UserGroup = 2;

// Why a new user with these fields cannot be stored (the number already trimmed, the password
// already encoded); empty when it can.
QString newUserProblem(const QString &number, const QString &name, const QString &encodedPassword);

// A user or a group row with a given id (a new account set's first rows).
QString insertStatement(int userId, const QString &number, const QString &name, int primaryGroup,
                        const QString &encodedPassword);
// A user in `group`, taking the next free id in the same statement: should another workstation
// take that id first, the primary key refuses the row instead of mixing two users.
QString insertNextStatement(const QString &number, const QString &name, int group,
                            const QString &encodedPassword);

// 1 when `groupId` is a group, else 0.
QString groupCountQuery(int groupId);
// How many users that may sign in use `number`, not counting `exceptUserId`.
QString activeNumberCountQuery(const QString &number, int exceptUserId = 0);
// 1 when `userId` is an administrator that may sign in, else 0.
QString administratorCountQuery(int userId);
// How many administrators that may sign in there are besides `exceptUserId`.
QString otherAdministratorCountQuery(int exceptUserId);
// Every user and group with its group's name: FUserID, FNumber, FName, FPrimarygroup, FDeleted,
// FGroupName, by number.
QString directoryQuery();
// FNumber, FPrimarygroup of the user `userId` (never a group).
QString userQuery(int userId);
// The stored password of a user that may sign in; no row when there is no such user.
QString storedPasswordQuery(int userId);

// A user's (never a group's) encoded password.
QString updatePasswordStatement(int userId, const QString &encodedPassword);
// FUserID and FSID (empty for none) of every row, users and groups.
QString storedPasswordsQuery();
// The row's password `storedCode` in another encoded form, `newCode`; changes nothing when the
// row no longer holds `storedCode` (its user has just changed it).
QString reencodePasswordStatement(int userId, const QString &storedCode, const QString &newCode);
QString setDeletedStatement(int userId, bool deleted);

} // namespace Tarvo::Sql::Users
