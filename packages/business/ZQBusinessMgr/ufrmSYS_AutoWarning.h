#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// "自动预警" (module 1009): what needs attention in the signed-in account set (see
// AutoWarnings.h), most serious first, read when the window opens and on "刷新".
class TfrmSYS_AutoWarning final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int BillID READ BillID WRITE setBillID)

public:
    explicit TfrmSYS_AutoWarning(QWidget *owner = nullptr);

    int BillID() const { return m_billId; }
    void setBillID(int id) { m_billId = id; }

private:
    void refresh();

    int m_billId = 0;
    QTreeWidget *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_close = nullptr;
};
