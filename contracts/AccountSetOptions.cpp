#include "AccountSetOptions.h"

#include "SqlLiteral.h"

namespace Tarvo::Sql::Options {

const QString IC = QStringLiteral("IC");
const QString General = QStringLiteral("General");
const QString System = QStringLiteral("SYSTEM");

const QString Version = QStringLiteral("VERSION");

const QString LogClearDay = QStringLiteral("LogClearDay");
const QString SupplyUnionSon = QStringLiteral("SupplyUnionSon");
const QString CustUnionSon = QStringLiteral("CustUnionSon");
const QString EmpUnionSon = QStringLiteral("EmpUnionSon");
const QString DeptUnionSon = QStringLiteral("DeptUnionSon");
const QString StockUnionSon = QStringLiteral("StockUnionSon");
const QString ItemUnionSon = QStringLiteral("ItemUnionSon");
const QString Closed = QStringLiteral("Closed");
const QString StartYear = QStringLiteral("StartYear");
const QString StartPeriod = QStringLiteral("StartPeriod");
const QString CurrentYear = QStringLiteral("CurrentYear");
const QString CurrentPeriod = QStringLiteral("CurrentPeriod");
const QString NegBalance = QStringLiteral("NegBalance");
const QString ZeroQty = QStringLiteral("ZeroQty");
const QString QtyDigitCount = QStringLiteral("QtyDigitCount");
const QString PriceDigitCount = QStringLiteral("PriceDigitCount");
const QString AmountDigitCount = QStringLiteral("AmountDigitCount");
const QString OtherDigitCount = QStringLiteral("OtherDigitCount");
const QString ListMaxRows = QStringLiteral("ListMaxRows");
const QString ListRowHight = QStringLiteral("ListRowHight");

const QString CompanyName = QStringLiteral("CompanyName");
const QString TaxNum = QStringLiteral("TaxNum");
const QString CompanyBankAccout = QStringLiteral("CompanyBankAccout");
const QString CompanyAddress = QStringLiteral("CompanyAddress");
const QString CompanyPhone = QStringLiteral("CompanyPhone");
const QString CompanyFax = QStringLiteral("CompanyFax");
const QString CompanyEmail = QStringLiteral("CompanyEmail");
const QString CompanyWebsite = QStringLiteral("CompanyWebsite");
const QString CompanyCode = QStringLiteral("CompanyCode");
const QString CompanyContact = QStringLiteral("CompanyContact");

QList<QPair<QString, QString>> icSeed(const QDate &today)
{
    const QString year = QString::number(today.year());
    return {
        {LogClearDay, QStringLiteral("30")},
        {SupplyUnionSon, QStringLiteral("0")},
        {CustUnionSon, QStringLiteral("0")},
        {EmpUnionSon, QStringLiteral("0")},
        {DeptUnionSon, QStringLiteral("0")},
        {StockUnionSon, QStringLiteral("0")},
        {ItemUnionSon, QStringLiteral("0")},
        {Closed, QStringLiteral("0")},
        {StartYear, year},
        {StartPeriod, QStringLiteral("1")},
        {CurrentYear, year},
        {CurrentPeriod, QStringLiteral("1")},
        {NegBalance, QStringLiteral("0")},
        {ZeroQty, QStringLiteral("0")},
        {QtyDigitCount, QStringLiteral("2")},
        {PriceDigitCount, QStringLiteral("2")},
        {AmountDigitCount, QStringLiteral("2")},
        {OtherDigitCount, QStringLiteral("2")},
        {ListMaxRows, QStringLiteral("1000")},
        {ListRowHight, QStringLiteral("20")},
    };
}

QStringList generalKeys()
{
    return {CompanyName, TaxNum, CompanyBankAccout, CompanyAddress, CompanyPhone,
            CompanyFax, CompanyEmail, CompanyWebsite, CompanyCode, CompanyContact};
}

QString optionsQuery()
{
    return QStringLiteral("SELECT FCategory, FKey, FValue FROM T_SYS_ProFile WHERE FCategory IN (%1, %2, %3)")
        .arg(quoted(IC), quoted(General), quoted(System));
}

QString updateOptionStatement(const QString &category, const QString &key, const QString &value)
{
    return QStringLiteral("UPDATE T_SYS_ProFile SET FValue = %1 WHERE FCategory = %2 AND FKey = %3")
        .arg(nationalQuoted(value), quoted(category), quoted(key));
}

QString insertOptionStatement(const QString &category, const QString &key, const QString &value)
{
    return QStringLiteral("INSERT INTO T_SYS_ProFile (FCategory, FKey, FValue) VALUES (%1, %2, %3)")
        .arg(quoted(category), quoted(key), nationalQuoted(value));
}

} // namespace Tarvo::Sql::Options
