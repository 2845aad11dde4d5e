#include "uZQUserPassFrom.h"

#include "Accessibility.h"
#include "DBAccess.h"
#include "Dialogs.h"
#include "Global.h"
#include "PasswordEncoding.h"
#include "StringCodec.h"
#include "UserStatements.h"
#include "Utils.h"
#include "ZQException.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Tarvo::StringCodec;
using Tarvo::ZQException;

namespace {

QLabel *captionLabel(const char *name, const QString &text, QWidget *buddy)
{
    auto label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy); // names the edit to assistive tools
    return label;
}

QLineEdit *passwordEdit(const char *name)
{
    auto edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    // The mask is the same on every platform and style.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 9679;"));
    edit->setMinimumWidth(200);
    return edit;
}

} // namespace

TZQUserPassFrom::TZQUserPassFrom(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("TZQUserPassFrom"));
    setWindowTitle(QStringLiteral("修改密码"));

    const TZQUser &user = Global().GetUser();
    m_user = new QLabel(user.Name);
    m_user->setObjectName(QStringLiteral("lblUser"));
    m_oldPassword = passwordEdit("edtOldPass");
    m_newPassword = passwordEdit("edtNewPass");
    m_confirmPassword = passwordEdit("edtConfirmPass");

    auto fields = new QFormLayout;
    fields->addRow(captionLabel("lblUserCaption", QStringLiteral("用户："), m_user), m_user);
    fields->addRow(captionLabel("lblOldPass", QStringLiteral("原密码(&O)："), m_oldPassword),
                   m_oldPassword);
    fields->addRow(captionLabel("lblNewPass", QStringLiteral("新密码(&N)："), m_newPassword),
                   m_newPassword);
    fields->addRow(captionLabel("lblConfirmPass", QStringLiteral("确认新密码(&R)："), m_confirmPassword),
                   m_confirmPassword);

    auto buttons = new QDialogButtonBox;
    m_ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setAccessibleName(QStringLiteral("确定"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAccessibleName(QStringLiteral("取消"));

    auto layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    Tarvo::makeFixedDialog(this, QSize()); // as large as its controls need, no larger

    connect(m_ok, &QPushButton::clicked, this, &TZQUserPassFrom::btnOKClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    Tarvo::describeComponents(this);
    m_oldPassword->setFocus();
}

void TZQUserPassFrom::refocus(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

void TZQUserPassFrom::btnOKClick()
{
    const int userId = Global().GetUser().UserID;
    const auto access = Global().GetDBAccess();
    if (!access || !access->GetConnected()) {
        DlgError(QStringLiteral("数据库未连接，无法修改密码。"));
        return;
    }

    QVariant stored;
    try {
        stored = access->GetValue(Tarvo::Sql::Users::storedPasswordQuery(userId));
    } catch (const ZQException &error) {
        DlgError(QStringLiteral("无法读取当前用户的密码：%1").arg(error.message()));
        return;
    }
    if (stored.isNull()) {
        DlgError(QStringLiteral("找不到当前登录的用户，无法修改密码。"));
        return;
    }
    if (!Tarvo::storedPasswordMatches(stored.toString(), m_oldPassword->text())) {
        DlgError(QStringLiteral("原密码不正确！"));
        refocus(m_oldPassword);
        return;
    }

    const QString newPassword = m_newPassword->text();
    if (newPassword != m_confirmPassword->text()) {
        DlgError(QStringLiteral("两次输入的新密码不一致！"));
        refocus(m_confirmPassword);
        return;
    }
    if (StringCodec::encodedLength(newPassword) > Tarvo::Sql::Users::PasswordWidth) {
        DlgError(QStringLiteral("新密码太长，请换一个短一些的密码。"));
        refocus(m_newPassword);
        return;
    }
    if (newPassword.isEmpty()
        && !DlgQuery(QStringLiteral("新密码为空，以后登录时不需要输入密码。确定要使用空密码吗？"))) {
        refocus(m_newPassword);
        return;
    }

    const auto changed = access->ExecuteBatch(
        {Tarvo::Sql::Users::updatePasswordStatement(userId, EncodeString(newPassword))});
    if (!changed) {
        DlgError(QStringLiteral("密码修改失败：%1").arg(changed.error()));
        return;
    }
    DlgHint(QStringLiteral("密码已修改。"));
    done(QDialog::Accepted);
}
