#include "BusinessPackage.h"

#include "Global.h"

void BusinessPackage::initialize(TGlobal &global)
{
    Q_UNUSED(global)
}
