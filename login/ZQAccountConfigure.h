#pragma once

#include "ZQCustomConfiguration.h"

// The local login profile "Profile/Account.dat" in the site folder (the application folder
// unless the program is installed where its users cannot write): the user number and the
// account-set text of the last successful login on this workstation.
class TZQAccountConfiguration final : public TZQCustomConfiguration
{
public:
    // The profile of the running installation.
    TZQAccountConfiguration();
    explicit TZQAccountConfiguration(const QString &fileName);

    static QString defaultFileName();

    // The stored user number, untrimmed; "0001" when none or an empty one is stored.
    QString User() const;
    void setUser(const QString &user);
    // The stored account-set text; empty when none is stored.
    QString Account() const;
    void setAccount(const QString &account);
    // After a successful login: the user number, then the account-set text, in one write;
    // nothing is written when the profile already holds both.
    void storeLogin(const QString &user, const QString &account);
};
