#include "ufrmSYS_AccountMgr.h"

#include "CatalogueServer.h"

#include "Accessibility.h"
#include "AccountSetAdmin.h"
#include "BusyCursor.h"
#include "DataSet.h"
#include "Dialogs.h"
#include "Global.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using Tarvo::DataSet;
using Tarvo::Database::AccountSetAdmin;

namespace {

QPushButton *makeButton(const char *name, const QString &text, const QString &accessibleName)
{
    auto button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(accessibleName);
    button->setAutoDefault(false);
    return button;
}

// Runs `work` under the busy cursor.
template<typename Work> auto busy(Work work)
{
    const Tarvo::BusyCursor busyCursor;
    return work();
}

} // namespace

TfrmSYS_AccountMgr::TfrmSYS_AccountMgr(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSYS_AccountMgr"));
    setWindowTitle(QStringLiteral("账套管理"));
    resize(620, 340);

    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("lvAccounts"));
    m_list->setAccessibleName(QStringLiteral("账套列表")); // no label stands beside it
    m_list->setHeaderLabels({QStringLiteral("账套编号"),
                             QStringLiteral("账套名称"),
                             QStringLiteral("服务器"),
                             QStringLiteral("数据库")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);

    m_rename = makeButton("btnRename", QStringLiteral("改名(&R)"), QStringLiteral("改名"));
    m_remove = makeButton("btnDelete", QStringLiteral("删除(&D)"), QStringLiteral("删除"));
    m_refresh = makeButton("btnRefresh", QStringLiteral("刷新(&F)"), QStringLiteral("刷新"));
    m_close = makeButton("btnClose", QStringLiteral("关闭(&C)"), QStringLiteral("关闭"));

    auto buttons = new QVBoxLayout;
    buttons->addWidget(m_rename);
    buttons->addWidget(m_remove);
    buttons->addWidget(m_refresh);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TfrmSYS_AccountMgr::updateButtons);
    connect(m_rename, &QPushButton::clicked, this, &TfrmSYS_AccountMgr::renameAccountSet);
    connect(m_remove, &QPushButton::clicked, this, &TfrmSYS_AccountMgr::removeAccountSet);
    connect(
        m_refresh, &QPushButton::clicked, this, [this] { reload(accountSetId(selectedItem())); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    m_admin = std::make_unique<AccountSetAdmin>(Global().GetConfiguration(),
                                                Tarvo::AccountMgr::catalogueServer());
    Tarvo::describeComponents(this);
    reload();
    m_list->setFocus();
}

TfrmSYS_AccountMgr::~TfrmSYS_AccountMgr() = default;

int TfrmSYS_AccountMgr::accountSetId(const QTreeWidgetItem *item)
{
    return item ? item->data(NumberColumn, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem *TfrmSYS_AccountMgr::selectedItem() const
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TfrmSYS_AccountMgr::updateButtons()
{
    const bool any = selectedItem() != nullptr;
    m_rename->setEnabled(any);
    m_remove->setEnabled(any);
}

void TfrmSYS_AccountMgr::reload(int selectId)
{
    m_list->clear();
    const Tarvo::Result<DataSet> listed = busy([&] { return m_admin->listAccountSets(); });
    if (!listed) {
        updateButtons();
        DlgError(listed.error());
        return;
    }
    const DataSet &rows = *listed;
    const auto text = [&rows](int row, const char *column) {
        return rows.value(row, rows.columnIndex(QLatin1String(column))).toString();
    };
    QTreeWidgetItem *select = nullptr;
    for (int row = 0; row < rows.rowCount(); ++row) {
        auto item = new QTreeWidgetItem(
            m_list,
            {text(row, "FNumber"), text(row, "FName"), text(row, "FHost"), text(row, "FDataBase")});
        const int id = text(row, "FId").toInt();
        item->setData(NumberColumn, Qt::UserRole, id);
        if (!select || id == selectId)
            select = item;
    }
    if (select) {
        m_list->setCurrentItem(select);
        select->setSelected(true);
    }
    // Room between the columns; the last one takes what is left.
    const int padding = m_list->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 3;
    for (int column = NumberColumn; column < DataBaseColumn; ++column) {
        m_list->resizeColumnToContents(column);
        m_list->setColumnWidth(column, m_list->columnWidth(column) + padding);
    }
    updateButtons();
}

void TfrmSYS_AccountMgr::renameAccountSet()
{
    QTreeWidgetItem *item = selectedItem();
    if (!item)
        return;
    const int id = accountSetId(item);
    const QString oldName = item->text(NameColumn);

    QInputDialog input(this);
    input.setObjectName(QStringLiteral("dlgRename"));
    input.setWindowTitle(QStringLiteral("账套改名"));
    input.setLabelText(QStringLiteral("账套“%1”的新名称：").arg(oldName));
    input.setTextValue(oldName);
    input.setOkButtonText(QStringLiteral("确定"));
    input.setCancelButtonText(QStringLiteral("取消"));
    if (input.exec() != QDialog::Accepted)
        return;
    const QString newName = input.textValue().trimmed();
    if (newName == oldName)
        return;
    if (const auto renamed = busy([&] { return m_admin->renameAccountSet(id, newName); }); !renamed)
        DlgError(renamed.error());
    reload(id);
}

void TfrmSYS_AccountMgr::removeAccountSet()
{
    QTreeWidgetItem *item = selectedItem();
    if (!item)
        return;
    const int id = accountSetId(item);
    const QString name = item->text(NameColumn);
    const QString database = item->text(DataBaseColumn);

    if (!DlgQuery(QStringLiteral("确定要从账套目录中删除账套“%1”吗？").arg(name)))
        return;
    // The data goes only on an explicit second yes.
    const bool dropDatabase
        = DlgQuery(QStringLiteral("是否同时删除数据库“%1”？删除后数据无法恢复。").arg(database));
    if (const auto removed = busy([&] { return m_admin->removeAccountSet(id, dropDatabase); }); !removed)
        DlgError(removed.error());
    reload();
}
