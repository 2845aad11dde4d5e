#pragma once

#include "Result.h"
#include "ServerConfig.h"
#include "appserver_global.h"

#include <QObject>

#include <memory>
#include <vector>

namespace Tarvo::Channel {
class ChannelServer;
class NoticeServer;
} // namespace Tarvo::Channel

namespace Tarvo::Release {
class ReleaseStore;
}

namespace Tarvo::AppServer {

class AccountSets;
class HostedService;
class LiveSessions;
class StatusEndpoint;
class NoticeDelivery;

// The application server: the channel port, where workstations sign on and run the shell's
// statements on their account set's database (each session on a connection and a thread of its
// own), the user port, where their cache packages listen for bill notices, and the services it
// hosts on ports of their own. Keeps nothing but live sessions: account sets, users, logs and
// notices are all in the databases, so several servers can serve one site.
//
// Lives on one thread, the network thread (the main thread of tarvo-appserver).
class TARVO_APPSERVER_EXPORT ApplicationServer final : public QObject
{
    Q_OBJECT

public:
    explicit ApplicationServer(ServerConfig config, QObject *parent = nullptr);
    ~ApplicationServer() override;

    // Runs `service` on `port` once the server starts (the patch service on the patch port).
    void hostService(std::unique_ptr<HostedService> service, quint16 port);

    // Listens on every port; the reason when one of them cannot be opened (nothing listens then).
    Result<> start();
    // A clean stop: no new connections, the statements in flight finish and are answered, then
    // every session closes; emits stopped() when none is left.
    void stop();

    const ServerConfig &config() const { return m_config; }
    quint16 channelPort() const;
    quint16 userPort() const;
    Channel::ChannelServer &channel() { return *m_channel; }
    Channel::NoticeServer &notices() { return *m_notices; }
    NoticeDelivery &delivery() { return *m_delivery; }
    // The release store of [Releases] Folder; null when the server offers no releases.
    Release::ReleaseStore *releases() { return m_releases.get(); }
    // The signed-on sessions, as `tarvo-appserver status` shows them.
    const LiveSessions &liveSessions() const { return *m_liveSessions; }

signals:
    void stopped();

private:
    struct Hosted
    {
        std::unique_ptr<HostedService> service;
        quint16 port;
    };

    ServerConfig m_config;
    std::unique_ptr<AccountSets> m_accountSets;
    std::unique_ptr<LiveSessions> m_liveSessions;
    std::unique_ptr<StatusEndpoint> m_status;
    std::unique_ptr<Release::ReleaseStore> m_releases;
    std::unique_ptr<Channel::ChannelServer> m_channel;
    std::unique_ptr<Channel::NoticeServer> m_notices;
    std::unique_ptr<NoticeDelivery> m_delivery;
    std::vector<Hosted> m_hosted;
    bool m_stopping = false;
};

} // namespace Tarvo::AppServer
