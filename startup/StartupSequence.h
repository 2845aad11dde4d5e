#pragma once

#include <QString>

class QApplication;

namespace Tarvo::Startup {

class StartupWindows;

// The program from the framework's initialisation to its finalisation: title, firewall
// registration, the login window of the configured connect mode shown modally and freed, and
// the main window with the message loop only after a successful login (result 1).
class StartupSequence
{
public:
    static const QString ApplicationTitle; // "Tarvo管理系统"

    // `appPath` empty: the folder of the running executable.
    explicit StartupSequence(StartupWindows &windows, QString appPath = {});

    // Runs the sequence on `app` and returns the exit code (0). An error raised while the
    // login window is shown propagates after the window is freed and the framework finalised.
    int run(QApplication &app);
    // The program's run: run(), with an error that ends it shown to the user (exit code 1).
    int exec(QApplication &app);

private:
    StartupWindows &m_windows;
    QString m_appPath;
};

} // namespace Tarvo::Startup
