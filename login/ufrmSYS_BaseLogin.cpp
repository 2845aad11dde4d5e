#include "ufrmSYS_BaseLogin.h"
#include "ui_ufrmSYS_BaseLogin.h"

#include "LoginWindowParts.h"
#include "SignIn.h"
#include "ZQAccountConfigure.h"
#include "ufrmSYS_BaseAccount.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "CatalogueEntry.h"
#include "ConnectionSettings.h"
#include "DBAccess.h"
#include "DatabaseConnection.h"
#include "Dialogs.h"
#include "FormManager.h"
#include "Global.h"
#include "Platform.h"
#include "ShellStatements.h"
#include "StringCodec.h"
#include "Utils.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QShowEvent>
#include <QTreeWidget>

using Tarvo::DataSet;
using Tarvo::StringCodec;
using Tarvo::Database::CatalogueEntry;
using Tarvo::Database::ConnectionSettings;
using Tarvo::Database::DatabaseConnection;
using Tarvo::Login::SignIn;

TfrmSYS_BaseLogin::TfrmSYS_BaseLogin(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TfrmSYS_BaseLogin>())
{
    Tarvo::Login::initLoginResources();
    ui->setupUi(this);
    Tarvo::makeFixedDialog(this, QSize(561, 293));
    Tarvo::Login::decorateLoginPanel(ui->ZQPanel1);
    // Pointing at the link turns it orange and bold under a hand cursor; only the primary
    // button clicks it.
    Tarvo::Login::makeLoginLink(ui->lblOption);
    connect(ui->lblOption, &TZQLinkLabel::clicked, this, &TfrmSYS_BaseLogin::lblOptionClick);
    connect(ui->btnAcctMgr, &QPushButton::clicked, this, &TfrmSYS_BaseLogin::btnAcctMgrClick);
    connect(ui->btnCreate, &QPushButton::clicked, this, &TfrmSYS_BaseLogin::btnCreateClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmSYS_BaseLogin::btnCancelClick);
    connect(ui->btnLogin, &QPushButton::clicked, this, &TfrmSYS_BaseLogin::btnLoginClick);
    Tarvo::describeComponents(this);
    FormCreate();
}

TfrmSYS_BaseLogin::~TfrmSYS_BaseLogin() = default;

TZQAccountConfiguration *TfrmSYS_BaseLogin::Configuration()
{
    if (!FConfiguration)
        FConfiguration = std::make_unique<TZQAccountConfiguration>();
    return FConfiguration.get();
}

void TfrmSYS_BaseLogin::loadPackage(const QString &fileName)
{
    Global().Load(Global().GetAppPath() + fileName);
}

void TfrmSYS_BaseLogin::FormCreate()
{
    loadPackage(QStringLiteral("ZQDB.BPL"));
}

void TfrmSYS_BaseLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmSYS_BaseLogin::FormShow()
{
    // No main window stands on the taskbar yet: the login window needs a button of its own.
    SetAppWindowStyle(this);
    LoadAccountList();
    if (ui->cbbList->count() > 0)
        selectAccountStartingWith(Configuration()->Account());
    ui->edtFUser->setText(Configuration()->User());
    ui->edtFPassWord->setFocus();
}

void TfrmSYS_BaseLogin::selectAccountStartingWith(const QString &text)
{
    Tarvo::Login::selectEntryStartingWith(ui->cbbList, text);
}

ConnectionSettings TfrmSYS_BaseLogin::server() const
{
    ConnectionSettings settings;
    settings.host = FHost;
    settings.user = FUser;
    settings.password = FPassWord;
    settings.database = FDataBase;
    settings.isWinNT = FIsWinNT;
    return settings;
}

void TfrmSYS_BaseLogin::ReadSettingsString()
{
    TZQConfiguration &configuration = Global().GetConfiguration();
    const QString stored = configuration.GetConStr();
    ConnectionSettings settings;
    if (stored.trimmed().isEmpty()) {
        settings = ConnectionSettings::defaults();
        configuration.SetConStr(ConnectionSettings::defaultSettingsString());
    } else {
        // Keys absent from the string keep the values of the last load.
        settings = ConnectionSettings::fromSettingsString(stored, server());
    }
    FHost = settings.host;
    FUser = settings.user;
    FPassWord = settings.password;
    FDataBase = settings.database;
    FIsWinNT = settings.isWinNT;
}

QString TfrmSYS_BaseLogin::GetCurrentConStr() const
{
    return server().toMasterOleDbString();
}

QString TfrmSYS_BaseLogin::GetConStr() const
{
    if (ui->cbbList->currentIndex() < 0)
        return {};
    DataSet catalogue = adsList;
    if (!catalogue.LocateCaseInsensitive(QStringLiteral("FID"), ui->cbbList->currentData().toString()))
        return {};
    const StringCodec codec(Global().GetConfiguration().siteKey());
    return CatalogueEntry::fromRow(catalogue, codec).login.toSettingsString();
}

