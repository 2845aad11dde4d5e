#include "AccountSetSchema.h"

#include "AccountSetOptions.h"
#include "NoticeStatements.h"
#include "SqlLiteral.h"

namespace Tarvo::Sql {

QStringList accountSetSchema()
{
    QStringList statements{
        QStringLiteral("CREATE TABLE T_SYS_User (\n"
                       "    FUserID int NOT NULL PRIMARY KEY,\n"
                       "    FNumber varchar(50) NOT NULL,\n"
                       "    FName nvarchar(80) NULL,\n"
                       "    FDeptID int NULL,\n"
                       "    FSonID int NULL,\n"
                       "    FOwnBillOnly bit NOT NULL DEFAULT 0,\n"
                       "    FPrimarygroup int NOT NULL,\n"
                       "    FDeleted int NOT NULL DEFAULT 0,\n"
                       "    FSID varchar(255) NULL\n"
                       ")"),
        QStringLiteral("CREATE INDEX IX_T_SYS_User_FNumber ON T_SYS_User (FNumber)"),
        QStringLiteral("CREATE TABLE T_BI_SonCompany (\n"
                       "    FItemID int NOT NULL PRIMARY KEY,\n"
                       "    FNumber varchar(50) NULL,\n"
                       "    FName nvarchar(80) NULL\n"
                       ")"),
        QStringLiteral("CREATE TABLE T_BI_Department (\n"
                       "    FItemID int NOT NULL PRIMARY KEY,\n"
                       "    FNumber varchar(50) NULL,\n"
                       "    FName nvarchar(80) NULL\n"
                       ")"),
        QStringLiteral("CREATE TABLE T_SYS_ProFile (\n"
                       "    FCategory varchar(50) NOT NULL,\n"
                       "    FKey varchar(50) NOT NULL,\n"
                       "    FValue nvarchar(255) NULL\n"
                       ")"),
        QStringLiteral("CREATE INDEX IX_T_SYS_ProFile_Key ON T_SYS_ProFile (FCategory, FKey)"),
        QStringLiteral("CREATE TABLE T_SYS_Menu (\n"
                       "    FBillID int NOT NULL,\n"
                       "    FAcctType int NOT NULL DEFAULT 0,\n"
                       "    FUserTitleName nvarchar(80) NULL\n"
                       ")"),
        QStringLiteral("CREATE INDEX IX_T_SYS_Menu_Bill ON T_SYS_Menu (FBillID, FAcctType)"),
        QStringLiteral("CREATE TABLE T_SYS_Log (\n"
                       "    FID int IDENTITY(1,1) NOT NULL,\n"
                       "    FUserID int NULL,\n"
                       "    FTranType int NULL,\n"
                       "    FDate datetime NULL,\n"
                       "    FSonID int NULL,\n"
                       "    FComputer nvarchar(80) NULL,\n"
                       "    FLog nvarchar(255) NULL,\n"
                       "    CONSTRAINT PK_T_SYS_Log PRIMARY KEY (FID)\n"
                       ")"),
        QStringLiteral("CREATE INDEX IX_T_SYS_Log_FDate ON T_SYS_Log (FDate)"),
        QStringLiteral("CREATE TABLE T_SYS_UserRight (\n"
                       "    FUserID int NOT NULL,\n"
                       "    FModuleID int NOT NULL,\n"
                       "    FRight int NOT NULL\n"
                       ")"),
        QStringLiteral("CREATE INDEX IX_T_SYS_UserRight ON T_SYS_UserRight (FModuleID, FUserID)"),
    };
    statements << Notices::schema();
    return statements;
}

QStringList accountSetSeed(const QString &version, const QString &companyName, const QDate &today)
{
    using namespace Options;
    QStringList statements{insertOptionStatement(System, Version, version)};
    for (const auto &[key, value] : icSeed(today))
        statements << insertOptionStatement(IC, key, value);
    for (const QString &key : generalKeys())
        statements << insertOptionStatement(General, key, key == CompanyName ? companyName : QString());
    return statements;
}

QString menuRowStatement(int billId, const QString &title)
{
    return QStringLiteral("INSERT INTO T_SYS_Menu (FBillID, FAcctType, FUserTitleName) VALUES (%1, 0, %2)")
        .arg(QString::number(billId), nationalQuoted(title));
}

} // namespace Tarvo::Sql
