#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QTreeWidget;

namespace Tarvo::Database {
class DatabaseConnection;
struct ConnectionSettings;
}

namespace Ui {
class TfrmSYS_BaseAccount;
}

// The server and account-set settings of the direct login ("账套设置"), opened modally from the
// login window. It opens empty apart from the user "sa" and never reads the stored settings.
// Enter in the server box, or a server chosen from its list, previews that server's account sets
// in lvList(). OK ends with 1 after storing the settings string
// "User=…;PassWord=…;Host=…;IsWinNT=False" in the configuration; Cancel and the close box end
// with 2 and store nothing.
class TfrmSYS_BaseAccount : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSYS_BaseAccount(QWidget *parent = nullptr);
    ~TfrmSYS_BaseAccount() override;

    // The account-set preview; the login window reads the selected item's caption after exec().
    QTreeWidget *lvList() const;

    // The close box and Escape act as Cancel, ending with 2 rather than QDialog's 0.
    void reject() override;

public slots:
    void FormCreate();
    void cbbServerKeyPress();
    void cbbServerSelect();
    void btnOKClick();
    void btnExitClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool BrowseServers(QStringList &items);
    // The login the dialog's fields describe.
    Tarvo::Database::ConnectionSettings server() const;
    void ListAccountSets();

    std::unique_ptr<Ui::TfrmSYS_BaseAccount> m_ui;
    // The preview's connection to the server's master database; open until the dialog goes.
    std::unique_ptr<Tarvo::Database::DatabaseConnection> con1;
    bool m_centred = false;
};
