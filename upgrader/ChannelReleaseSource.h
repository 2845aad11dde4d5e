#pragma once

#include "ClientSettings.h"
#include "ReleaseSource.h"

#include <memory>

namespace Tarvo::Channel {
class ChannelClient;
}

namespace Tarvo::Upgrader {

// The application server as a source of releases: its release store over the channel, signed
// on as the installation's organisation (the channel string of its configuration). It connects
// on the first request, and once more when the connection has dropped since the last one.
class ChannelReleaseSource final : public Release::ReleaseSource
{
public:
    explicit ChannelReleaseSource(const Channel::ClientSettings &settings);
    ~ChannelReleaseSource() override;

    Result<std::optional<Release::SignedManifest>> newestRelease() override;
    Result<QByteArray>
    readChunk(const QString &version, const QString &path, qint64 offset, qint64 length) override;

private:
    Result<> connected();

    std::unique_ptr<Channel::ChannelClient> m_client;
};

} // namespace Tarvo::Upgrader
