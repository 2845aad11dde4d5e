#include "CatalogueServer.h"

#include "Global.h"
#include "ZQConfiguration.h"

namespace Tarvo::AccountMgr {

Database::ConnectionSettings catalogueServer()
{
    const QString text = Global().GetConfiguration().GetConStr();
    if (text.trimmed().isEmpty())
        return Database::ConnectionSettings::defaults();
    return Database::ConnectionSettings::fromSettingsString(text);
}

} // namespace Tarvo::AccountMgr
