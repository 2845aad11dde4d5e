#include "AccountOptions.h"

#include "AccountSetOptions.h"

namespace Tarvo::Business {

using namespace Sql::Options;

const QList<OptionKey> &accountOptionKeys()
{
    static const QList<OptionKey> keys{
        {IC, Closed, QStringLiteral("已开账（1 是，0 否）")},
        {IC, StartYear, QStringLiteral("启用年度")},
        {IC, StartPeriod, QStringLiteral("启用期间")},
        {IC, CurrentYear, QStringLiteral("当前年度")},
        {IC, CurrentPeriod, QStringLiteral("当前期间")},
        {IC, NegBalance, QStringLiteral("允许负库存（1 是，0 否）")},
        {IC, ZeroQty, QStringLiteral("允许数量为零（1 是，0 否）")},
        {IC, QtyDigitCount, QStringLiteral("数量小数位数")},
        {IC, PriceDigitCount, QStringLiteral("单价小数位数")},
        {IC, AmountDigitCount, QStringLiteral("金额小数位数")},
        {IC, OtherDigitCount, QStringLiteral("其他小数位数")},
        {IC, ListMaxRows, QStringLiteral("列表最多行数")},
        {IC, ListRowHight, QStringLiteral("列表行高")},
        {IC, LogClearDay, QStringLiteral("日志保留天数")},
        {IC, SupplyUnionSon, QStringLiteral("供应商各分公司共用")},
        {IC, CustUnionSon, QStringLiteral("客户各分公司共用")},
        {IC, EmpUnionSon, QStringLiteral("职员各分公司共用")},
        {IC, DeptUnionSon, QStringLiteral("部门各分公司共用")},
        {IC, StockUnionSon, QStringLiteral("仓库各分公司共用")},
        {IC, ItemUnionSon, QStringLiteral("商品各分公司共用")},
        {General, CompanyName, QStringLiteral("公司名称")},
        {General, CompanyCode, QStringLiteral("公司代码")},
        {General, TaxNum, QStringLiteral("税号")},
        {General, CompanyBankAccout, QStringLiteral("开户银行及账号")},
        {General, CompanyAddress, QStringLiteral("地址")},
        {General, CompanyPhone, QStringLiteral("电话")},
        {General, CompanyFax, QStringLiteral("传真")},
        {General, CompanyEmail, QStringLiteral("电子邮件")},
        {General, CompanyWebsite, QStringLiteral("网址")},
        {General, CompanyContact, QStringLiteral("联系人")},
        {System, Version, QStringLiteral("数据库版本")},
    };
    return keys;
}

bool isIntegerCategory(const QString &category)
{
    return category == IC;
}

std::optional<int> integerOption(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool isEditableCategory(const QString &category)
{
    return category != System;
}

} // namespace Tarvo::Business
