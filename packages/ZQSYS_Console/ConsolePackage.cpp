#include "ConsolePackage.h"

#include "ufrmSYS_Console.h"

#include "FormManager.h"
#include "Global.h"

namespace Tarvo::Console {

std::expected<void, QString> ConsolePackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TfrmSYS_Console"),
                                       [](QWidget *owner) -> QWidget * {
                                           return new TfrmSYS_Console(owner);
                                       });
    return {};
}

} // namespace Tarvo::Console
