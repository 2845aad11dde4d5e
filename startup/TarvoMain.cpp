#include "ErrorHandlingApplication.h"
#include "RegisteredStartupWindows.h"
#include "ShellForms.h"
#include "StartupSequence.h"

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));

    RegisteredStartupWindows windows(registerShellForms);
    return StartupSequence(windows).exec(app);
}
