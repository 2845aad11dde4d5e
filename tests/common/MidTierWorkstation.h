#pragma once

#include "DBAccess.h"
#include "DataSet.h"
#include "Global.h"
#include "Result.h"
#include "SignIn.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QString>

#include <cstdio>

// What the tests' workstation processes share: a line to the test on standard output, and the
// state the middle-tier login leaves the program in.
namespace MidTierWorkstation {

// One line to the test driving this process, at once.
inline void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The framework on `folder` (its Tarvo.ini in a middle-tier connect mode, the channel string in
// ConStr), the real "ZQDB.BPL" loaded, account set `key` selected and user `number` found with
// the user query — the login's order, which signs the user in on the server's session. The
// user, or why not.
inline Tarvo::Result<TZQUser>
signIn(const QString &folder, int key, const QString &number, const QString &password)
{
    ZQApplication::Initialize(folder);
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    const auto access = Global().GetDBAccess();
    access->SetConnectionString(Global().GetConfiguration().GetConStr());
    if (const auto connected = access->SetConnected(true); !connected)
        return std::unexpected(connected.error());
    if (const auto selected = access->SetAccountID(key); !selected)
        return std::unexpected(selected.error());
    Tarvo::DataSet adsTemp;
    Tarvo::Login::SignIn signIn(Global(), adsTemp);
    if (!signIn.findUser(number, password))
        return std::unexpected(QStringLiteral("no user ") + number);
    return Tarvo::Login::SignIn::userFromRow(adsTemp);
}

} // namespace MidTierWorkstation
