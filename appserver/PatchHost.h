#pragma once

#include "HostedService.h"
#include "PatchService.h"
#include "appserver_global.h"

#include <memory>

namespace Tarvo::AppServer {

// The patch service as the application server hosts it on the patch port: tells every
// workstation that asks the newest client version that `newestVersion` gives, asked once per
// exchange on the server's network thread.
class TARVO_APPSERVER_EXPORT PatchHost final : public HostedService
{
public:
    explicit PatchHost(Patch::PatchService::VersionSource newestVersion);
    ~PatchHost() override;

    QString name() const override;
    Result<> start(const QHostAddress &address, quint16 port) override;
    void stop() override;

    // The port it listens on (the one asked for, or the one taken for port 0); 0 when stopped.
    quint16 port() const;

private:
    std::unique_ptr<Patch::PatchService> m_service;
};

} // namespace Tarvo::AppServer