void TfrmSYS_BaseLogin::LoadAccountList()
{
    const Tarvo::BusyCursor busy; // database work blocks the window
    ReadSettingsString();

    con1 = DatabaseConnection::create(Global().GetConfiguration());
    if (!con1->open(server().master())) {
        DlgError(QStringLiteral("账套数据连接失败，请重新设置连接属性！"), QStringLiteral("错误"));
        return; // the list keeps what it had
    }

    // Failures from here on are not the catalogue server's absence: they go to the general
    // error handling.
    if (Tarvo::valueOrThrow(con1->query(Tarvo::Sql::catalogueExistsQuery())).isEmpty())
        Tarvo::valueOrThrow(con1->execute(Tarvo::Sql::catalogueCreateTable()));
    adsList = Tarvo::valueOrThrow(con1->query(Tarvo::Sql::catalogueListQuery()));

    ui->cbbList->clear();
    const int idColumn = adsList.columnIndex(QStringLiteral("FId"));
    const int nameColumn = adsList.columnIndex(QStringLiteral("FName"));
    for (int row = 0; row < adsList.rowCount(); ++row) {
        const QString name = adsList.value(row, nameColumn).toString();
        ui->cbbList->addItem(name + QLatin1Char('|') + name, adsList.value(row, idColumn).toString());
    }
    ui->cbbList->setCurrentIndex(-1);
}


void TfrmSYS_BaseLogin::lblOptionClick()
{
    TfrmSYS_BaseAccount dialog(this);
    if (dialog.exec() != 1)
        return;
    LoadAccountList();
    const QTreeWidgetItem *chosen = dialog.lvList()->currentItem();
    if (chosen && chosen->isSelected())
        selectAccountStartingWith(chosen->text(0));
    ui->edtFUser->setText(QStringLiteral("0001"));
}

bool TfrmSYS_BaseLogin::openAccountWindow(const QString &className)
{
    if (!con1 || !con1->isOpen()) {
        DlgError(QStringLiteral("账套数据连接失败，请重新设置连接属性！"), QStringLiteral("错误"));
        return false;
    }
    loadPackage(QStringLiteral("ZQSYS_AccountMgr.bpl"));
    // Modal: the caller goes on only once the window is closed (the wizard's new set is listed).
    ZQFormMgr().CreateForm(className, this, {}, fsModal);
    return true;
}

void TfrmSYS_BaseLogin::btnAcctMgrClick()
{
    openAccountWindow(QStringLiteral("TfrmSYS_AccountMgr"));
}

void TfrmSYS_BaseLogin::btnCreateClick()
{
    if (openAccountWindow(QStringLiteral("TfrmSYS_AccountWizard")))
        LoadAccountList();
}

void TfrmSYS_BaseLogin::btnCancelClick()
{
    done(2);
}

void TfrmSYS_BaseLogin::reject()
{
    // The close box and Escape answer like the cancel button.
    done(2);
}

void TfrmSYS_BaseLogin::btnLoginClick()
{
    if (ui->edtFUser->text().trimmed().isEmpty()) {
        DlgHint(QStringLiteral("用户名称不能为空，请重新输入！"), QStringLiteral("提示"));
        ui->edtFUser->setFocus();
        return;
    }
    if (ui->cbbList->currentText().trimmed().isEmpty()) {
        DlgHint(QStringLiteral("账套不能为空，请选择！"), QStringLiteral("提示"));
        ui->cbbList->setFocus();
        return;
    }

    const Tarvo::BusyCursor busy;
    std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
    if (!access) {
        DlgError(QStringLiteral("数据访问组件未加载，无法连接账套数据库。"), QStringLiteral("错误"));
        return;
    }
    access->SetConnected(false);
    access->SetConnectionString(GetConStr());
    if (const auto connected = access->SetConnected(true); !connected || !access->GetConnected()) {
        DlgError(QStringLiteral("无法连接账套数据库：%1").arg(Tarvo::errorOf(connected)),
                 QStringLiteral("错误"));
        return;
    }

    SignIn::Attempt attempt;
    attempt.userNumber = ui->edtFUser->text();
    attempt.password = ui->edtFPassWord->text();
    attempt.accountText = ui->cbbList->currentText();
    attempt.accountName = attempt.accountText;
    SignIn signIn(Global(), adsTemp);
    switch (signIn.run(attempt, *Configuration(), SignIn::DirectPackages)) {
    case SignIn::Outcome::DatabaseNewer:
        DlgHint(QStringLiteral("客户端版本与数据库版本不一致，无法继续操作！"), QStringLiteral("提示"));
        return;
    case SignIn::Outcome::UnknownUser:
        DlgHint(QStringLiteral("用户名称或密码不正确，请重新输入！"), QStringLiteral("提示"));
        return;
    case SignIn::Outcome::SignedIn:
        break;
    }
    if (const QString hint = signIn.legacyPasswordHint(&adsList); !hint.isEmpty())
        DlgHint(hint, QStringLiteral("提示"));
    done(1);
}
