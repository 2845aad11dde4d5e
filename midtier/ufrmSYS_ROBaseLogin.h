#pragma once

#include "DataSet.h"
#include "PatchClient.h"

#include <QDialog>

#include <memory>

class TZQAccountConfiguration;

namespace Ui {
class TfrmSYS_ROBaseLogin;
}

// The login window of the middle tier (every connect mode but the direct one): connects the
// data-access layer to the application server with the stored channel string, lists the account
// sets the server offers and the client version its patch service announces, and signs the user
// in to the chosen account set through the server. Closes with 1 once the signed-in state is
// complete (user, account set, company and settings, cache listener, business packages); with 2
// from the cancel button, the close box, Escape, or when the upgrader has been started.
class TfrmSYS_ROBaseLogin : public QDialog
{
    Q_OBJECT

public:
    // How long the patch check waits for the service once connected (the connection itself
    // has 5000 ms).
    static constexpr int PatchReadTimeoutMs = 5000;
    static const QString UpgraderFileName; // "ZQUpgrade.exe"

    explicit TfrmSYS_ROBaseLogin(QWidget *owner = nullptr);
    ~TfrmSYS_ROBaseLogin() override;

    // The login profile; made on first use, owned by the window.
    TZQAccountConfiguration *Configuration();

    void reject() override;

private slots:
    void FormCreate();
    void FormShow();
    void lblOptionClick();
    void lblVersionClick();
    void btnLoginClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Connects with the stored channel string; every error is ignored.
    void connectToServer();
    // The account sets the server offers, in its order; nothing selected.
    void fillAccountList();
    // The newest client version the patch service announces; empty when it gave none.
    QString QueryPatchVersion();
    // The cache package's listener, pointed at the channel's host and the user port, started.
    void startCacheListener();

    std::unique_ptr<Ui::TfrmSYS_ROBaseLogin> ui;
    std::unique_ptr<TZQAccountConfiguration> FConfiguration;
    Tarvo::Patch::PatchClient TCPClient;
    Tarvo::DataSet adsTemp;
    bool m_centred = false;
};
