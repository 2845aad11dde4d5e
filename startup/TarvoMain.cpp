#include "ErrorHandlingApplication.h"
#include "RegisteredStartupWindows.h"
#include "ShellForms.h"
#include "StartupSequence.h"
#include "ZQException.h"

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvo"));

    RegisteredStartupWindows windows(registerShellForms);
    try {
        return StartupSequence(windows).run(app);
    } catch (const ZQException &error) {
        ErrorHandlingApplication::reportError(error.message());
    } catch (const std::exception &error) {
        ErrorHandlingApplication::reportError(QString::fromLocal8Bit(error.what()));
    }
    return 1;
}
