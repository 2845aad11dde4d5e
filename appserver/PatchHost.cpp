#include "PatchHost.h"

#include "AppServerLog.h"

namespace Tarvo::AppServer {

PatchHost::PatchHost(Patch::PatchService::VersionSource newestVersion)
    : m_service(std::make_unique<Patch::PatchService>(std::move(newestVersion)))
{
    QObject::connect(m_service.get(),
                     &Patch::PatchService::versionAnnounced,
                     m_service.get(),
                     [](const QString &clientVersion, const QString &announced) {
                         qCDebug(lcAppServer).noquote() << "patch service: a client at"
                                                        << clientVersion << "was told" << announced;
                     });
}

PatchHost::~PatchHost() = default;

QString PatchHost::name() const
{
    return QStringLiteral("patch service");
}

Result<> PatchHost::start(const QHostAddress &address, quint16 port)
{
    if (!m_service->listen(address, port))
        return failure(m_service->errorString());
    return {};
}

void PatchHost::stop()
{
    m_service->close();
}

quint16 PatchHost::port() const
{
    return m_service->isListening() ? m_service->serverPort() : quint16(0);
}

} // namespace Tarvo::AppServer
