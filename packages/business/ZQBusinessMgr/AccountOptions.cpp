#include "AccountOptions.h"

#include "SqlLiteral.h"

namespace Tarvo::Business {

namespace {

const QString kIC = QStringLiteral("IC");
const QString kGeneral = QStringLiteral("General");
const QString kSystem = QStringLiteral("SYSTEM");

// FValue is nvarchar: without the N prefix SQL Server would pass Chinese text through the
// database's code page.
QString nationalText(const QString &value)
{
    return QLatin1Char('N') + Sql::quoted(value);
}

} // namespace

const QList<OptionKey> &accountOptionKeys()
{
    static const QList<OptionKey> keys{
        {kIC, QStringLiteral("Closed"), QStringLiteral("已开账（1 是，0 否）")},
        {kIC, QStringLiteral("StartYear"), QStringLiteral("启用年度")},
        {kIC, QStringLiteral("StartPeriod"), QStringLiteral("启用期间")},
        {kIC, QStringLiteral("CurrentYear"), QStringLiteral("当前年度")},
        {kIC, QStringLiteral("CurrentPeriod"), QStringLiteral("当前期间")},
        {kIC, QStringLiteral("NegBalance"), QStringLiteral("允许负库存（1 是，0 否）")},
        {kIC, QStringLiteral("ZeroQty"), QStringLiteral("允许数量为零（1 是，0 否）")},
        {kIC, QStringLiteral("QtyDigitCount"), QStringLiteral("数量小数位数")},
        {kIC, QStringLiteral("PriceDigitCount"), QStringLiteral("单价小数位数")},
        {kIC, QStringLiteral("AmountDigitCount"), QStringLiteral("金额小数位数")},
        {kIC, QStringLiteral("OtherDigitCount"), QStringLiteral("其他小数位数")},
        {kIC, QStringLiteral("ListMaxRows"), QStringLiteral("列表最多行数")},
        {kIC, QStringLiteral("ListRowHight"), QStringLiteral("列表行高")},
        {kIC, QStringLiteral("LogClearDay"), QStringLiteral("日志保留天数")},
        {kIC, QStringLiteral("SupplyUnionSon"), QStringLiteral("供应商各分公司共用")},
        {kIC, QStringLiteral("CustUnionSon"), QStringLiteral("客户各分公司共用")},
        {kIC, QStringLiteral("EmpUnionSon"), QStringLiteral("职员各分公司共用")},
        {kIC, QStringLiteral("DeptUnionSon"), QStringLiteral("部门各分公司共用")},
        {kIC, QStringLiteral("StockUnionSon"), QStringLiteral("仓库各分公司共用")},
        {kIC, QStringLiteral("ItemUnionSon"), QStringLiteral("商品各分公司共用")},
        {kGeneral, QStringLiteral("CompanyName"), QStringLiteral("公司名称")},
        {kGeneral, QStringLiteral("CompanyCode"), QStringLiteral("公司代码")},
        {kGeneral, QStringLiteral("TaxNum"), QStringLiteral("税号")},
        {kGeneral, QStringLiteral("CompanyBankAccout"), QStringLiteral("开户银行及账号")},
        {kGeneral, QStringLiteral("CompanyAddress"), QStringLiteral("地址")},
        {kGeneral, QStringLiteral("CompanyPhone"), QStringLiteral("电话")},
        {kGeneral, QStringLiteral("CompanyFax"), QStringLiteral("传真")},
        {kGeneral, QStringLiteral("CompanyEmail"), QStringLiteral("电子邮件")},
        {kGeneral, QStringLiteral("CompanyWebsite"), QStringLiteral("网址")},
        {kGeneral, QStringLiteral("CompanyContact"), QStringLiteral("联系人")},
        {kSystem, QStringLiteral("VERSION"), QStringLiteral("数据库版本")},
    };
    return keys;
}

bool isIntegerCategory(const QString &category)
{
    return category == kIC;
}

std::optional<int> integerOption(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool isEditableCategory(const QString &category)
{
    return category != kSystem;
}

QString accountOptionsQuery()
{
    return QStringLiteral("SELECT FCategory, FKey, FValue FROM T_SYS_ProFile "
                          "WHERE FCategory IN ('IC', 'General', 'SYSTEM')");
}

QString updateOptionStatement(const QString &category, const QString &key, const QString &value)
{
    return QStringLiteral("UPDATE T_SYS_ProFile SET FValue = %1 WHERE FCategory = %2 AND FKey = %3")
        .arg(nationalText(value), Sql::quoted(category), Sql::quoted(key));
}

QString insertOptionStatement(const QString &category, const QString &key, const QString &value)
{
    return QStringLiteral("INSERT INTO T_SYS_ProFile (FCategory, FKey, FValue) VALUES (%1, %2, %3)")
        .arg(Sql::quoted(category), Sql::quoted(key), nationalText(value));
}

} // namespace Tarvo::Business
