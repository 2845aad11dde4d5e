#include "ufrmSYS_Console.h"

#include "ui_ufrmSYS_Console.h"

#include "OnlineUsersPanel.h"

#include "Accessibility.h"
#include "ConsoleLogPanel.h"
#include "Dialogs.h"
#include "Global.h"
#include "ZQConfiguration.h"

#include <QHeaderView>
#include <QPalette>
#include <QTabWidget>
#include <QVBoxLayout>

using Tarvo::Console::GroupEntry;
using Tarvo::Console::UserDirectory;
using Tarvo::Console::UserEntry;

namespace {

QString userText(const UserEntry &user)
{
    return user.number + QLatin1Char(' ') + user.name;
}

void refocus(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

} // namespace

TfrmSYS_Console::TfrmSYS_Console(QWidget *owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::TfrmSYS_Console>())
    , m_directory(Global().GetDBAccess())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TfrmSYS_Console"));
    for (QTreeWidget *list : {ui->tvUsers, ui->tvGroups})
        list->header()->setStretchLastSection(true);

    connect(ui->tvUsers, &QTreeWidget::itemSelectionChanged, this, &TfrmSYS_Console::updateControls);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmSYS_Console::btnAddClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmSYS_Console::btnDeleteClick);
    connect(ui->btnRestore, &QPushButton::clicked, this, &TfrmSYS_Console::btnRestoreClick);
    connect(ui->btnResetPassword, &QPushButton::clicked, this, &TfrmSYS_Console::btnResetPasswordClick);
    connect(ui->btnRefresh, &QPushButton::clicked, this, [this] {
        updateRights();
        reload(selectedUserId());
    });
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    // The record of the SQL console's runs and who is signed in, for administrators only: the
    // signed-in user's own flag, whatever the window was opened with.
    if (Global().GetUser().IsAdmin)
        addPage(new Tarvo::Console::ConsoleLogPanel(this), QStringLiteral("SQL执行记录"));
    if (Global().GetUser().IsAdmin) {
        const TZQConfiguration &configuration = Global().GetConfiguration();
        Tarvo::Console::OnlineUsers source(Global().GetDBAccess(),
                                           configuration.GetConnectMode()
                                               == TZQConfiguration::DirectConnectMode,
                                           Global().GetAccount().Name);
        source.setLapse(std::chrono::seconds(configuration.presenceLapseSeconds()));
        m_onlineUsers = new Tarvo::Console::OnlineUsersPanel(std::move(source));
        addPage(m_onlineUsers, QStringLiteral("在线用户"));
        connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
            if (m_pages->widget(index) == m_onlineUsers)
                m_onlineUsers->refresh();
        });
    }
    Tarvo::describeComponents(this);

    reload();
    updateRights();
}

TfrmSYS_Console::~TfrmSYS_Console() = default;

void TfrmSYS_Console::addPage(QWidget *page, const QString &title)
{
    if (!m_pages) {
        m_pages = new QTabWidget(this);
        m_pages->setObjectName(QStringLiteral("pcPages"));
        auto users = new QWidget;
        users->setObjectName(QStringLiteral("tsUsers"));
        auto usersLayout = new QVBoxLayout(users);
        usersLayout->setContentsMargins(0, 0, 0, 0);
        for (QLayout *part :
             {static_cast<QLayout *>(ui->hlLists), static_cast<QLayout *>(ui->hlEdit)}) {
            ui->vlMain->removeItem(part);
            part->setParent(nullptr);
            usersLayout->addLayout(part, part == ui->hlLists ? 1 : 0);
        }
        m_pages->addTab(users, QStringLiteral("用户和用户组"));
        ui->vlMain->insertWidget(0, m_pages, 1);
    }
    m_pages->addTab(page, title);
}

void TfrmSYS_Console::setUserID(int id)
{
    m_userId = id;
    updateRights();
}

void TfrmSYS_Console::setIsAdmin(bool admin)
{
    m_isAdmin = admin;
    updateControls();
}

void TfrmSYS_Console::updateRights()
{
    bool administrator = false;
    m_rightsError.clear();
    // A failed look-up leaves the window read-only; the reason shows in the note.
    if (m_userId > 0 && !m_directory.isAdministrator(m_userId, &administrator))
        m_rightsError = m_directory.lastError();
    m_canEdit = administrator;
    updateControls();
}

int TfrmSYS_Console::selectedUserId() const
{
    const QList<QTreeWidgetItem *> selected = ui->tvUsers->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
}

