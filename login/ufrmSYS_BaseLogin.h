#pragma once

#include "DataSet.h"

#include <QDialog>

#include <memory>

class TZQAccountConfiguration;

namespace Tarvo::Database {
class DatabaseConnection;
struct ConnectionSettings;
}

namespace Ui {
class TfrmSYS_BaseLogin;
}

// The login window of direct mode: lists the account sets of the catalogue server's master
// database, signs the user in to the chosen one, and closes with result 1 once the signed-in
// state is complete (user, account set, company and settings, business packages).
class TfrmSYS_BaseLogin : public QDialog
{
    Q_OBJECT
    // The catalogue server's login, refilled from the stored settings string at every load.
    Q_PROPERTY(QString User MEMBER FUser)
    Q_PROPERTY(bool IsWinNT MEMBER FIsWinNT)
    Q_PROPERTY(QString DataBase MEMBER FDataBase)
    Q_PROPERTY(QString PassWord MEMBER FPassWord)
    Q_PROPERTY(QString Host MEMBER FHost)

public:
    explicit TfrmSYS_BaseLogin(QWidget *owner = nullptr);
    ~TfrmSYS_BaseLogin() override;

    // The login profile; made on first use, owned by the window.
    TZQAccountConfiguration *Configuration();

    // The settings string of the selected account set (its password decoded); empty when
    // nothing is selected.
    QString GetConStr() const;
    // The OLE DB connection string to the catalogue server's master database.
    QString GetCurrentConStr() const;

    void reject() override;

private slots:
    void FormCreate();
    void FormShow();
    void lblOptionClick();
    void btnAcctMgrClick();
    void btnCreateClick();
    void btnCancelClick();
    void btnLoginClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ReadSettingsString();
    void LoadAccountList();
    // The catalogue server's login as the five properties hold it.
    Tarvo::Database::ConnectionSettings server() const;
    void selectAccountStartingWith(const QString &text);
    bool openAccountWindow(const QString &className);
    void loadPackage(const QString &fileName);

    std::unique_ptr<Ui::TfrmSYS_BaseLogin> ui;
    std::unique_ptr<TZQAccountConfiguration> FConfiguration;
    std::unique_ptr<Tarvo::Database::DatabaseConnection> con1;
    Tarvo::DataSet adsList;
    Tarvo::DataSet adsTemp;

    QString FUser;
    bool FIsWinNT = false;
    QString FDataBase;
    QString FPassWord;
    QString FHost;
};
