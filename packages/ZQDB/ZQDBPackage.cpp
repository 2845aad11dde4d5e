#include "ZQDBPackage.h"

#include "DirectDBAccess.h"
#include "MidTierDBAccess.h"

#include "Global.h"
#include "ZQConfiguration.h"

namespace Tarvo::MidTier {

std::expected<void, QString> ZQDBPackage::initialize(TGlobal &global)
{
    const TZQConfiguration &configuration = global.GetConfiguration();
    // Connect mode 1001 talks to the database itself; any other goes through the application
    // server.
    if (configuration.GetConnectMode() == TZQConfiguration::DirectConnectMode)
        global.SetDBAccess(std::make_shared<DirectDBAccess>(configuration));
    else
        global.SetDBAccess(std::make_shared<MidTierDBAccess>(configuration));
    return {};
}

} // namespace Tarvo::MidTier
