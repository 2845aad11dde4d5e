#include "ufrmSYS_BaseAccount.h"

#include "DbToolsLog.h"
#include "ui_ufrmSYS_BaseAccount.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "ConnectionSettings.h"
#include "DataSet.h"
#include "DatabaseConnection.h"
#include "Global.h"
#include "OdbcServerBrowser.h"
#include "ShellStatements.h"
#include "Utils.h"
#include "ZQConfiguration.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>

using Tarvo::DataSet;
using Tarvo::Database::ConnectionSettings;
using Tarvo::Database::DatabaseConnection;
using Tarvo::DbTools::lcDbTools;

namespace {
} // namespace

TfrmSYS_BaseAccount::TfrmSYS_BaseAccount(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TfrmSYS_BaseAccount>())
{
    m_ui->setupUi(this);
    // A fixed dialog border with the close box only.
    Tarvo::makeFixedDialog(this, QSize(444, 258));
    m_ui->lvList->header()->resizeSection(0, 150);
    m_ui->lvList->header()->resizeSection(1, 179);
    // Double-clicking anywhere in the list confirms, also where there is no row.
    m_ui->lvList->viewport()->installEventFilter(this);

    connect(m_ui->cbbServer->lineEdit(),
            &QLineEdit::returnPressed,
            this,
            &TfrmSYS_BaseAccount::cbbServerKeyPress);
    // activated, not currentIndexChanged: only a server the user picks from the list counts.
    // The combo box also reports a typed text that equals a listed server as picked once editing
    // finishes (Enter, Tab, a click elsewhere); that is typing, not picking, so it is cut off.
    disconnect(m_ui->cbbServer->lineEdit(), &QLineEdit::editingFinished, m_ui->cbbServer, nullptr);
    connect(m_ui->cbbServer, &QComboBox::activated, this, &TfrmSYS_BaseAccount::cbbServerSelect);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TfrmSYS_BaseAccount::btnOKClick);
    connect(m_ui->btnExit, &QPushButton::clicked, this, &TfrmSYS_BaseAccount::btnExitClick);
    Tarvo::describeComponents(this);

    FormCreate();
}

TfrmSYS_BaseAccount::~TfrmSYS_BaseAccount() = default;

QTreeWidget *TfrmSYS_BaseAccount::lvList() const
{
    return m_ui->lvList;
}

void TfrmSYS_BaseAccount::reject()
{
    btnExitClick();
}

void TfrmSYS_BaseAccount::FormCreate()
{
    m_ui->cbbServer->clear();
    m_ui->cbbServer->clearEditText();
    QStringList servers;
    BrowseServers(servers);
    m_ui->cbbServer->addItems(servers);
    // Adding items selects the first one; the box must stay empty until the user chooses.
    m_ui->cbbServer->setCurrentIndex(-1);
    m_ui->cbbServer->clearEditText();
}

void TfrmSYS_BaseAccount::cbbServerKeyPress()
{
    ListAccountSets();
}

void TfrmSYS_BaseAccount::cbbServerSelect()
{
    ListAccountSets();
}

void TfrmSYS_BaseAccount::btnOKClick()
{
    Global().GetConfiguration().SetConStr(server().toServerSettingsString());
    done(1);
}

void TfrmSYS_BaseAccount::btnExitClick()
{
    done(2);
}

void TfrmSYS_BaseAccount::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *target = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(target->geometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

bool TfrmSYS_BaseAccount::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->lvList->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        btnOKClick();
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmSYS_BaseAccount::BrowseServers(QStringList &items)
{
    const Tarvo::BusyCursor busy;
    return Tarvo::DbTools::OdbcServerBrowser::browse(items);
}

ConnectionSettings TfrmSYS_BaseAccount::server() const
{
    ConnectionSettings settings;
    settings.host = m_ui->cbbServer->currentText();
    settings.user = m_ui->edtFUser->text();
    settings.password = m_ui->edtFPassWord->text();
    return settings;
}

void TfrmSYS_BaseAccount::ListAccountSets()
{
    if (m_ui->edtFUser->text().trimmed().isEmpty())
        return;
    if (m_ui->cbbServer->currentText().trimmed().isEmpty())
        return;

    const Tarvo::BusyCursor busy;
    if (!con1)
        con1 = DatabaseConnection::create(Global().GetConfiguration());
    con1->close();
    // A preview only: whatever fails, the user simply sees no new list.
    if (const auto opened = con1->open(server().master()); !opened) {
        qCDebug(lcDbTools) << "Account-set preview: no connection:" << opened.error();
        return;
    }
    const Tarvo::Result<DataSet> catalogue = con1->query(Tarvo::Sql::catalogueListQuery());
    if (!catalogue) {
        qCDebug(lcDbTools) << "Account-set preview: catalogue not read:" << catalogue.error();
        return;
    }
    const DataSet &rows = *catalogue;
    const int nameColumn = rows.columnIndex(QStringLiteral("FName"));
    const int numberColumn = rows.columnIndex(QStringLiteral("FNumber"));
    if (nameColumn < 0 || numberColumn < 0)
        return;

    m_ui->lvList->clear();
    for (int row = 0; row < rows.rowCount(); ++row) {
        new QTreeWidgetItem(
            m_ui->lvList,
            {rows.value(row, nameColumn).toString(), rows.value(row, numberColumn).toString()});
    }
}
