#pragma once

#include <QWidget>

class QLabel;

// The sales-order bill (bill type 2001), opened as a tab of the main window for one bill:
// BillID is the bill type, InterID the bill's internal number (0 for a new bill), Operation how
// it was opened (4: to view, read-only). The account set holds no sales-order tables yet, so
// the window shows which bill it stands for and how it was opened, and holds no bill lines.
class TfrmBill_SalesOrder final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int BillID READ BillID WRITE setBillID)
    Q_PROPERTY(int InterID READ InterID WRITE setInterID)
    Q_PROPERTY(int Operation READ Operation WRITE setOperation)

public:
    static constexpr int ViewOperation = 4;

    explicit TfrmBill_SalesOrder(QWidget *owner = nullptr);

    int BillID() const { return m_billId; }
    void setBillID(int id);
    int InterID() const { return m_interId; }
    void setInterID(int id);
    int Operation() const { return m_operation; }
    void setOperation(int operation);

    bool isReadOnly() const { return m_operation == ViewOperation; }

private:
    void updateView();

    int m_billId = 0;
    int m_interId = 0;
    int m_operation = 0;
    QString m_billName;
    QLabel *m_billType = nullptr;
    QLabel *m_interIdText = nullptr;
    QLabel *m_operationText = nullptr;
};
