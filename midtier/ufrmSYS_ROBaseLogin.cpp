#include "ufrmSYS_ROBaseLogin.h"
#include "ui_ufrmSYS_ROBaseLogin.h"

#include "MidTierLog.h"
#include "WaitWithoutInput.h"
#include "ufrmSYS_ROBaseChannel.h"

#include "LoginWindowParts.h"
#include "SignIn.h"
#include "ZQAccountConfigure.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "CacheService.h"
#include "DBAccess.h"
#include "Dialogs.h"
#include "Global.h"
#include "PatchProtocol.h"
#include "Platform.h"
#include "Utils.h"
#include "Version.h"
#include "ZQConfiguration.h"

#include <QFileInfo>
#include <QShowEvent>

using Tarvo::Platform;
using Tarvo::Login::SignIn;
using Tarvo::MidTier::lcMidTierLogin;

const QString TfrmSYS_ROBaseLogin::UpgraderFileName = QStringLiteral("ZQUpgrade.exe");

TfrmSYS_ROBaseLogin::TfrmSYS_ROBaseLogin(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TfrmSYS_ROBaseLogin>())
{
    Tarvo::Login::initLoginResources();
    ui->setupUi(this);
    Tarvo::makeFixedDialog(this, QSize(561, 293));
    Tarvo::Login::decorateLoginPanel(ui->ZQPanel1);
    // Both links turn orange and bold under the mouse; only the primary button clicks them.
    Tarvo::Login::makeLoginLink(ui->lblOption);
    Tarvo::Login::makeLoginLink(ui->lblVersion);

    TCPClient.setConnectTimeoutMs(5000);
    TCPClient.setReadTimeoutMs(PatchReadTimeoutMs);

    connect(ui->lblOption, &TZQLinkLabel::clicked, this, &TfrmSYS_ROBaseLogin::lblOptionClick);
    connect(ui->lblVersion, &TZQLinkLabel::clicked, this, &TfrmSYS_ROBaseLogin::lblVersionClick);
    connect(ui->btnLogin, &QPushButton::clicked, this, &TfrmSYS_ROBaseLogin::btnLoginClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmSYS_ROBaseLogin::reject);
    Tarvo::describeComponents(this);
    FormCreate();
}

TfrmSYS_ROBaseLogin::~TfrmSYS_ROBaseLogin() = default;

TZQAccountConfiguration *TfrmSYS_ROBaseLogin::Configuration()
{
    if (!FConfiguration)
        FConfiguration = std::make_unique<TZQAccountConfiguration>();
    return FConfiguration.get();
}

void TfrmSYS_ROBaseLogin::FormCreate()
{
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
}

