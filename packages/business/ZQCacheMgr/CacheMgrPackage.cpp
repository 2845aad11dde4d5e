#include "CacheMgrPackage.h"

namespace Tarvo::Business {

std::expected<void, QString> CacheMgrPackage::initialize(TGlobal &global)
{
    Q_UNUSED(global)
    return {};
}

} // namespace Tarvo::Business
