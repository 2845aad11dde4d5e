#include "ufrmSYS_ROBaseChannel.h"
#include "ui_ufrmSYS_ROBaseChannel.h"

#include "LoginWindowParts.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "ChannelSettings.h"
#include "DBAccess.h"
#include "Global.h"
#include "Utils.h"
#include "Values.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QRegularExpressionValidator>
#include <QShowEvent>

using Tarvo::ZQException;
using Tarvo::Database::ChannelSettings;

TfrmSYS_ROBaseChannel::TfrmSYS_ROBaseChannel(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TfrmSYS_ROBaseChannel>())
{
    Tarvo::Login::initLoginResources();
    ui->setupUi(this);
    Tarvo::makeFixedDialog(this, QSize(365, 179));
    // Digits only, as a port is typed; the edit may be emptied (the string then says "Port=").
    ui->edtPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->edtPort));

    connect(ui->btnLogin, &QPushButton::clicked, this, &TfrmSYS_ROBaseChannel::btnLoginClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmSYS_ROBaseChannel::btnCancelClick);
    Tarvo::describeComponents(this);
    FormCreate();
}

TfrmSYS_ROBaseChannel::~TfrmSYS_ROBaseChannel() = default;

QString TfrmSYS_ROBaseChannel::Host() const
{
    return ui->cmbHost->currentText();
}

void TfrmSYS_ROBaseChannel::setHost(const QString &host)
{
    ui->cmbHost->setEditText(host);
}

int TfrmSYS_ROBaseChannel::Port() const
{
    bool ok = false;
    const int port = ui->edtPort->text().toInt(&ok);
    return ok ? port : DefaultPort;
}

void TfrmSYS_ROBaseChannel::setPort(int port)
{
    ui->edtPort->setText(QString::number(port));
}

QString TfrmSYS_ROBaseChannel::Organ() const
{
    return ui->edtOrgan->text();
}

void TfrmSYS_ROBaseChannel::setOrgan(const QString &organ)
{
    ui->edtOrgan->setText(organ);
}

QString TfrmSYS_ROBaseChannel::OrganPass() const
{
    return ui->edtPass->text();
}

void TfrmSYS_ROBaseChannel::setOrganPass(const QString &pass)
{
    ui->edtPass->setText(pass);
}

QString TfrmSYS_ROBaseChannel::channelString() const
{
    ChannelSettings settings;
    settings.host = ui->cmbHost->currentText();
    settings.port = ui->edtPort->text();
    settings.organ = ui->edtOrgan->text();
    settings.organPass = ui->edtPass->text();
    return settings.toChannelString();
}

void TfrmSYS_ROBaseChannel::FormCreate()
{
    const QString stored = Global().GetConfiguration().GetConStr();
    if (stored.trimmed().isEmpty())
        return; // the controls keep their initial values
    // Split as the data-access layer splits it (nothing escaped: a value ends at the next "="
    // or ";"); a key the string lacks keeps its control's value, a key given twice ends with
    // its last value. Only the channel's own keys are read: a direct-mode settings string left
    // from another connect mode does not reach the window's other properties.
    ChannelSettings shown;
    shown.host = Host();
    shown.port = ui->edtPort->text();
    shown.organ = Organ();
    shown.organPass = OrganPass();
    const ChannelSettings read = ChannelSettings::fromChannelString(stored, shown);
    SetPropValue(this, QStringLiteral("Host"), read.host);
    try {
        SetPropValue(this, QStringLiteral("Port"), read.port);
    } catch (const ZQException &) {
        // A port that is no number ("Port=" from an emptied edit): the edit keeps its value,
        // so the dialog still opens and the setting can be mended.
    }
    SetPropValue(this, QStringLiteral("Organ"), read.organ);
    SetPropValue(this, QStringLiteral("OrganPass"), read.organPass);
}

void TfrmSYS_ROBaseChannel::btnLoginClick()
{
    TZQConfiguration &configuration = Global().GetConfiguration();
    configuration.SetConStr(channelString());

    const std::shared_ptr<IDBAccess> access = Global().GetDBAccess();
    if (!access)
        throw ZQException(QStringLiteral("数据访问组件未加载，无法连接中间层服务器。"));
    const Tarvo::BusyCursor busy;
    // Errors the layer raises travel to the general error handling and leave the dialog open;
    // whether the new settings connect is the caller's question.
    access->SetConnected(false);
    access->SetConnectionString(configuration.GetConStr());
    access->SetConnected(true);
    done(1);
}

void TfrmSYS_ROBaseChannel::btnCancelClick()
{
    done(2);
}

void TfrmSYS_ROBaseChannel::reject()
{
    // Escape and the close box answer like the cancel button.
    done(2);
}

void TfrmSYS_ROBaseChannel::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        Tarvo::Login::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}
