#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Tarvo::Database {
class AccountSetAdmin;
}

// "账套管理": the catalogue of the stored settings' server as a list, with renaming and removing
// of account sets. Removing asks twice and drops the database only on a second yes.
class TfrmSYS_AccountMgr final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSYS_AccountMgr(QWidget *parent = nullptr);
    ~TfrmSYS_AccountMgr() override;

private:
    enum Column { NumberColumn, NameColumn, HostColumn, DataBaseColumn };

    // Reads the catalogue again, keeping the account set `selectId` selected where it still
    // exists (else the first row).
    void reload(int selectId = -1);
    void renameAccountSet();
    void removeAccountSet();
    void updateButtons();
    QTreeWidgetItem *selectedItem() const;
    static int accountSetId(const QTreeWidgetItem *item);

    QTreeWidget *m_list = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_close = nullptr;

    std::unique_ptr<Tarvo::Database::AccountSetAdmin> m_admin;
};
