#include "ufrmSYS_CheckInfo.h"

#include "Accessibility.h"
#include "AuthorMgr.h"
#include "Dialogs.h"
#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

TfrmSYS_CheckInfo::TfrmSYS_CheckInfo(QWidget *owner)
    : TZQPopupFrom(owner)
{
    setObjectName(QStringLiteral("TfrmSYS_CheckInfo"));
    setWindowTitle(QStringLiteral("单据提醒"));
    QFrame *container = ContainerForm();
    QFont text = font();
    text.setPixelSize(12);

    const auto label = [container](const char *name, const QString &caption, int left, int top) {
        auto widget = new QLabel(caption, container);
        widget->setObjectName(QLatin1String(name));
        widget->move(left, top);
        widget->setAttribute(Qt::WA_TranslucentBackground);
        return widget;
    };
    RzLabel1 = label("RzLabel1", QStringLiteral("单据名称："), 10, 38);
    RzLabel2 = label("RzLabel2", QStringLiteral("单据编号："), 10, 78);
    lblName = label("lblName", QString(), 76, 37);
    lblBillNO = label("lblBillNO", QString(), 76, 77);

    QFont link(QStringLiteral("宋体"));
    link.setPixelSize(13);
    link.setUnderline(true);
    for (QLabel *target : {lblName, lblBillNO}) {
        target->setFont(link);
        target->setForegroundRole(QPalette::Highlight);
        target->setCursor(Qt::PointingHandCursor);
        target->installEventFilter(this);
        target->setMinimumWidth(180);
    }
    RzLabel1->setBuddy(lblName);
    RzLabel2->setBuddy(lblBillNO);
    Tarvo::describeComponents(this);
}

QString TfrmSYS_CheckInfo::NameEx() const
{
    return lblName->text();
}

void TfrmSYS_CheckInfo::setNameEx(const QString &name)
{
    lblName->setText(name);
    lblName->adjustSize();
    updateMessage();
}

QString TfrmSYS_CheckInfo::BillNo() const
{
    return lblBillNO->text();
}

void TfrmSYS_CheckInfo::setBillNo(const QString &billNo)
{
    lblBillNO->setText(billNo);
    lblBillNO->adjustSize();
    updateMessage();
}

void TfrmSYS_CheckInfo::updateMessage()
{
    // Read after the title "单据提醒": both lines of the notice, as shown.
    setMessage(RzLabel1->text() + lblName->text() + QStringLiteral("，") + RzLabel2->text()
               + lblBillNO->text());
}

bool TfrmSYS_CheckInfo::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == lblName || watched == lblBillNO) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lblBillNOClick();
        return true;
    }
    return TZQPopupFrom::eventFilter(watched, event);
}

void TfrmSYS_CheckInfo::lblBillNOClick()
{
    if (!ZQAuthorMgr().Verify(FTranType, TZQAuthorMgr::ViewRight)) {
        DlgHint(QStringLiteral("您没有查看数据的权限！"), QStringLiteral("提示"), 64);
        return;
    }
    // The bill's package first: it may be the one that knows the window class.
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(FTranType); module && !module->Loaded())
        module->Load();
    const QString className = ZQModuleMgr().GetValue(FTranType, QStringLiteral("BL"));
    if (className.trimmed().isEmpty())
        return;
    ZQFormMgr().CreateForm(className,
                           nullptr,
                           {{QStringLiteral("BillID"), FTranType},
                            {QStringLiteral("InterID"), FInterID},
                            {QStringLiteral("Operation"), 4}},
                           fsMDIChild);
    close();
}
