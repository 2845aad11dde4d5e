#pragma once

#include <QWidget>

// A window with the parameters a bill window takes.
class FixtureForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int BillID MEMBER m_billId)
    Q_PROPERTY(int InterID MEMBER m_interId)
    Q_PROPERTY(bool IsAdmin MEMBER m_isAdmin)

public:
    explicit FixtureForm(QWidget *owner = nullptr);

private:
    int m_billId = 0;
    int m_interId = 0;
    bool m_isAdmin = false;
};
