#include "ZQDBPackage.h"

#include "DirectDBAccess.h"

#include "Global.h"

void ZQDBPackage::initialize(TGlobal &global)
{
    global.SetDBAccess(std::make_shared<DirectDBAccess>(global.GetConfiguration()));
}
