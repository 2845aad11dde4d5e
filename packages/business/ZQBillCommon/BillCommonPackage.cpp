#include "BillCommonPackage.h"

#include "uZQUserPassFrom.h"

#include "FormManager.h"
#include "Global.h"

namespace Tarvo::Business {

std::expected<void, QString> BillCommonPackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TZQUserPassFrom"),
                                       [](QWidget *owner) -> QWidget * {
                                           return new TZQUserPassFrom(owner);
                                       });
    return {};
}

} // namespace Tarvo::Business
