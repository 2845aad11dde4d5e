#pragma once

#include "Installation.h"
#include "RecordingDialogService.h"
#include "ScriptedServer.h"

#include "Global.h"
#include "ZQConfiguration.h"

// An installation in middle-tier mode (connect mode 1002, the real packages) whose data-access
// layer is a ScriptedServer. The server offers nothing until a test says so; `addAccountSet`
// makes an account set on the embedded engine for the server to map to.
class MidTierFixture
{
public:
    MidTierFixture()
    {
        TZQConfiguration &configuration = Global().GetConfiguration();
        // The real direct layer of "ZQDB.BPL", loaded while the connect mode is still the
        // direct one, runs the account sets' statements; the login window's own load of the
        // package finds it loaded and leaves the server in place.
        Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
        server = std::make_shared<ScriptedServer>(Global().GetDBAccess());
        Global().SetDBAccess(server);
        configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
        configuration.SetNodeValue(QStringLiteral("Version"), QStringLiteral("1.0.0.1"));
        configuration.SetConStr(
            QStringLiteral("Host=127.0.0.1;Port=8095;Organ=HQ;OrganPass=secret"));
    }

    bool addAccountSet(const QString &name, const QString &database, QString *error)
    {
        return Installation::addAccountSet(name, database, error);
    }

    Installation installation;
    ScopedDialogRecorder dialogs;
    std::shared_ptr<ScriptedServer> server;
};
