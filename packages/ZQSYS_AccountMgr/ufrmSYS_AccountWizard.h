#pragma once

#include <QDialog>

#include "ConnectionSettings.h"

#include <memory>

class QLineEdit;

namespace Tarvo::Database {
class AccountSetAdmin;
}

// "新建账套": creates an account set (catalogue entry, database, first administrator) on the
// catalogue server of the stored settings. Closes with Accepted once the set exists; a refused
// or failed attempt leaves the dialog open with everything as typed.
class TfrmSYS_AccountWizard final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSYS_AccountWizard(QWidget *parent = nullptr);
    ~TfrmSYS_AccountWizard() override;

private:
    void createAccountSet();
    // Shows `hint` and puts the cursor into `field`.
    void refuse(QLineEdit *field, const QString &hint);

    QLineEdit *m_name = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_loginPassword = nullptr;
    QLineEdit *m_adminNumber = nullptr;
    QLineEdit *m_adminPassword = nullptr;
    QLineEdit *m_confirmPassword = nullptr;

    // Company and database follow name and number until the user types into them.
    bool m_companyTyped = false;
    bool m_databaseTyped = false;

    // The new set's server, login and password start as the catalogue's; the rest of its
    // settings (Windows authentication) follows the catalogue's.
    Tarvo::Database::ConnectionSettings m_catalogue;
    std::unique_ptr<Tarvo::Database::AccountSetAdmin> m_admin;
};
