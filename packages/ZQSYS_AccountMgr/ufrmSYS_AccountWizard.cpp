#include "ufrmSYS_AccountWizard.h"

#include "CatalogueServer.h"

#include "Accessibility.h"
#include "AccountSetAdmin.h"
#include "BusyCursor.h"
#include "Dialogs.h"
#include "Global.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using Tarvo::Database::AccountSetAdmin;
using Tarvo::Database::NewAccountSet;

namespace {

QGroupBox *addGroup(QVBoxLayout *layout, const char *name, const QString &title, QFormLayout **form)
{
    auto group = new QGroupBox(title);
    group->setObjectName(QLatin1String(name));
    group->setAccessibleName(title);
    *form = new QFormLayout(group);
    layout->addWidget(group);
    return group;
}

// A line edit named `name` with its label, which names it to assistive tools; the label's
// name is the edit's with "lbl" for "edt".
QLineEdit *
addField(QFormLayout *form, const char *name, const QString &label, bool password = false)
{
    auto edit = new QLineEdit;
    const QString editName = QLatin1String(name);
    edit->setObjectName(editName);
    edit->setMaxLength(50); // every text column of the catalogue is varchar(50)
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 32);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 9679")); // ●
    }
    auto caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("lbl") + editName.mid(3));
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    return edit;
}

QPushButton *addButton(QDialogButtonBox *box,
                       const char *name,
                       const QString &text,
                       const QString &accessibleName,
                       QDialogButtonBox::ButtonRole role)
{
    QPushButton *button = box->addButton(text, role);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace

TfrmSYS_AccountWizard::TfrmSYS_AccountWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSYS_AccountWizard"));
    setWindowTitle(QStringLiteral("新建账套"));

    auto layout = new QVBoxLayout(this);
    QFormLayout *form = nullptr;

    addGroup(layout, "grpAccountSet", QStringLiteral("账套"), &form);
    m_name = addField(form, "edtName", QStringLiteral("账套名称："));
    m_number = addField(form, "edtNumber", QStringLiteral("账套编号："));
    m_database = addField(form, "edtDataBase", QStringLiteral("数据库名称："));
    m_company = addField(form, "edtCompany", QStringLiteral("公司名称："));

    addGroup(layout, "grpServer", QStringLiteral("数据库服务器"), &form);
    m_host = addField(form, "edtHost", QStringLiteral("服务器："));
    m_login = addField(form, "edtUser", QStringLiteral("登录名："));
    m_loginPassword = addField(form, "edtPassWord", QStringLiteral("登录密码："), true);

    addGroup(layout, "grpAdmin", QStringLiteral("系统管理员"), &form);
    m_adminNumber = addField(form, "edtAdminNumber", QStringLiteral("管理员编号："));
    m_adminPassword = addField(form, "edtAdminPassWord", QStringLiteral("管理员密码："), true);
    m_confirmPassword = addField(form, "edtConfirmPassWord", QStringLiteral("确认密码："), true);

    auto buttons = new QDialogButtonBox;
    buttons->setObjectName(QStringLiteral("btnBox"));
    addButton(buttons,
              "btnOK",
              QStringLiteral("确定(&O)"),
              QStringLiteral("确定"),
              QDialogButtonBox::AcceptRole)
        ->setDefault(true);
    addButton(buttons,
              "btnCancel",
              QStringLiteral("取消(&C)"),
              QStringLiteral("取消"),
              QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // One label column across the three groups.
    const QList<QLabel *> labels = findChildren<QLabel *>();
    int labelWidth = 0;
    for (const QLabel *label : labels)
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(labelWidth);

    m_catalogue = Tarvo::AccountMgr::catalogueServer();
    m_host->setText(m_catalogue.host);
    m_login->setText(m_catalogue.user);
    m_loginPassword->setText(m_catalogue.password);
    m_adminNumber->setText(QStringLiteral("0001"));

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &name) {
        if (!m_companyTyped)
            m_company->setText(name.trimmed());
    });
    connect(m_company, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_companyTyped = !text.isEmpty();
    });
    connect(m_number, &QLineEdit::textChanged, this, [this](const QString &number) {
        if (!m_databaseTyped)
            m_database->setText(number.trimmed().isEmpty()
                                    ? QString()
                                    : QStringLiteral("Tarvo_") + number.trimmed());
    });
    connect(m_database, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_databaseTyped = !text.isEmpty();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSYS_AccountWizard::createAccountSet);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_admin = std::make_unique<AccountSetAdmin>(Global().GetConfiguration(), m_catalogue);
    Tarvo::describeComponents(this);
    m_name->setFocus();
}

TfrmSYS_AccountWizard::~TfrmSYS_AccountWizard() = default;

void TfrmSYS_AccountWizard::refuse(QLineEdit *field, const QString &hint)
{
    DlgHint(hint);
    field->setFocus();
    field->selectAll();
}

void TfrmSYS_AccountWizard::createAccountSet()
{
    if (m_name->text().trimmed().isEmpty())
        return refuse(m_name, QStringLiteral("请输入账套名称。"));
    if (m_database->text().trimmed().isEmpty())
        return refuse(m_database, QStringLiteral("请输入数据库名称。"));
    if (m_adminNumber->text().trimmed().isEmpty())
        return refuse(m_adminNumber, QStringLiteral("请输入管理员编号。"));
    if (m_adminPassword->text() != m_confirmPassword->text())
        return refuse(m_confirmPassword,
                      QStringLiteral("两次输入的管理员密码不一致，请重新输入。"));

    NewAccountSet set;
    set.name = m_name->text().trimmed();
    set.number = m_number->text().trimmed();
    set.database = m_database->text().trimmed();
    set.companyName = m_company->text().trimmed();
    set.server = m_catalogue;
    set.server.host = m_host->text().trimmed();
    set.server.user = m_login->text().trimmed();
    set.server.password = m_loginPassword->text();
    set.adminNumber = m_adminNumber->text().trimmed();
    set.adminPassword = m_adminPassword->text();

    Tarvo::Result<> created;
    {
        const Tarvo::BusyCursor busy;
        created = m_admin->createAccountSet(set);
    }
    if (!created) {
        DlgError(created.error());
        return;
    }
    DlgHint(
        QStringLiteral("账套“%1”已建立。请以管理员编号“%2”登录。").arg(set.name, set.adminNumber));
    accept();
}
