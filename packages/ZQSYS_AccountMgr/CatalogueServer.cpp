#include "CatalogueServer.h"

#include "Global.h"
#include "ZQConfiguration.h"

namespace Tarvo::AccountMgr {

Database::ConnectionSettings catalogueServer()
{
    QString text = Global().GetConfiguration().GetConStr();
    if (text.trimmed().isEmpty())
        text = QStringLiteral("DataBase=master;PassWord=;Host=(local);User=sa");
    return Database::ConnectionSettings::fromSettingsString(text);
}

} // namespace Tarvo::AccountMgr
