#pragma once

#include <QDialog>

#include <memory>

namespace Tarvo::Startup {

// The windows the start-up opens: the login window of a connect mode and, after a successful
// login, the main window. The shell provides them; tests provide their own.
class StartupWindows
{
public:
    virtual ~StartupWindows() = default;

    // The login window for `connectMode` (1001 direct, anything else middle tier). It closes
    // with result 1 exactly when the signed-in state is complete.
    virtual std::unique_ptr<QDialog> createLoginWindow(int connectMode) = 0;
    // The main window; closing it ends the program. It may free itself when closed.
    virtual QWidget *createMainWindow() = 0;
};

} // namespace Tarvo::Startup
