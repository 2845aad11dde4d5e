#pragma once

#include "CurrentState.h"

#include <QString>
#include <QStringList>

#include <functional>

class IDBAccess;
class TGlobal;
class TZQAccountConfiguration;

namespace Tarvo {
class DataSet;
}

namespace Tarvo::Login {

// The steps of signing in that both login windows share, once the data-access layer addresses
// the chosen account set: the version gate, the user query, the current user, the login
// profile, the current account's name, the cache package, the account set's settings and the
// business packages. No widgets: the windows check the input, connect, and turn the outcome
// into the message the user sees.
//
// Errors of the data-access layer and of the packages are not caught here: they travel to the
// general error handling, and whatever was done before them stays done.
class SignIn final
{
public:
    enum class Outcome {
        SignedIn,
        DatabaseNewer, // the account set's database is newer than this client
        UnknownUser,   // no user has this number and password
    };

    struct Attempt
    {
        QString userNumber;  // as typed; also stored in the profile
        QString password;    // as typed
        QString accountText; // the account-set entry as the list shows it; stored in the profile
        QString accountName; // the current account's Name
    };

    // The packages each login loads after the account set's settings, in its order.
    static const QStringList DirectPackages;
    static const QStringList MidTierPackages;

    // `adsTemp`: the window's dataset that the user query and the settings queries fill.
    SignIn(TGlobal &global, DataSet &adsTemp);

    // Runs every step in order on the data-access layer of `global`, storing the user number
    // and the account-set entry in `profile`. `packagesAfterSettings` are loaded last, in the
    // order given; `afterCache` runs right after "ZQCache.BPL" is loaded (the middle tier
    // starts its listener there).
    Outcome run(const Attempt &attempt, TZQAccountConfiguration &profile,
                const QStringList &packagesAfterSettings, const std::function<void()> &afterCache = {});

    // Whether the account set's database is not newer than this client (a database without a
    // version row counts as 1.0.0.1).
    bool databaseVersionAccepted();
    // Runs the user query into adsTemp; false when no user matches. A password still stored in
    // the earlier form (StringCodec) is found by a second run of the same query with that form.
    bool findUser(const QString &userNumber, const QString &password);
    // The signed-in user as the user query's row describes it.
    static TZQUser userFromRow(const DataSet &row);

    // Once an administrator has signed in: the hint that passwords are still stored in the
    // earlier form of StringCodec — users' of this account set, and the catalogue's when the
    // caller passes the catalogue it read (`catalogue`, with FPassWord) — and that
    // "tarvo-admin reencode" rewrites them. Empty when there are none, for any other user, and
    // when the users cannot be read (the sign-in stands whatever this finds).
    QString legacyPasswordHint(const DataSet *catalogue = nullptr);

private:
    IDBAccess &access() const;
    void loadPackage(const QString &fileName);

    TGlobal &m_global;
    DataSet &m_adsTemp;
};

} // namespace Tarvo::Login
