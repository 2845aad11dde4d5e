#include "ufrmSYS_ROBaseChannel.h"
#include "ui_ufrmSYS_ROBaseChannel.h"

#include "LoginWindowParts.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "DBAccess.h"
#include "Global.h"
#include "Utils.h"
#include "Values.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace {
// The keys of the channel string, which are also the dialog's property names.
const QStringList ChannelKeys{QStringLiteral("Host"),
                              QStringLiteral("Port"),
                              QStringLiteral("Organ"),
                              QStringLiteral("OrganPass")};
} // namespace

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
    return QStringLiteral("Host=") + ui->cmbHost->currentText() + QStringLiteral(";Port=")
           + ui->edtPort->text() + QStringLiteral(";Organ=") + ui->edtOrgan->text()
           + QStringLiteral(";OrganPass=") + ui->edtPass->text();
}

void TfrmSYS_ROBaseChannel::FormCreate()
{
    const QString stored = Global().GetConfiguration().GetConStr();
    if (stored.trimmed().isEmpty())
        return; // the controls keep their initial values
    // Nothing is escaped: a value ends at the next "=" or ";". Keys absent keep their control's
    // value; a key given twice ends with its last value.
    for (const QString &piece : stored.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue; // empty, or without "="
        // Only the channel's own keys: a direct-mode settings string left from another connect
        // mode, or a hand-edited one, must not reach the window's other properties.
        if (!ChannelKeys.contains(parts.at(0)))
            continue;
        try {
            SetPropValue(this, parts.at(0), parts.at(1));
        } catch (const ZQException &) {
            // A port that is no number ("Port=" from an emptied edit): the edit keeps its value,
            // so the dialog still opens and the setting can be mended.
        }
    }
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
