#pragma once

// The signed-in state of one run. The framework keeps one object of each kind (TGlobal);
// the login windows fill them, the main window and the business packages read them.
// Field names are those the account-set options and the user table use.

#include <QString>

// The signed-in user, filled from the user query of the login.
struct TZQUser
{
    QString Number; // the user number signed in with (the application server's notices name it)
    QString Name;
    int UserID = 0;
    QString PrimaryGroupName;
    int PrimaryGroup = 0;
    int DeptID = 0;
    QString DeptName;
    int SonID = 0;
    QString SonNumber;
    bool IsAdmin = false; // member of group 1
    bool OwnBillOnly = false;
};

// The account set signed in to, with its 'IC' options.
struct TZQAccount
{
    QString Name; // the account set's text as the login window showed it
    int SupplyUnionSon = 0;
    int CustUnionSon = 0;
    int EmpUnionSon = 0;
    int DeptUnionSon = 0;
    int StockUnionSon = 0;
    int ItemUnionSon = 0;
    int Closed = 0; // 1 once the account set has been opened for business
    int StartYear = 0;
    int StartPeriod = 0;
    int CurrentYear = 0;
    int CurrentPeriod = 0;
};

// The company of the account set ('General' options).
struct TZQCompany
{
    QString CompanyName;
    QString TaxNum;
    QString CompanyBankAccout;
    QString CompanyAddress;
    QString CompanyPhone;
    QString CompanyFax;
    QString CompanyEmail;
    QString CompanyWebsite;
    QString CompanyCode;
    QString CompanyContact;
};

// Business rules of the account set ('IC' options).
struct TZQBusinessInfo
{
    int NegBalance = 0;
    int ZeroQty = 0;
    int QtyDigitCount = 0;
    int PriceDigitCount = 0;
    int AmountDigitCount = 0;
    int OtherDigitCount = 0;
};

// How lists behave ('IC' options).
struct TZQOperation
{
    int ListMaxRows = 0;
    int ListRowHight = 0;
};
