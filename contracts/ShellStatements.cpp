#include "ShellStatements.h"

#include "SqlLiteral.h"

#include <QStringList>

namespace Tarvo::Sql {

QString catalogueExistsQuery()
{
    return QStringLiteral("SELECT * \nFROM   master.dbo.sysobjects \nWHERE  id = "
                          "OBJECT_ID(N'[dbo].[T_SYS_AccountList]') \n       AND TYPE IN (N'U')");
}

QString catalogueCreateTable()
{
    static const QStringList lines{
        QStringLiteral("CREATE TABLE [dbo].[T_SYS_AccountList]("),
        QStringLiteral("\t[FId] [int] IDENTITY(1,1) NOT NULL,"),
        QStringLiteral("\t[FNumber] [varchar](50) NULL,"),
        QStringLiteral("\t[FName] [varchar](50) NULL,"),
        QStringLiteral("\t[FCreateDateTime] [datetime] NULL,"),
        QStringLiteral("\t[FBackupDateTime] [datetime] NULL,"),
        QStringLiteral("\t[FIsWinNT] [bit] NULL,"),
        QStringLiteral("\t[FHost] [varchar](50) NULL,"),
        QStringLiteral("\t[FDataBase] [varchar](50) NULL,"),
        QStringLiteral("\t[FUser] [varchar](50) NULL,"),
        QStringLiteral("\t[FPassWord] [varchar](50) NULL,"),
        QStringLiteral("\t[FVersion] [varchar](50) NULL,"),
        QStringLiteral(" CONSTRAINT [PK_T_SYS_AccountList] PRIMARY KEY CLUSTERED "),
        QStringLiteral("("),
        QStringLiteral("\t[FId] ASC"),
        QStringLiteral(") ON [PRIMARY]"),
        QStringLiteral(") ON [PRIMARY]"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString catalogueListQuery()
{
    return QStringLiteral("select * from T_SYS_AccountList");
}

QString versionQuery()
{
    return QStringLiteral("Select ISNULL(FValue,'1.0.0.1') From T_SYS_ProFile  WHERE  "
                          "FCategory = 'SYSTEM' And FKey = 'VERSION'");
}

namespace {

// The user query is this head, the user number's literal, the middle and the password's literal.
const QString &userQueryHead()
{
    static const QString head = QStringLiteral(
        "SELECT S1.FUserID, \n"
        "       S1.FNumber, \n"
        "       S1.FName, \n"
        "       S1.FDeptID, \n"
        "       S1.FSonID, \n"
        "       S1.FOwnBillOnly, \n"
        "       ( \n"
        "           SELECT S4.FNumber \n"
        "           FROM   T_BI_SonCompany S4 \n"
        "           WHERE  S1.FSonID = S4.FItemID \n"
        "       ) AS FSonNumber,\n"
        "       S1.FPrimarygroup, \n"
        "       ( \n"
        "           SELECT S2.FName \n"
        "           FROM   T_SYS_User S2 \n"
        "           WHERE  S1.FPrimarygroup = S2.FUserID \n"
        "       ) AS FPrimarygroupName, \n"
        "       ( \n"
        "           SELECT S3.FName \n"
        "           FROM   T_BI_Department S3 \n"
        "           WHERE  S1.FDeptID = S3.FItemID \n"
        "       ) AS FDeptName \n"
        "FROM   T_SYS_User S1 \n"
        "WHERE  S1.FUserID <> S1.FPrimarygroup \n"
        "       AND FDeleted = 0 \n"
        "       AND FNumber = ");
    return head;
}

const QString &userQueryMiddle()
{
    static const QString middle = QStringLiteral(" \n       AND FSID = ");
    return middle;
}

// Reads the string literal '…' or N'…' (inner quotes doubled) that starts at `at`; moves `at`
// behind it. Nothing when no complete literal starts there.
std::optional<QString> readLiteral(const QString &sql, qsizetype &at)
{
    qsizetype i = at;
    if (i < sql.size() && sql[i] == QLatin1Char('N'))
        ++i;
    if (i >= sql.size() || sql[i] != QLatin1Char('\''))
        return std::nullopt;
    QString text;
    for (++i; i < sql.size(); ++i) {
        if (sql[i] != QLatin1Char('\'')) {
            text += sql[i];
            continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\'')) {
            text += QLatin1Char('\'');
            ++i;
            continue;
        }
        at = i + 1;
        return text;
    }
    return std::nullopt;
}

} // namespace

QString userQuery(const QString &userNumber, const QString &encodedPassword)
{
    return userQueryHead() + quoted(userNumber) + userQueryMiddle() + quoted(encodedPassword);
}

std::optional<UserQueryLiterals> parseUserQuery(const QString &sql)
{
    if (!sql.startsWith(userQueryHead()))
        return std::nullopt;
    qsizetype at = userQueryHead().size();
    const std::optional<QString> number = readLiteral(sql, at);
    if (!number || QStringView(sql).mid(at, userQueryMiddle().size()) != userQueryMiddle())
        return std::nullopt;
    at += userQueryMiddle().size();
    const std::optional<QString> password = readLiteral(sql, at);
    if (!password || at != sql.size())
        return std::nullopt;
    return UserQueryLiterals{*number, *password};
}

QString icSettingsQuery()
{
    return QStringLiteral(" SELECT * FROM T_SYS_ProFile WHERE FCategory='IC' ");
}

QString generalSettingsQuery()
{
    return QStringLiteral(" SELECT * FROM T_SYS_ProFile WHERE FCategory='General' ");
}

QString logRowStatement(int userId, int sonId, const QString &computer, const QString &logText)
{
    return QStringLiteral("Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) Values(")
           + QString::number(userId) + QStringLiteral(",") + QStringLiteral("0") + QStringLiteral(",")
           + QStringLiteral("getdate(),") + QString::number(sonId) + QStringLiteral(",")
           + quoted(computer) + QStringLiteral(",") + quoted(logText) + QStringLiteral(")");
}

QString loginLogText(const QString &userName)
{
    return QStringLiteral("用户【") + userName + QStringLiteral("】登录系统");
}

QString logoutLogText(const QString &userName)
{
    return QStringLiteral("用户【") + userName + QStringLiteral("】退出系统");
}

QString logClearDayQuery()
{
    return QStringLiteral(" SELECT FValue FROM T_SYS_ProFile   WHERE FCategory = 'IC' AND FKey = 'LogClearDay'");
}

int logKeepDays(const QVariant &value)
{
    bool ok = false;
    const int days = value.isNull() ? 0 : value.toString().trimmed().toInt(&ok);
    return ok && days > 0 ? days : 30;
}

QString logPurgeStatement(const QString &cutoffLiteral)
{
    return QStringLiteral("Delete From t_Sys_Log Where FDate < ") + cutoffLiteral;
}

QString billTitleQuery(int billId)
{
    return QStringLiteral("SELECT ISNULL(FUserTitleName,'') FROM T_SYS_Menu  Where FAcctType=0 And FBillID=")
           + QString::number(billId);
}

} // namespace Tarvo::Sql
