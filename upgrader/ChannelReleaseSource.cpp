#include "ChannelReleaseSource.h"

#include "ChannelClient.h"

namespace Tarvo::Upgrader {

ChannelReleaseSource::ChannelReleaseSource(const Channel::ClientSettings &settings)
    : m_client(std::make_unique<Channel::ChannelClient>())
{
    m_client->setSettings(settings);
}

ChannelReleaseSource::~ChannelReleaseSource() = default;

Result<> ChannelReleaseSource::connected()
{
    if (m_client->isConnected())
        return {};
    // The channel's reasons name the server where it matters (refused, not found, time-out).
    if (const auto made = m_client->connectToServer(); !made)
        return failure(QStringLiteral("连接应用服务器失败：%1").arg(made.error()));
    return {};
}

Result<std::optional<Release::SignedManifest>> ChannelReleaseSource::newestRelease()
{
    if (Result<> up = connected(); !up)
        return failure(up.error());
    const auto release = m_client->newestRelease();
    if (!release)
        return failure(QStringLiteral("无法向应用服务器查询最新版本：%1").arg(release.error()));
    if (!*release)
        return std::optional<Release::SignedManifest>();
    return std::optional<Release::SignedManifest>(
        Release::SignedManifest{(*release)->manifest, (*release)->signature});
}

Result<QByteArray> ChannelReleaseSource::readChunk(const QString &version,
                                                   const QString &path,
                                                   qint64 offset,
                                                   qint64 length)
{
    if (Result<> up = connected(); !up)
        return failure(up.error());
    const auto chunk = m_client->releaseChunk(version, path, offset, length);
    if (!chunk)
        return failure(QStringLiteral("从应用服务器下载“%1”时出错：%2").arg(path, chunk.error()));
    return *chunk;
}

} // namespace Tarvo::Upgrader
