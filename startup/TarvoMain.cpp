#include "ErrorHandlingApplication.h"
#include "RegisteredStartupWindows.h"
#include "ShellForms.h"
#include "StartupSequence.h"

using Tarvo::ErrorHandlingApplication;
using Tarvo::Startup::RegisteredStartupWindows;
using Tarvo::Startup::registerShellForms;
using Tarvo::Startup::StartupSequence;

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));

    RegisteredStartupWindows windows(registerShellForms);
    return StartupSequence(windows).exec(app);
}