void TfrmSYS_ROBaseLogin::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        Tarvo::Login::centreOnScreen(this);
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmSYS_ROBaseLogin::connectToServer()
{
    try {
        const std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
        if (!access)
            return;
        access->SetConnected(false);
        access->SetConnectionString(Global().GetConfiguration().GetConStr());
        if (const auto connected = access->SetConnected(true); !connected)
            qCInfo(lcMidTierLogin).noquote()
                << "no connection to the application server:" << connected.error();
    } catch (const std::exception &error) {
        // Connecting here only helps the user; the login asks again and says what failed.
        qCInfo(lcMidTierLogin).noquote()
            << "no connection to the application server:" << QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
}

void TfrmSYS_ROBaseLogin::fillAccountList()
{
    ui->cbbList->clear();
    for (const auto &[key, account] : Global().GetDBAccess()->GetAccounts())
        ui->cbbList->addItem(account.Number + QLatin1Char('|') + account.Name,
                             QString::number(key));
    ui->cbbList->setCurrentIndex(-1);
}

void TfrmSYS_ROBaseLogin::FormShow()
{
    // No main window stands on the taskbar yet: the login window needs a button of its own.
    SetAppWindowStyle(this);
    {
        const Tarvo::BusyCursor busy;
        connectToServer();
        const std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
        if (access && access->GetConnected()) {
            fillAccountList();
            ui->lblVersion->setText(QueryPatchVersion());
        }
    }
    if (ui->cbbList->count() > 0)
        Tarvo::Login::selectEntryStartingWith(ui->cbbList, Configuration()->Account());
    ui->edtFUser->setText(Configuration()->User());
    ui->edtFPassWord->setFocus();
}

QString TfrmSYS_ROBaseLogin::QueryPatchVersion()
{
    const TZQConfiguration &configuration = Global().GetConfiguration();
    const QString clientVersion = configuration.GetVersion();
    try {
        const std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
        if (!access)
            return {};
        TCPClient.setHost(access->GetChannel().Host);
        TCPClient.setPort(configuration.GetPatchPort());
    } catch (...) {
        return {}; // every error of the check is swallowed
    }

    const Tarvo::BusyCursor busy;
    // The exchange blocks on its own thread, bounded by its time-outs; the window keeps painting
    // and takes no input until it is over.
    const Tarvo::Patch::PatchClient client = TCPClient;
    const int limit = client.connectTimeoutMs() + client.readTimeoutMs() + 1000;
    const std::optional<QString> announced = Tarvo::MidTier::waitWithoutInput(
        [client, clientVersion] {
            const Tarvo::Patch::PatchClient::Outcome outcome = client.exchange(clientVersion);
            if (!outcome.failure.isEmpty())
                qCInfo(Tarvo::Patch::lcPatch).noquote() << "patch check:" << outcome.failure;
            return outcome.version;
        },
        limit);
    if (!announced)
        qCInfo(Tarvo::Patch::lcPatch) << "patch check: no answer within" << limit << "ms";
    return announced.value_or(QString());
}

void TfrmSYS_ROBaseLogin::lblOptionClick()
{
    {
        TfrmSYS_ROBaseChannel dialog(this);
        dialog.exec(); // whatever it returned, the connection is asked for
    }
    const Tarvo::BusyCursor busy;
    const std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
    if (access && access->GetConnected()) {
        // A new server: its list without the profile's choice, and the first user number.
        fillAccountList();
        ui->edtFUser->setText(QStringLiteral("0001"));
        ui->lblVersion->setText(QueryPatchVersion());
    } else {
        ui->cbbList->clear();
        ui->lblVersion->clear();
    }
}

void TfrmSYS_ROBaseLogin::lblVersionClick()
{
    const QString upgrader = Global().GetAppPath() + UpgraderFileName;
    // A symbolic link counts when its target is a file.
    if (!QFileInfo(upgrader).isFile())
        return;
    try {
        Platform::instance().shellOpen(upgrader, QString());
    } catch (...) {
        // The shell ends whether or not the upgrader could be started.
    }
    // Nobody is signed in: the start-up opens no main window and the program ends.
    done(2);
}

void TfrmSYS_ROBaseLogin::reject()
{
    // The cancel button, Escape and the close box.
    done(2);
}

void TfrmSYS_ROBaseLogin::startCacheListener()
{
    const std::shared_ptr<ICacheService> service = Global().GetCacheService();
    if (!service)
        return;
    auto listener = qobject_cast<ICacheListener *>(service->GetObject());
    if (!listener)
        return;
    const TZQChannel channel = Global().GetDBAccess()->GetChannel();
    listener->SetClientID(channel.ClientID);
    listener->SetHost(channel.Host);
    listener->SetPort(Global().GetConfiguration().GetUserPort());
    listener->Start();
}

void TfrmSYS_ROBaseLogin::btnLoginClick()
{
    TZQConfiguration &configuration = Global().GetConfiguration();
    // While the patch service announces a newer client, nobody signs in with this one.
    if (TVersion(ui->lblVersion->text()) > TVersion(configuration.GetVersion())) {
        DlgHint(QStringLiteral("当前版本获有补丁未下载，无法继续操作！"), QStringLiteral("提示"));
        return;
    }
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
    const int accountId = ui->cbbList->currentData().toInt();
    const std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
    if (!access)
        return;
    const Tarvo::Result<> selected = access->SetAccountID(accountId);
    if (!access->GetConnected()) {
        // The connection made at show has dropped: once more, unguarded.
        access->SetConnectionString(configuration.GetConStr());
        access->SetConnected(true);
    }
    if (!access->GetConnected()) {
        DlgError(QStringLiteral("服务器连接失败，请与管理员联系！"), QStringLiteral("错误"));
        return;
    }
    if (!selected) {
        // Refused while the connection was down, or by the server: asked once more on the
        // connection that stands now. Going on unselected could sign in to the account set an
        // earlier attempt selected, under this one's name.
        if (const auto again = access->SetAccountID(accountId); !again) {
            DlgError(QStringLiteral("无法选择账套“%1”：%2")
                         .arg(ui->cbbList->currentText(), again.error()),
                     QStringLiteral("错误"));
            return;
        }
    }

    SignIn::Attempt attempt;
    attempt.userNumber = ui->edtFUser->text();
    attempt.password = ui->edtFPassWord->text();
    attempt.accountText = ui->cbbList->currentText();
    // The account set's name: what follows the first bar (the whole text when there is none).
    attempt.accountName
        = attempt.accountText.mid(attempt.accountText.indexOf(QLatin1Char('|')) + 1);
    SignIn signIn(Global(), adsTemp);
    const SignIn::Outcome outcome = signIn.run(
        attempt, *Configuration(), SignIn::MidTierPackages, [this] { startCacheListener(); });
    switch (outcome) {
    case SignIn::Outcome::DatabaseNewer:
        DlgHint(QStringLiteral("客户端版本与数据库版本不一致，无法继续操作！"),
                QStringLiteral("提示"));
        return;
    case SignIn::Outcome::UnknownUser:
        DlgHint(QStringLiteral("用户名称或密码不正确，请重新输入！"), QStringLiteral("提示"));
        return;
    case SignIn::Outcome::SignedIn:
        break;
    }
    if (const QString hint = signIn.legacyPasswordHint(); !hint.isEmpty())
        DlgHint(hint, QStringLiteral("提示"));
    done(1);
}
