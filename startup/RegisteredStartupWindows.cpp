#include "RegisteredStartupWindows.h"

#include "FormManager.h"
#include "Global.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

namespace {
QWidget *create(const QString &className)
{
    TZQFormManager &forms = ZQFormMgr();
    if (!forms.IsRegistered(className))
        throw ZQException(QStringLiteral("窗口类“%1”未注册，无法启动。").arg(className));
    return forms.factory(className)(nullptr);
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
    std::unique_ptr<QWidget> window(create(className));
    auto dialog = qobject_cast<QDialog *>(window.get());
    if (!dialog)
        throw ZQException(QStringLiteral("窗口类“%1”不是对话框。").arg(className));
    window.release();
    return std::unique_ptr<QDialog>(dialog);
}

QWidget *RegisteredStartupWindows::createMainWindow()
{
    return create(QStringLiteral("TfrmMain"));
}
