#include "OnlineUsersPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Tarvo::Console {

namespace {
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
} // namespace

OnlineUsersPanel::OnlineUsersPanel(OnlineUsers source, QWidget *parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_list(new QTreeWidget(this))
    , m_note(new QLabel(this))
    , m_refresh(new QPushButton(QStringLiteral("刷新(&R)"), this))
{
    setObjectName(QStringLiteral("pnlOnlineUsers"));
    m_list->setObjectName(QStringLiteral("tvOnlineUsers"));
    m_list->setAccessibleName(QStringLiteral("在线用户"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("用户"),
                             QStringLiteral("计算机"),
                             QStringLiteral("账套"),
                             QStringLiteral("方式"),
                             QStringLiteral("登录时间"),
                             QStringLiteral("最后心跳")});
    m_list->header()->setStretchLastSection(true);
    m_note->setObjectName(QStringLiteral("lblOnlineNote"));
    m_note->setWordWrap(true);
    m_refresh->setObjectName(QStringLiteral("btnRefreshOnline"));
    m_refresh->setAutoDefault(false);

    auto footer = new QHBoxLayout;
    footer->addWidget(m_note, 1);
    footer->addWidget(m_refresh);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(footer);

    connect(m_refresh, &QPushButton::clicked, this, &OnlineUsersPanel::refresh);
}

void OnlineUsersPanel::refresh()
{
    m_list->clear();
    const auto users = m_source.read();
    if (!users) {
        m_note->setText(QStringLiteral("无法读取在线用户：%1").arg(users.error()));
        return;
    }
    for (const OnlineUser &user : *users) {
        new QTreeWidgetItem(m_list,
                            {user.user,
                             user.computer,
                             user.accountSet,
                             user.mode,
                             timeText(user.signedInAt),
                             timeText(user.lastHeartbeat)});
    }
    const int padding = fontMetrics().horizontalAdvance(QLatin1Char('x')) * 3;
    for (int column = 0; column < m_list->columnCount() - 1; ++column) {
        m_list->resizeColumnToContents(column);
        m_list->setColumnWidth(column, m_list->columnWidth(column) + padding);
    }
    m_note->setText(QStringLiteral("共 %1 个用户在线（%2 刷新）。")
                        .arg(users->size())
                        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

} // namespace Tarvo::Console
