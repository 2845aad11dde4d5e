#include "CacheMgrPackage.h"

std::expected<void, QString> CacheMgrPackage::initialize(TGlobal &global)
{
    Q_UNUSED(global)
    return {};
}
