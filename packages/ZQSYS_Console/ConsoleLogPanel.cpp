#include "ConsoleLogPanel.h"

#include "ConsoleLogStatements.h"
#include "DBAccess.h"
#include "DataSet.h"
#include "Global.h"
#include "ZQException.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ConsoleLog = Tarvo::Sql::ConsoleLog;

namespace Tarvo::Console {

ConsoleLogPanel::ConsoleLogPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("SQL执行记录"), parent)
    , m_list(new QTreeWidget(this))
    , m_problem(new QLabel(this))
{
    setObjectName(QStringLiteral("gbConsoleLog"));
    m_list->setObjectName(QStringLiteral("tvConsoleLog"));
    m_list->setAccessibleName(title());
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("操作员"),
                             QStringLiteral("计算机"),
                             QStringLiteral("开始时间"),
                             QStringLiteral("用时（毫秒）"),
                             QStringLiteral("行数"),
                             QStringLiteral("结果"),
                             QStringLiteral("语句")});
    m_list->header()->setStretchLastSection(true);
    m_problem->setObjectName(QStringLiteral("lblConsoleLogProblem"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("btnConsoleLogRefresh"));
    refresh->setAutoDefault(false);
    connect(refresh, &QPushButton::clicked, this, &ConsoleLogPanel::reload);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_problem);
    buttons->addStretch(1);
    buttons->addWidget(refresh);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    reload();
}

void ConsoleLogPanel::reload()
{
    m_list->clear();
    m_problem->hide();
    const auto access = Global().GetDBAccess();
    if (!access)
        return;
    DataSet runs;
    try {
        // An account set where the console never ran has no log yet.
        if (access->GetValue(ConsoleLog::tableExistsQuery()).isNull())
            return;
        access->OpenDataSet(runs, ConsoleLog::listQuery(MaxRows));
    } catch (const ZQException &error) {
        m_problem->setText(QStringLiteral("无法读取SQL执行记录：%1").arg(error.message()));
        m_problem->show();
        return;
    }
    for (int row = 0; row < runs.rowCount(); ++row) {
        const auto text = [&](int column) {
            return runs.value(row, column).toString();
        };
        QString start = text(3);
        if (const QDateTime moment = runs.value(row, 3).toDateTime(); moment.isValid())
            start = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            start = start.left(19);
        QString outcome = text(6);
        if (!text(7).isEmpty())
            outcome += QStringLiteral("：") + text(7);
        const QString statement = text(9);
        QString firstLine = statement.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (firstLine != statement.trimmed())
            firstLine += QStringLiteral(" …");
        auto *item = new QTreeWidgetItem(m_list,
                                         {QStringLiteral("%1（%2）").arg(text(1), text(0)),
                                          text(2),
                                          start,
                                          text(4),
                                          runs.value(row, 5).isNull() ? QString() : text(5),
                                          outcome,
                                          text(8) + QStringLiteral("：") + firstLine});
        item->setToolTip(5, outcome);
        item->setToolTip(6, statement);
        for (int column : {3, 4})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int column = 0; column + 1 < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
}

} // namespace Tarvo::Console
