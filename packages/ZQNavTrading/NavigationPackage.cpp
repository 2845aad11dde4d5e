#include "NavigationPackage.h"

#include "NavigationForm.h"

#include "FormManager.h"
#include "Global.h"

namespace Tarvo::Navigation {

std::expected<void, QString> NavigationPackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TZQNavigationFrom"),
                                       [](QWidget *owner) { return new TZQNavigationFrom(owner); });
    return {};
}

} // namespace Tarvo::Navigation
