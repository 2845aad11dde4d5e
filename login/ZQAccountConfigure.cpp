#include "ZQAccountConfigure.h"

#include "Global.h"

#include <QDir>

namespace {
const QString kUser = QStringLiteral("User");
const QString kAccount = QStringLiteral("Account");
} // namespace

TZQAccountConfiguration::TZQAccountConfiguration()
    : TZQAccountConfiguration(defaultFileName())
{}

TZQAccountConfiguration::TZQAccountConfiguration(const QString &fileName)
    : TZQCustomConfiguration(fileName)
{}

QString TZQAccountConfiguration::defaultFileName()
{
    return Global().GetSitePath() + QStringLiteral("Profile") + QDir::separator()
           + QStringLiteral("Account.dat");
}

QString TZQAccountConfiguration::User() const
{
    const QString user = GetNodeValue(kUser);
    return user.isEmpty() ? QStringLiteral("0001") : user;
}

void TZQAccountConfiguration::setUser(const QString &user)
{
    SetNodeValue(kUser, user);
}

QString TZQAccountConfiguration::Account() const
{
    return GetNodeValue(kAccount);
}

void TZQAccountConfiguration::setAccount(const QString &account)
{
    SetNodeValue(kAccount, account);
}

void TZQAccountConfiguration::storeLogin(const QString &user, const QString &account)
{
    SetNodeValues({{kUser, user}, {kAccount, account}});
}
