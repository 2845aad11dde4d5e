#pragma once

#include "PopupForm.h"

class QLabel;

// The notice of a bill announced to the signed-in user: its type's title and its number, both
// links that open the bill as a tab of the main window when the user may view it. A screen
// reader announces it as it appears: "单据提醒" and both lines.
class TfrmSYS_CheckInfo : public TZQPopupFrom
{
    Q_OBJECT
    Q_PROPERTY(QString NameEx READ NameEx WRITE setNameEx)
    Q_PROPERTY(QString BillNo READ BillNo WRITE setBillNo)
    Q_PROPERTY(int InterID MEMBER FInterID)
    Q_PROPERTY(int TranType MEMBER FTranType)

public:
    explicit TfrmSYS_CheckInfo(QWidget *owner = nullptr);

    QString NameEx() const;
    void setNameEx(const QString &name);
    QString BillNo() const;
    void setBillNo(const QString &billNo);

public slots:
    void lblBillNOClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMessage();

    QLabel *RzLabel1;
    QLabel *RzLabel2;
    QLabel *lblName;
    QLabel *lblBillNO;
    int FInterID = 0;
    int FTranType = 0;
};
