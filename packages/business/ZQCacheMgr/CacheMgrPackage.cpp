#include "CacheMgrPackage.h"

void CacheMgrPackage::initialize(TGlobal &global)
{
    Q_UNUSED(global)
}
