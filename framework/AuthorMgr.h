#pragma once

#include "framework_global.h"

// Rights of the signed-in user on modules.
//
// Administrators (members of group 1) hold every right. Anyone else holds a right on a module
// when the account set's T_SYS_UserRight has a row for the user or the user's group whose FRight
// has the right's bits. Without a connection, or when the rights cannot be read, nothing is
// allowed.
class TARVO_FRAMEWORK_EXPORT TZQAuthorMgr
{
public:
    static constexpr int ViewRight = 8;

    bool Verify(int id, int right) const;
};
