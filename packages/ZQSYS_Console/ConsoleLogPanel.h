#pragma once

#include <QGroupBox>

class QLabel;
class QTreeWidget;

namespace Tarvo::Console {

// "SQL执行记录": the SQL console's runs in the account set (T_SYS_ConsoleLog), newest first:
// operator, computer, start, duration, rows, outcome and statement. Only administrators are
// shown it; it reads through the data-access layer when made and on "刷新".
class ConsoleLogPanel final : public QGroupBox
{
    Q_OBJECT

public:
    // The newest this many runs are listed.
    static constexpr int MaxRows = 500;

    explicit ConsoleLogPanel(QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    void reload();

private:
    QTreeWidget *m_list;
    QLabel *m_problem;
};

} // namespace Tarvo::Console
