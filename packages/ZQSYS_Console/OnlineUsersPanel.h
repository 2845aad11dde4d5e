#pragma once

#include "OnlineUsers.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace Tarvo::Console {

// "在线用户": who is signed in to the account set now (user, computer, account set, connect
// mode, signed in at, last heartbeat), read again by "刷新". The console shows it to
// administrators only.
class OnlineUsersPanel final : public QWidget
{
    Q_OBJECT

public:
    OnlineUsersPanel(OnlineUsers source, QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    QLabel *note() const { return m_note; }
    OnlineUsers &source() { return m_source; }

    void refresh();

private:
    OnlineUsers m_source;
    QTreeWidget *m_list;
    QLabel *m_note;
    QPushButton *m_refresh;
};

} // namespace Tarvo::Console
