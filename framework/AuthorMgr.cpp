#include "AuthorMgr.h"

#include "DBAccess.h"
#include "FrameworkLog.h"
#include "Global.h"
#include "RightsStatements.h"
#include "ZQException.h"

using Tarvo::lcRights;
using Tarvo::ZQException;

bool TZQAuthorMgr::Verify(int id, int right) const
{
    const TZQUser &user = Global().GetUser();
    if (user.IsAdmin)
        return true;
    const auto access = Global().GetDBAccess();
    if (!access || !access->GetConnected())
        return false;
    try {
        const QVariant count = access->GetValue(
            Tarvo::Sql::userRightQuery(user.UserID, user.PrimaryGroup, id, right));
        return count.toInt() > 0;
    } catch (const ZQException &error) {
        qCWarning(lcRights) << "rights unreadable:" << error.message();
        return false;
    }
}
