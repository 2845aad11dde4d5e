#include "ufrmSYS_AutoWarning.h"

#include "AutoWarnings.h"
#include "FormWindow.h"

#include "Accessibility.h"
#include "DBAccess.h"
#include "Global.h"
#include "ZQException.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using Tarvo::ZQException;

using namespace Tarvo::Business;

TfrmSYS_AutoWarning::TfrmSYS_AutoWarning(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("TfrmSYS_AutoWarning"));
    setWindowTitle(QStringLiteral("自动预警"));
    resize(640, 360);

    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("lvWarnings"));
    m_list->setAccessibleName(QStringLiteral("预警列表")); // no label stands beside it
    m_list->setHeaderLabels({QStringLiteral("级别"), QStringLiteral("类别"), QStringLiteral("内容")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(true);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);

    m_refresh = new QPushButton(QStringLiteral("刷新(&F)"));
    m_refresh->setObjectName(QStringLiteral("btnRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("刷新"));
    m_close = new QPushButton(QStringLiteral("关闭(&C)"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setAccessibleName(QStringLiteral("关闭"));

    auto buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_close);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_refresh, &QPushButton::clicked, this, &TfrmSYS_AutoWarning::refresh);
    connect(m_close, &QPushButton::clicked, this, [this] { closeFormWindow(this); });
    Tarvo::describeComponents(this);
    refresh();
}

void TfrmSYS_AutoWarning::refresh()
{
    m_list->clear();
    const auto access = Global().GetDBAccess();
    QList<AutoWarning> warnings;
    try {
        if (!access || !access->GetConnected())
            throw ZQException(QStringLiteral("数据库未连接。"));
        warnings = collectAutoWarnings(*access);
    } catch (const ZQException &error) {
        // The window stays usable: "刷新" tries again.
        m_summary->setText(QStringLiteral("无法检查账套：%1").arg(error.message()));
        return;
    }
    for (const AutoWarning &warning : std::as_const(warnings))
        new QTreeWidgetItem(m_list, {levelText(warning.level), warning.category, warning.text});
    // Room between the columns; the text takes what is left.
    const int padding = m_list->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 3;
    for (int column = 0; column < 2; ++column) {
        m_list->resizeColumnToContents(column);
        m_list->setColumnWidth(column, m_list->columnWidth(column) + padding);
    }
    m_summary->setText(warnings.isEmpty() ? QStringLiteral("没有需要处理的预警。")
                                          : QStringLiteral("共 %1 条预警。").arg(warnings.size()));
}
