#include "AutoWarnings.h"

#include "AccountOptions.h"

#include "DBAccess.h"
#include "DataSet.h"
#include "AccountSetOptions.h"
#include "BusinessStatements.h"
#include "ShellStatements.h"
#include "PasswordEncoding.h"

#include <algorithm>

namespace Tarvo::Business {

namespace {

// Users (not groups) that may sign in, as "number name" texts, for `condition` on S1.
QStringList activeUsers(IDBAccess &access, const QString &condition)
{
    DataSet rows;
    access.OpenDataSet(rows, activeUsersQuery(condition));
    QStringList users;
    for (int row = 0; row < rows.rowCount(); ++row)
        users << rows.value(row, 0).toString() + QLatin1Char(' ') + rows.value(row, 1).toString();
    return users;
}

void checkOptions(IDBAccess &access, QList<AutoWarning> &warnings)
{
    DataSet rows;
    access.OpenDataSet(rows, Sql::icSettingsQuery());
    const int keyColumn = rows.columnIndex(QStringLiteral("FKey"));
    const int valueColumn = rows.columnIndex(QStringLiteral("FValue"));
    QString closed;
    bool closedFound = false;
    for (const OptionKey &option : accountOptionKeys()) {
        if (!isIntegerCategory(option.category))
            continue;
        // The first row of a key counts, as for the login.
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.value(row, keyColumn).toString() != option.key)
                continue;
            const QVariant value = rows.value(row, valueColumn);
            if (!value.isNull() && !integerOption(value.toString())) {
                warnings.append({AutoWarning::Error, QStringLiteral("账套选项"),
                                 QStringLiteral("“%1”（IC/%2）的值“%3”不是整数，下次登录可能失败。"
                                                "请在账套选项中改正。")
                                     .arg(option.label, option.key, value.toString())});
            }
            if (option.key == Sql::Options::Closed) {
                closedFound = true;
                closed = value.toString();
            }
            break;
        }
    }
    if (!closedFound || integerOption(closed).value_or(0) != 1) {
        warnings.append({AutoWarning::Hint, QStringLiteral("账套"),
                         QStringLiteral("账套尚未开账，业务单据暂时不能使用。")});
    }
}

} // namespace

QList<AutoWarning> collectAutoWarnings(IDBAccess &access)
{
    QList<AutoWarning> warnings;
    checkOptions(access, warnings);

    for (const QString &user : activeUsers(access, emptyPasswordCondition(EncodeString(QString())))) {
        warnings.append({AutoWarning::Warning, QStringLiteral("用户"),
                         QStringLiteral("用户“%1”没有设置密码。").arg(user)});
    }
    for (const QString &user : activeUsers(access, noDepartmentCondition())) {
        warnings.append({AutoWarning::Hint, QStringLiteral("用户"),
                         QStringLiteral("用户“%1”没有所属部门。").arg(user)});
    }

    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const AutoWarning &a, const AutoWarning &b) { return a.level < b.level; });
    return warnings;
}

QString levelText(AutoWarning::Level level)
{
    switch (level) {
    case AutoWarning::Error:
        return QStringLiteral("错误");
    case AutoWarning::Warning:
        return QStringLiteral("警告");
    case AutoWarning::Hint:
        break;
    }
    return QStringLiteral("提示");
}

} // namespace Tarvo::Business
