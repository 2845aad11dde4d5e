#include "RegisteredStartupWindows.h"

#include "AfterFirstPaint.h"
#include "FormManager.h"
#include "Global.h"
#include "ZQConfiguration.h"
#include "ZQException.h"
#include "uMain.h"

namespace Tarvo::Startup {

namespace {
QWidget *create(const QString &className, const QString &refusal)
{
    TZQFormManager &forms = ZQFormMgr();
    if (!forms.IsRegistered(className))
        throw ZQException(refusal);
    return forms.factory(className)(nullptr);
}

QString unregistered(const QString &className)
{
    return QStringLiteral("窗口类“%1”未注册，无法启动。").arg(className);
}
} // namespace

RegisteredStartupWindows::RegisteredStartupWindows(Registrar registerShellForms)
    : m_registerShellForms(std::move(registerShellForms))
{}

std::unique_ptr<QDialog> RegisteredStartupWindows::createLoginWindow(int connectMode)
{
    if (m_registerShellForms)
        m_registerShellForms(ZQFormMgr());
    const QString className = connectMode == TZQConfiguration::DirectConnectMode
                                  ? QStringLiteral("TfrmSYS_BaseLogin")
                                  : QStringLiteral("TfrmSYS_ROBaseLogin");
    // The refusal names the connect mode, which is what an administrator can change.
    const QString refusal
        = QStringLiteral(
              "连接方式 %1 的登录窗口“%2”未注册，无法启动。请检查 Tarvo.ini 中的 ConnectMode。")
              .arg(QString::number(connectMode), className);
    std::unique_ptr<QWidget> window(create(className, refusal));
    auto dialog = qobject_cast<QDialog *>(window.get());
    if (!dialog)
        throw ZQException(QStringLiteral("窗口类“%1”不是对话框。").arg(className));
    window.release();
    // Someone takes seconds to type a user number and a password: time enough to load what the
    // main window will need, once the login window is on the screen.
    Tarvo::afterFirstPaint(dialog, &TfrmMain::prepareAhead);
    return std::unique_ptr<QDialog>(dialog);
}

QWidget *RegisteredStartupWindows::createMainWindow()
{
    return create(QStringLiteral("TfrmMain"), unregistered(QStringLiteral("TfrmMain")));
}

} // namespace Tarvo::Startup
