#include "ShellForms.h"

#include "FormManager.h"
#include "uMain.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_ROBaseLogin.h"

namespace Tarvo::Startup {

void registerShellForms(TZQFormManager &forms)
{
    forms.RegisterClass(QStringLiteral("TfrmSYS_BaseLogin"),
                        [](QWidget *owner) { return new TfrmSYS_BaseLogin(owner); });
    forms.RegisterClass(QStringLiteral("TfrmSYS_ROBaseLogin"),
                        [](QWidget *owner) { return new TfrmSYS_ROBaseLogin(owner); });
    forms.RegisterClass(QStringLiteral("TfrmMain"), [](QWidget *owner) {
        auto window = new TfrmMain(owner);
        window->setAttribute(Qt::WA_DeleteOnClose); // closing the frame frees it
        window->setWindowState(Qt::WindowMaximized);
        return window;
    });
}

} // namespace Tarvo::Startup
