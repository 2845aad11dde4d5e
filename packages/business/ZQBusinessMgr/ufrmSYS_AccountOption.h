#pragma once

#include "AccountOptions.h"

#include "BaseForm.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "账套选项" (module 1001): the account set's options of T_SYS_ProFile as a form, one tab per
// category. 'IC' and 'General' can be changed, 'SYSTEM' is shown only. Saving writes every
// changed option in one batch that runs as one transaction: an existing row is updated, a
// missing one inserted. Every 'IC' value must be an integer, or nothing is written, since the
// next login would stop on it. Only administrators may save; anyone may look. Closing with
// unsaved changes asks first, also when the main window closes its tabs.
class TfrmSYS_AccountOption final : public TZQBaseForm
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
    // The options whose field differs from what was read, as statements that store them; empty
    // with the offending field in `invalid` when an 'IC' field holds no integer.
    QStringList changes(const Field **invalid) const;
    bool hasUnsavedChanges() const;
    void btnSaveClick();

    int m_billId = 0;
    bool m_canSave = false;
    bool m_loaded = false; // what the fields are compared with was read
    QList<Field> m_fields;
    QTabWidget *m_pages = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_close = nullptr;
};
