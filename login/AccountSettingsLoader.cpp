#include "AccountSettingsLoader.h"

#include "DBAccess.h"
#include "Global.h"
#include "ShellStatements.h"
#include "ZQException.h"

namespace AccountSettingsLoader {

namespace {

// Finds `key` in the options just read; the first row wins when a key is stored twice.
bool locate(DataSet &options, const QString &key)
{
    return options.Locate(QStringLiteral("FKey"), key);
}

void readInteger(DataSet &options, const QString &key, int &target)
{
    if (!locate(options, key))
        return;
    const QVariant value = options.fieldByName(QStringLiteral("FValue"));
    bool ok = false;
    const int number = value.isNull() ? 0 : value.toString().trimmed().toInt(&ok);
    if (!ok) {
        throw ZQException(QStringLiteral("账套选项 IC/%1 的值“%2”不是整数，无法登录。请在账套选项中改正它。")
                              .arg(key, value.isNull() ? QStringLiteral("NULL") : value.toString()));
    }
    target = number;
}

void readText(DataSet &options, const QString &key, QString &target)
{
    if (locate(options, key))
        target = options.fieldByName(QStringLiteral("FValue")).toString(); // NULL reads as ""
}

} // namespace

void LoadGeneralSettings(IDBAccess &access, DataSet &adsTemp)
{
    access.OpenDataSet(adsTemp, Tarvo::Sql::generalSettingsQuery());
    TZQCompany &company = Global().GetCompany();
    readText(adsTemp, QStringLiteral("CompanyName"), company.CompanyName);
    readText(adsTemp, QStringLiteral("TaxNum"), company.TaxNum);
    readText(adsTemp, QStringLiteral("CompanyBankAccout"), company.CompanyBankAccout);
    readText(adsTemp, QStringLiteral("CompanyAddress"), company.CompanyAddress);
    readText(adsTemp, QStringLiteral("CompanyPhone"), company.CompanyPhone);
    readText(adsTemp, QStringLiteral("CompanyFax"), company.CompanyFax);
    readText(adsTemp, QStringLiteral("CompanyEmail"), company.CompanyEmail);
    readText(adsTemp, QStringLiteral("CompanyWebsite"), company.CompanyWebsite);
    readText(adsTemp, QStringLiteral("CompanyCode"), company.CompanyCode);
    readText(adsTemp, QStringLiteral("CompanyContact"), company.CompanyContact);
}

void LoadICSettings(IDBAccess &access, DataSet &adsTemp)
{
    access.OpenDataSet(adsTemp, Tarvo::Sql::icSettingsQuery());
    TZQAccount &account = Global().GetAccount();
    TZQBusinessInfo &business = Global().GetBusinessInfo();
    TZQOperation &operation = Global().GetOperation();

    readInteger(adsTemp, QStringLiteral("SupplyUnionSon"), account.SupplyUnionSon);
    readInteger(adsTemp, QStringLiteral("CustUnionSon"), account.CustUnionSon);
    readInteger(adsTemp, QStringLiteral("EmpUnionSon"), account.EmpUnionSon);
    readInteger(adsTemp, QStringLiteral("DeptUnionSon"), account.DeptUnionSon);
    readInteger(adsTemp, QStringLiteral("StockUnionSon"), account.StockUnionSon);
    readInteger(adsTemp, QStringLiteral("ItemUnionSon"), account.ItemUnionSon);
    readInteger(adsTemp, QStringLiteral("Closed"), account.Closed);
    readInteger(adsTemp, QStringLiteral("StartYear"), account.StartYear);
    readInteger(adsTemp, QStringLiteral("StartPeriod"), account.StartPeriod);
    if (account.Closed != 0) {
        readInteger(adsTemp, QStringLiteral("CurrentYear"), account.CurrentYear);
        readInteger(adsTemp, QStringLiteral("CurrentPeriod"), account.CurrentPeriod);
    } else {
        // A set not yet opened for business has no current period.
        account.CurrentYear = 0;
        account.CurrentPeriod = 0;
    }
    readInteger(adsTemp, QStringLiteral("NegBalance"), business.NegBalance);
    readInteger(adsTemp, QStringLiteral("ZeroQty"), business.ZeroQty);
    readInteger(adsTemp, QStringLiteral("ListMaxRows"), operation.ListMaxRows);
    readInteger(adsTemp, QStringLiteral("ListRowHight"), operation.ListRowHight);
    readInteger(adsTemp, QStringLiteral("QtyDigitCount"), business.QtyDigitCount);
    readInteger(adsTemp, QStringLiteral("PriceDigitCount"), business.PriceDigitCount);
    readInteger(adsTemp, QStringLiteral("AmountDigitCount"), business.AmountDigitCount);
    readInteger(adsTemp, QStringLiteral("OtherDigitCount"), business.OtherDigitCount);
}

} // namespace AccountSettingsLoader
