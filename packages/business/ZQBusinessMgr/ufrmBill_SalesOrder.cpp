#include "ufrmBill_SalesOrder.h"

#include "Accessibility.h"
#include "DBAccess.h"
#include "Global.h"
#include "ModuleManager.h"
#include "ShellStatements.h"
#include "Utils.h"
#include "ZQException.h"

#include <QFormLayout>
#include <QLabel>

using Tarvo::ZQException;

namespace {

QLabel *valueLabel(const char *name)
{
    auto label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The name of bill type `billId`: the user's own title of it where the account set has one,
// else the module catalogue's caption, else the sales order's own name.
QString billName(int billId)
{
    if (const auto access = Global().GetDBAccess(); access && access->GetConnected()) {
        try {
            const QVariant title = access->GetValue(Tarvo::Sql::billTitleQuery(billId));
            if (!ZQVarIsNull(title))
                return title.toString();
        } catch (const ZQException &) {
            // An account set without the menu table still shows the bill.
        }
    }
    const QString caption = ZQModuleMgr().GetValue(billId, QStringLiteral("Caption"));
    return caption.isEmpty() ? QStringLiteral("销售订单") : caption;
}

} // namespace

TfrmBill_SalesOrder::TfrmBill_SalesOrder(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("TfrmBill_SalesOrder"));
    m_billType = valueLabel("lblBillType");
    m_interIdText = valueLabel("lblInterID");
    m_operationText = valueLabel("lblOperation");

    auto layout = new QFormLayout(this);
    const auto addRow = [layout](const char *name, const QString &caption, QLabel *value) {
        auto label = new QLabel(caption + QStringLiteral("："));
        label->setObjectName(QLatin1String(name));
        label->setBuddy(value); // a reader hears the caption with the value it labels
        layout->addRow(label, value);
    };
    addRow("lblBillTypeCaption", QStringLiteral("单据类型"), m_billType);
    addRow("lblInterIDCaption", QStringLiteral("单据内码"), m_interIdText);
    addRow("lblOperationCaption", QStringLiteral("操作方式"), m_operationText);
    m_billName = QStringLiteral("销售订单");
    updateView();
    Tarvo::describeComponents(this);
}

void TfrmBill_SalesOrder::setBillID(int id)
{
    m_billId = id;
    m_billName = billName(id);
    updateView();
}

void TfrmBill_SalesOrder::setInterID(int id)
{
    m_interId = id;
    updateView();
}

void TfrmBill_SalesOrder::setOperation(int operation)
{
    m_operation = operation;
    updateView();
}

void TfrmBill_SalesOrder::updateView()
{
    const QString bill = m_interId > 0 ? QString::number(m_interId) : QStringLiteral("新单");
    setWindowTitle(m_billName + QStringLiteral(" - ") + bill);
    m_billType->setText(QStringLiteral("%1（%2）").arg(m_billName, QString::number(m_billId)));
    m_interIdText->setText(bill);
    m_operationText->setText(isReadOnly() ? QStringLiteral("查看（只读）") : QStringLiteral("编辑"));
}
