#include "RequestHandler.h"

namespace Tarvo::Channel {

namespace {
QString noReleases()
{
    return QStringLiteral("应用服务器不提供程序的升级。");
}
} // namespace

RequestHandler::~RequestHandler() = default;

std::expected<std::optional<PublishedRelease>, QString> RequestHandler::newestRelease()
{
    return std::unexpected(noReleases());
}

std::expected<QByteArray, QString> RequestHandler::releaseChunk(const QString &, const QString &,
                                                                qint64, qint64)
{
    return std::unexpected(noReleases());
}

QString RequestHandler::signedInUser() const
{
    return {};
}

void RequestHandler::setCancelled(bool) {}

} // namespace Tarvo::Channel
