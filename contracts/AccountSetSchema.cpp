#include "AccountSetSchema.h"

#include "SqlLiteral.h"

namespace Tarvo::Sql {

QStringList accountSetSchema()
{
    return {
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
}

static QString option(const QString &category, const QString &key, const QString &value)
{
    return QStringLiteral("INSERT INTO T_SYS_ProFile (FCategory, FKey, FValue) VALUES (%1, %2, %3)")
        .arg(quoted(category), quoted(key), quoted(value));
}

QStringList accountSetSeed(const QString &version, const QString &companyName, const QDate &today)
{
    const QString ic = QStringLiteral("IC");
    const QString year = QString::number(today.year());
    QStringList statements{option(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), version)};
    const QList<QPair<QString, QString>> icValues{
        {QStringLiteral("LogClearDay"), QStringLiteral("30")},
        {QStringLiteral("SupplyUnionSon"), QStringLiteral("0")},
        {QStringLiteral("CustUnionSon"), QStringLiteral("0")},
        {QStringLiteral("EmpUnionSon"), QStringLiteral("0")},
        {QStringLiteral("DeptUnionSon"), QStringLiteral("0")},
        {QStringLiteral("StockUnionSon"), QStringLiteral("0")},
        {QStringLiteral("ItemUnionSon"), QStringLiteral("0")},
        {QStringLiteral("Closed"), QStringLiteral("0")},
        {QStringLiteral("StartYear"), year},
        {QStringLiteral("StartPeriod"), QStringLiteral("1")},
        {QStringLiteral("CurrentYear"), year},
        {QStringLiteral("CurrentPeriod"), QStringLiteral("1")},
        {QStringLiteral("NegBalance"), QStringLiteral("0")},
        {QStringLiteral("ZeroQty"), QStringLiteral("0")},
        {QStringLiteral("QtyDigitCount"), QStringLiteral("2")},
        {QStringLiteral("PriceDigitCount"), QStringLiteral("2")},
        {QStringLiteral("AmountDigitCount"), QStringLiteral("2")},
        {QStringLiteral("OtherDigitCount"), QStringLiteral("2")},
        {QStringLiteral("ListMaxRows"), QStringLiteral("1000")},
        {QStringLiteral("ListRowHight"), QStringLiteral("20")},
    };
    for (const auto &[key, value] : icValues)
        statements << option(ic, key, value);
    for (const char *key : {"CompanyName", "TaxNum", "CompanyBankAccout", "CompanyAddress",
                            "CompanyPhone", "CompanyFax", "CompanyEmail", "CompanyWebsite",
                            "CompanyCode", "CompanyContact"}) {
        const QString name = QLatin1String(key);
        statements << option(QStringLiteral("General"), name,
                             name == QLatin1String("CompanyName") ? companyName : QString());
    }
    return statements;
}

QString insertUserStatement(int userId, const QString &number, const QString &name,
                            int primaryGroup, const QString &encodedPassword)
{
    return QStringLiteral("INSERT INTO T_SYS_User (FUserID, FNumber, FName, FDeptID, FSonID, "
                          "FOwnBillOnly, FPrimarygroup, FDeleted, FSID) "
                          "VALUES (%1, %2, %3, 0, 0, 0, %4, 0, %5)")
        .arg(userId)
        .arg(quoted(number), quoted(name))
        .arg(primaryGroup)
        .arg(quoted(encodedPassword));
}

QString insertCatalogueRowStatement(const QString &number, const QString &name,
                                    const QString &host, const QString &database,
                                    const QString &user, const QString &encodedPassword,
                                    const QString &version)
{
    return QStringLiteral("INSERT INTO T_SYS_AccountList (FNumber, FName, FCreateDateTime, FIsWinNT, "
                          "FHost, FDataBase, FUser, FPassWord, FVersion) "
                          "VALUES (%1, %2, getdate(), 0, %3, %4, %5, %6, %7)")
        .arg(quoted(number), quoted(name), quoted(host), quoted(database), quoted(user),
             quoted(encodedPassword), quoted(version));
}

} // namespace Tarvo::Sql
