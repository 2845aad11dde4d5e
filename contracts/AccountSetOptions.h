#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The account set's options: rows of T_SYS_ProFile (FCategory, FKey, FValue). Every category
// and key is named here once; the seed of a new account set, the login's settings loaders and
// the account-options window all take them from here.
namespace Tarvo::Sql::Options {

// Categories.
extern const QString IC;      // inventory and listing rules; every value an integer
extern const QString General; // the company
extern const QString System;  // the program's own ("SYSTEM")

// 'SYSTEM' keys.
extern const QString Version;

// 'IC' keys.
extern const QString LogClearDay;
extern const QString SupplyUnionSon;
extern const QString CustUnionSon;
extern const QString EmpUnionSon;
extern const QString DeptUnionSon;
extern const QString StockUnionSon;
extern const QString ItemUnionSon;
extern const QString Closed;
extern const QString StartYear;
extern const QString StartPeriod;
extern const QString CurrentYear;
extern const QString CurrentPeriod;
extern const QString NegBalance;
extern const QString ZeroQty;
extern const QString QtyDigitCount;
extern const QString PriceDigitCount;
extern const QString AmountDigitCount;
extern const QString OtherDigitCount;
extern const QString ListMaxRows;
extern const QString ListRowHight;

// 'General' keys.
extern const QString CompanyName;
extern const QString TaxNum;
extern const QString CompanyBankAccout;
extern const QString CompanyAddress;
extern const QString CompanyPhone;
extern const QString CompanyFax;
extern const QString CompanyEmail;
extern const QString CompanyWebsite;
extern const QString CompanyCode;
extern const QString CompanyContact;

// Every 'IC' key with the value a new account set starts with: not yet opened for business,
// its first period the first of `today`'s year.
QList<QPair<QString, QString>> icSeed(const QDate &today);
// Every 'General' key, in the order a new account set stores them.
QStringList generalKeys();

// FCategory, FKey, FValue of every row of the three categories.
QString optionsQuery();
QString updateOptionStatement(const QString &category, const QString &key, const QString &value);
QString insertOptionStatement(const QString &category, const QString &key, const QString &value);

} // namespace Tarvo::Sql::Options
