#include "ConsolePackage.h"

#include "ufrmSYS_Console.h"

#include "FormManager.h"
#include "Global.h"

void ConsolePackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TfrmSYS_Console"),
                                       [](QWidget *owner) -> QWidget * {
                                           return new TfrmSYS_Console(owner);
                                       });
}
