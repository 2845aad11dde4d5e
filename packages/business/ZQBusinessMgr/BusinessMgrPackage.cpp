#include "BusinessMgrPackage.h"

#include "ufrmBill_SalesOrder.h"
#include "ufrmSYS_AccountOption.h"
#include "ufrmSYS_AutoWarning.h"

#include "FormManager.h"
#include "Global.h"

namespace Tarvo::Business {

std::expected<void, QString> BusinessMgrPackage::initialize(TGlobal &global)
{
    TZQFormManager &forms = global.formManager();
    forms.RegisterClass(QStringLiteral("TfrmSYS_AccountOption"), [](QWidget *owner) -> QWidget * {
        return new TfrmSYS_AccountOption(owner);
    });
    forms.RegisterClass(QStringLiteral("TfrmSYS_AutoWarning"), [](QWidget *owner) -> QWidget * {
        return new TfrmSYS_AutoWarning(owner);
    });
    forms.RegisterClass(QStringLiteral("TfrmBill_SalesOrder"), [](QWidget *owner) -> QWidget * {
        return new TfrmBill_SalesOrder(owner);
    });
    return {};
}

} // namespace Tarvo::Business