const UserEntry *TfrmSYS_Console::selectedUser() const
{
    const int id = selectedUserId();
    for (const UserEntry &user : m_users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

void TfrmSYS_Console::updateControls()
{
    const UserEntry *user = selectedUser();
    ui->btnDelete->setEnabled(m_canEdit && user && !user->deleted);
    ui->btnRestore->setEnabled(m_canEdit && user && user->deleted);
    ui->gbAddUser->setEnabled(m_canEdit);
    ui->gbResetPassword->setEnabled(m_canEdit && user && !user->deleted);
    ui->lblSelectedUser->setText(user ? userText(*user) : QStringLiteral("（请在用户列表中选择）"));

    QString note = m_canEdit ? QStringLiteral("您是系统管理员，可以新增、删除、恢复用户和重置密码。")
                             : QStringLiteral("只有系统管理员组的用户可以修改用户和密码，您只能查看。");
    if (!m_rightsError.isEmpty())
        note += QStringLiteral("（%1）").arg(m_rightsError);
    if (m_isAdmin)
        note += QStringLiteral("（由管理员入口打开）");
    ui->lblNote->setText(note);
}

void TfrmSYS_Console::reload(int selectUserId)
{
    QList<GroupEntry> groups;
    if (!m_directory.load(&m_users, &groups)) {
        m_users.clear();
        DlgError(QStringLiteral("无法读取用户：%1").arg(m_directory.lastError()));
    }

    ui->tvUsers->clear();
    QTreeWidgetItem *select = nullptr;
    const QColor deletedColor = palette().color(QPalette::Disabled, QPalette::Text);
    for (const UserEntry &user : std::as_const(m_users)) {
        auto item = new QTreeWidgetItem(ui->tvUsers,
                                        {user.number, user.name, user.groupName,
                                         user.deleted ? QStringLiteral("已删除") : QStringLiteral("正常")});
        item->setData(0, Qt::UserRole, user.id);
        if (user.deleted) {
            for (int column = 0; column < item->columnCount(); ++column)
                item->setForeground(column, deletedColor);
        }
        if (user.id == selectUserId)
            select = item;
    }
    if (select) {
        ui->tvUsers->setCurrentItem(select);
        select->setSelected(true);
    }

    ui->tvGroups->clear();
    const int chosenGroup = ui->cbbGroup->currentData().toInt();
    ui->cbbGroup->clear();
    for (const GroupEntry &group : std::as_const(groups)) {
        auto groupItem = new QTreeWidgetItem(ui->tvGroups, {group.name, group.number});
        for (const UserEntry &user : std::as_const(m_users)) {
            if (user.group == group.id && !user.deleted)
                new QTreeWidgetItem(groupItem, {user.name, user.number});
        }
        ui->cbbGroup->addItem(group.name, group.id);
    }
    ui->tvGroups->expandAll();
    // Room between the columns; the last one takes what is left.
    const int padding = fontMetrics().horizontalAdvance(QLatin1Char('x')) * 3;
    for (QTreeWidget *list : {ui->tvUsers, ui->tvGroups}) {
        for (int column = 0; column < list->columnCount() - 1; ++column) {
            list->resizeColumnToContents(column);
            list->setColumnWidth(column, list->columnWidth(column) + padding);
        }
    }
    // New users go to the ordinary users' group unless another was chosen.
    int groupIndex = ui->cbbGroup->findData(chosenGroup);
    if (groupIndex < 0)
        groupIndex = ui->cbbGroup->findData(UserDirectory::AdministratorGroup + 1);
    ui->cbbGroup->setCurrentIndex(qMax(groupIndex, 0));
    updateControls();
}

void TfrmSYS_Console::btnAddClick()
{
    if (!m_canEdit)
        return;
    const QString password = ui->edtPassword->text();
    if (password != ui->edtConfirm->text()) {
        DlgError(QStringLiteral("两次输入的密码不一致！"));
        refocus(ui->edtConfirm);
        return;
    }
    if (password.isEmpty()
        && !DlgQuery(QStringLiteral("没有输入密码，新用户登录时不需要密码。确定要这样新增吗？"))) {
        refocus(ui->edtPassword);
        return;
    }
    const QString number = ui->edtNumber->text().trimmed();
    if (!m_directory.addUser(number, ui->edtName->text(), ui->cbbGroup->currentData().toInt(),
                             password)) {
        DlgError(m_directory.lastError());
        return;
    }
    for (QLineEdit *edit : {ui->edtNumber, ui->edtName, ui->edtPassword, ui->edtConfirm})
        edit->clear();
    reload(selectedUserId());
    DlgHint(QStringLiteral("用户“%1”已新增。").arg(number));
    ui->edtNumber->setFocus();
}

void TfrmSYS_Console::btnDeleteClick()
{
    const UserEntry *user = selectedUser();
    if (!m_canEdit || !user)
        return;
    if (user->id == m_userId) {
        DlgError(QStringLiteral("不能删除您自己正在使用的用户。"));
        return;
    }
    const int id = user->id;
    if (!DlgQuery(QStringLiteral("确定要删除用户“%1”吗？删除后该用户不能再登录，以后可以恢复。")
                      .arg(userText(*user))))
        return;
    if (!m_directory.setDeleted(id, true))
        DlgError(m_directory.lastError());
    reload(id);
}

void TfrmSYS_Console::btnRestoreClick()
{
    const UserEntry *user = selectedUser();
    if (!m_canEdit || !user)
        return;
    const int id = user->id;
    if (!m_directory.setDeleted(id, false))
        DlgError(m_directory.lastError());
    reload(id);
}

void TfrmSYS_Console::btnResetPasswordClick()
{
    const UserEntry *user = selectedUser();
    if (!m_canEdit || !user)
        return;
    const QString who = userText(*user);
    const QString password = ui->edtResetPassword->text();
    if (password != ui->edtResetConfirm->text()) {
        DlgError(QStringLiteral("两次输入的密码不一致！"));
        refocus(ui->edtResetConfirm);
        return;
    }
    if (password.isEmpty()
        && !DlgQuery(QStringLiteral("新密码为空，用户“%1”以后登录时不需要密码。确定吗？").arg(who))) {
        refocus(ui->edtResetPassword);
        return;
    }
    if (!m_directory.resetPassword(user->id, password)) {
        DlgError(m_directory.lastError());
        return;
    }
    ui->edtResetPassword->clear();
    ui->edtResetConfirm->clear();
    DlgHint(QStringLiteral("用户“%1”的密码已重置。").arg(who));
}
