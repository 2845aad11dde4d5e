#include "BusinessMgrPackage.h"

#include "BusinessModules.h"
#include "ufrmBill_SalesOrder.h"
#include "ufrmSYS_AccountOption.h"
#include "ufrmSYS_AutoWarning.h"

#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"

using namespace Tarvo::Business;

void BusinessMgrPackage::initialize(TGlobal &global)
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

    const struct
    {
        int id;
        const char *className;
        QString caption;
    } modules[] = {
        {AccountOptionModule, "TfrmSYS_AccountOption", QStringLiteral("账套选项")},
        {AutoWarningModule, "TfrmSYS_AutoWarning", QStringLiteral("自动预警")},
        {SalesOrderBill, "TfrmBill_SalesOrder", QStringLiteral("销售订单")},
    };
    TZQModuleManager &catalogue = global.moduleManager();
    for (const auto &module : modules) {
        // An entry the catalogue file made stays as it is: the site may have changed its caption,
        // and the caller that loads this package may still hold that entry.
        if (catalogue.GetValue(module.id))
            continue;
        catalogue.RegisterModule(module.id, packageFileName(),
                                 {{QStringLiteral("BL"), QLatin1String(module.className)},
                                  {QStringLiteral("Caption"), module.caption}});
    }
}
