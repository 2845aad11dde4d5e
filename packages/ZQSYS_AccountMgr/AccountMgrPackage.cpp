#include "AccountMgrPackage.h"

#include "ufrmSYS_AccountMgr.h"
#include "ufrmSYS_AccountWizard.h"

#include "FormManager.h"
#include "Global.h"

namespace Tarvo::AccountMgr {

std::expected<void, QString> AccountMgrPackage::initialize(TGlobal &global)
{
    TZQFormManager &forms = global.formManager();
    forms.RegisterClass(QStringLiteral("TfrmSYS_AccountWizard"), [](QWidget *owner) -> QWidget * {
        return new TfrmSYS_AccountWizard(owner);
    });
    forms.RegisterClass(QStringLiteral("TfrmSYS_AccountMgr"),
                        [](QWidget *owner) -> QWidget * { return new TfrmSYS_AccountMgr(owner); });
    return {};
}

} // namespace Tarvo::AccountMgr
