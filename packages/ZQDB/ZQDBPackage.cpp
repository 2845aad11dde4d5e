#include "ZQDBPackage.h"

#include "DirectDBAccess.h"

#include "Global.h"

std::expected<void, QString> ZQDBPackage::initialize(TGlobal &global)
{
    global.SetDBAccess(std::make_shared<DirectDBAccess>(global.GetConfiguration()));
    return {};
}
