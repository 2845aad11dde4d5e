#include "NavigationPackage.h"

#include "NavigationForm.h"

#include "FormManager.h"
#include "Global.h"

std::expected<void, QString> NavigationPackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TZQNavigationFrom"),
                                       [](QWidget *owner) { return new TZQNavigationFrom(owner); });
    return {};
}
