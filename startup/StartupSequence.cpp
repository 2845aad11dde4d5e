#include "StartupSequence.h"

#include "StartupWindows.h"

#include "ErrorHandlingApplication.h"
#include "Global.h"
#include "Platform.h"
#include "QtChineseTexts.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>

namespace Tarvo::Startup {

const QString StartupSequence::ApplicationTitle = QStringLiteral("Tarvo管理系统");

StartupSequence::StartupSequence(StartupWindows &windows, QString appPath)
    : m_windows(windows)
    , m_appPath(std::move(appPath))
{}

int StartupSequence::run(QApplication &app)
{
    if (m_appPath.isEmpty())
        ZQApplication::Initialize();
    else
        ZQApplication::Initialize(m_appPath);
    const auto finalize = qScopeGuard([] { ZQApplication::Finalize(); });

    const Tarvo::QtChineseTexts qtChineseTexts;

    ZQApplication::SetTitle(ApplicationTitle);
    AddFirewallException();

    const int connectMode = Global().GetConfiguration().GetConnectMode();
    int loginResult = 0;
    {
        const std::unique_ptr<QDialog> login = m_windows.createLoginWindow(connectMode);
        loginResult = login->exec();
    }

    if (loginResult == 1) {
        QPointer<QWidget> mainWindow = m_windows.createMainWindow();
        mainWindow->show();
        app.exec();
        delete mainWindow.data(); // unless it freed itself on close
    }
    return 0;
}

int StartupSequence::exec(QApplication &app)
{
    try {
        return run(app);
    } catch (const ZQException &error) {
        ErrorHandlingApplication::reportError(error.message());
    } catch (const std::exception &error) {
        ErrorHandlingApplication::reportError(QString::fromLocal8Bit(error.what()));
    }
    return 1;
}

} // namespace Tarvo::Startup
