#include "AccountSettingsLoader.h"

#include "DBAccess.h"
#include "Global.h"
#include "AccountSetOptions.h"
#include "ShellStatements.h"
#include "ZQException.h"

namespace Tarvo::Login::AccountSettingsLoader {

namespace Options = Tarvo::Sql::Options;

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
    readText(adsTemp, Options::CompanyName, company.CompanyName);
    readText(adsTemp, Options::TaxNum, company.TaxNum);
    readText(adsTemp, Options::CompanyBankAccout, company.CompanyBankAccout);
    readText(adsTemp, Options::CompanyAddress, company.CompanyAddress);
    readText(adsTemp, Options::CompanyPhone, company.CompanyPhone);
    readText(adsTemp, Options::CompanyFax, company.CompanyFax);
    readText(adsTemp, Options::CompanyEmail, company.CompanyEmail);
    readText(adsTemp, Options::CompanyWebsite, company.CompanyWebsite);
    readText(adsTemp, Options::CompanyCode, company.CompanyCode);
    readText(adsTemp, Options::CompanyContact, company.CompanyContact);
}

void LoadICSettings(IDBAccess &access, DataSet &adsTemp)
{
    access.OpenDataSet(adsTemp, Tarvo::Sql::icSettingsQuery());
    TZQAccount &account = Global().GetAccount();
    TZQBusinessInfo &business = Global().GetBusinessInfo();
    TZQOperation &operation = Global().GetOperation();

    readInteger(adsTemp, Options::SupplyUnionSon, account.SupplyUnionSon);
    readInteger(adsTemp, Options::CustUnionSon, account.CustUnionSon);
    readInteger(adsTemp, Options::EmpUnionSon, account.EmpUnionSon);
    readInteger(adsTemp, Options::DeptUnionSon, account.DeptUnionSon);
    readInteger(adsTemp, Options::StockUnionSon, account.StockUnionSon);
    readInteger(adsTemp, Options::ItemUnionSon, account.ItemUnionSon);
    readInteger(adsTemp, Options::Closed, account.Closed);
    readInteger(adsTemp, Options::StartYear, account.StartYear);
    readInteger(adsTemp, Options::StartPeriod, account.StartPeriod);
    if (account.Closed != 0) {
        readInteger(adsTemp, Options::CurrentYear, account.CurrentYear);
        readInteger(adsTemp, Options::CurrentPeriod, account.CurrentPeriod);
    } else {
        // A set not yet opened for business has no current period.
        account.CurrentYear = 0;
        account.CurrentPeriod = 0;
    }
    readInteger(adsTemp, Options::NegBalance, business.NegBalance);
    readInteger(adsTemp, Options::ZeroQty, business.ZeroQty);
    readInteger(adsTemp, Options::ListMaxRows, operation.ListMaxRows);
    readInteger(adsTemp, Options::ListRowHight, operation.ListRowHight);
    readInteger(adsTemp, Options::QtyDigitCount, business.QtyDigitCount);
    readInteger(adsTemp, Options::PriceDigitCount, business.PriceDigitCount);
    readInteger(adsTemp, Options::AmountDigitCount, business.AmountDigitCount);
    readInteger(adsTemp, Options::OtherDigitCount, business.OtherDigitCount);
}

} // namespace Tarvo::Login::AccountSettingsLoader
