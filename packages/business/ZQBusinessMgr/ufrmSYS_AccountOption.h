#pragma once

#include "AccountOptions.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "账套选项" (module 1001): the account set's options of T_SYS_ProFile as a form, one tab per
// category. 'IC' and 'General' can be changed, 'SYSTEM' is shown only. Saving writes every
// changed option in one batch that runs as one transaction: an existing row is updated, a
// missing one inserted. Every 'IC' value must be an integer, or nothing is written, since the
// next login would stop on it. Only administrators may save; anyone may look.
class TfrmSYS_AccountOption final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int BillID READ BillID WRITE setBillID)

public:
    explicit TfrmSYS_AccountOption(QWidget *owner = nullptr);

    int BillID() const { return m_billId; }
    void setBillID(int id) { m_billId = id; }

private:
    struct Field
    {
        Tarvo::Business::OptionKey option;
        QLineEdit *edit = nullptr;
        bool stored = false; // the account set has a row for it
        bool storedNull = false;
        QString storedValue;
    };

    QWidget *createPage(const QString &category, int columns);
    // Reads the options again; false when they cannot be read (the reason was shown).
    bool reload();
    void btnSaveClick();

    int m_billId = 0;
    bool m_canSave = false;
    QList<Field> m_fields;
    QTabWidget *m_pages = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_close = nullptr;
};
