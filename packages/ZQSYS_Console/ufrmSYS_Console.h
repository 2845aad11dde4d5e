#pragma once

#include "UserDirectory.h"

#include <QWidget>

#include <memory>

class QTabWidget;
namespace Tarvo::Console {
class OnlineUsersPanel;
}

namespace Ui {
class TfrmSYS_Console;
}

// "主控台编辑器": the users and groups of the account set for its administrators. Lists the users
// (number, name, group, deleted or not) and the groups with their members; adds users, marks
// them deleted or restores them and resets passwords.
//
// UserID is the user working with the window. Changes are open to members of the
// administrators' group only, looked up in the account set for UserID; anyone else may look.
// IsAdmin changes no right (the main window always passes false), it only says in the note
// that the window was opened from an administrator's entry. Nobody can delete their own user.
//
// A signed-in administrator (the signed-in user's own IsAdmin) also finds the page "在线用户":
// who is signed in to the account set now.
class TfrmSYS_Console final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int UserID READ UserID WRITE setUserID)
    Q_PROPERTY(bool IsAdmin READ IsAdmin WRITE setIsAdmin)

public:
    explicit TfrmSYS_Console(QWidget *owner = nullptr);
    ~TfrmSYS_Console() override;

    int UserID() const { return m_userId; }
    void setUserID(int id);
    bool IsAdmin() const { return m_isAdmin; }
    void setIsAdmin(bool admin);

    bool canEdit() const { return m_canEdit; }
    // The page "在线用户"; null for a user who is no administrator.
    Tarvo::Console::OnlineUsersPanel *onlineUsers() const { return m_onlineUsers; }

private:
    // Reads users and groups again, keeping `selectUserId` selected where it still exists.
    void reload(int selectUserId = -1);
    void updateRights();
    // Puts `page` on a page of its own; the users and groups become the first page.
    void addPage(QWidget *page, const QString &title);
    void updateControls();
    const Tarvo::Console::UserEntry *selectedUser() const;
    int selectedUserId() const;

    void btnAddClick();
    void btnDeleteClick();
    void btnRestoreClick();
    void btnResetPasswordClick();

    std::unique_ptr<Ui::TfrmSYS_Console> ui;
    Tarvo::Console::UserDirectory m_directory;
    QList<Tarvo::Console::UserEntry> m_users;
    int m_userId = 0;
    bool m_isAdmin = false;
    bool m_canEdit = false;
    QString m_rightsError;
    QTabWidget *m_pages = nullptr;
    Tarvo::Console::OnlineUsersPanel *m_onlineUsers = nullptr;
};
