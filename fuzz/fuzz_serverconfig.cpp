// tarvo-appserver.ini as the application server reads it at start: every section, the
// organisations' verifiers, the engine and the master login as the program reads them. The
// input is written to a file, which is read as the server reads its configuration.
// Checks: reading ends; a configuration read without errors has distinct ports, at least one
// organisation, TLS either whole or absent, a known engine and a master login.

#include "FuzzSupport.h"
#include "ServerConfig.h"

using Tarvo::AppServer::EngineSettings;
using Tarvo::AppServer::ServerConfig;
using Tarvo::Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Tarvo::Fuzz::ScratchFile file(Tarvo::Fuzz::bytesOf(data, size),
                                        QStringLiteral("tarvo-appserver.ini"));
    ServerConfig::Report report;
    const ServerConfig config = ServerConfig::read(file.path(), &report);
    if (!report.ok())
        return 0;
    check(config.channelPort != config.userPort && config.channelPort != config.patchPort
              && config.userPort != config.patchPort,
          "a configuration with a port twice accepted");
    check(!config.organisations.isEmpty(), "a configuration without organisations accepted");
    check(config.tlsCertificate.isEmpty() == config.tlsKey.isEmpty(), "half a TLS set-up accepted");
    check(config.engine.type == EngineSettings::Embedded
              || config.engine.type == EngineSettings::SqlServer,
          "an unknown engine accepted");
    check(!config.engine.siteKey.isEmpty() && !config.engine.master.host.trimmed().isEmpty()
              && !config.engine.master.database.trimmed().isEmpty(),
          "a configuration without site key or master login accepted");
    return 0;
}
