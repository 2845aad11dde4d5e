#include "ApplicationServer.h"

#include "AccountSets.h"
#include "AppServerLog.h"
#include "ChannelServer.h"
#include "HostedService.h"
#include "LiveSessions.h"
#include "NoticeDelivery.h"
#include "NoticeServer.h"
#include "ReleaseStore.h"
#include "SessionHandler.h"
#include "StatusEndpoint.h"

#include <QDir>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace Tarvo::AppServer {

HostedService::~HostedService() = default;

namespace {

// The process may hold as many descriptors as its hard limit allows, and the two ports'
// connections that have not signed on leave room for the sessions, the databases and the log:
// a flood fills its places, never the descriptors the server's own work needs.
void fitToDescriptors(Channel::ConnectionLimits &limits)
{
#ifndef Q_OS_WIN
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY)
        return;
    constexpr qint64 ForTheServer = 96;
    const qint64 perPort = (qint64(files.rlim_cur) - ForTheServer) / 2;
    if (perPort < limits.maxPending) {
        qCWarning(lcAppServer) << "the process may open" << qint64(files.rlim_cur)
                               << "descriptors: at most" << qMax<qint64>(1, perPort)
                               << "connections not signed on per port instead of"
                               << limits.maxPending;
        limits.maxPending = int(qMax<qint64>(1, perPort));
        limits.maxPendingPerAddress = qMin(limits.maxPendingPerAddress, limits.maxPending);
    }
#else
    Q_UNUSED(limits)
#endif
}

} // namespace

ApplicationServer::ApplicationServer(ServerConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_accountSets(std::make_unique<AccountSets>(m_config.engine))
    , m_liveSessions(std::make_unique<LiveSessions>())
{
    fitToDescriptors(m_config.channel.connections);
    if (!m_config.releaseFolder.isEmpty())
        m_releases = std::make_unique<Release::ReleaseStore>(m_config.releaseFolder);
    const AccountSets *accountSets = m_accountSets.get();
    LiveSessions *live = m_liveSessions.get();
    Release::ReleaseStore *releases = m_releases.get();
    const QHash<QString, QStringList> reachable = m_config.organisationAccountSets;
    // Each session's handler is made on that session's thread, after the constructor is done;
    // it reaches the notice delivery only through its thread-safe pollSoon().
    m_channel = std::make_unique<Channel::ChannelServer>(
        m_config.channel,
        [this, accountSets, releases, reachable, live](const Channel::SessionInfo &session) {
            NoticeDelivery *notices = m_delivery.get();
            return std::make_unique<SessionHandler>(
                *accountSets,
                reachable.value(session.organisation),
                [notices](int) { notices->pollSoon(); },
                releases,
                live,
                session.sessionId);
        });
    // The list of live sessions follows the channel: a session is in it from its sign-on (before
    // its first request) until it has ended.
    connect(m_channel.get(),
            &Channel::ChannelServer::sessionSignedOn,
            this,
            [live](const Channel::SessionInfo &info) { live->add(info); });
    connect(m_channel.get(),
            &Channel::ChannelServer::sessionEnded,
            this,
            [live](const Channel::SessionInfo &info) { live->remove(info.sessionId); });
    m_status = std::make_unique<StatusEndpoint>(*m_liveSessions);
    m_channel->setOrganisations(m_config.organisations);
    m_notices = std::make_unique<Channel::NoticeServer>(*m_channel);
    m_delivery = std::make_unique<NoticeDelivery>(*m_notices, *m_accountSets, m_config.noticePollMs);
    connect(m_channel.get(), &Channel::ChannelServer::stopped, this, [this] {
        qCInfo(lcAppServer) << "stopped";
        emit stopped();
    });
}

ApplicationServer::~ApplicationServer()
{
    // The order matters: no poll reaches for the notice port once it is gone, and the channel
    // (whose session threads may still call the delivery) goes before the delivery.
    m_delivery->stop();
    for (Hosted &hosted : m_hosted)
        hosted.service->stop();
    m_notices.reset();
    m_channel.reset();
    m_delivery.reset();
    m_releases.reset(); // after the sessions that read it
}

void ApplicationServer::hostService(std::unique_ptr<HostedService> service, quint16 port)
{
    m_hosted.push_back({std::move(service), port});
}

quint16 ApplicationServer::channelPort() const
{
    return m_channel->serverPort();
}

quint16 ApplicationServer::userPort() const
{
    return m_notices->serverPort();
}

Result<> ApplicationServer::start()
{
    const QString address = m_config.listenAddress.toString();
    if (!m_channel->listen()) {
        return failure(
            QStringLiteral("无法在 %1 端口 %2 上监听通道：%3")
                .arg(address, QString::number(m_config.channelPort), m_channel->errorString()));
    }
    if (!m_notices->listen(m_config.listenAddress, m_config.userPort)) {
        const QString reason = m_notices->errorString();
        m_channel->stop();
        return failure(QStringLiteral("无法在 %1 端口 %2 上监听单据提醒：%3")
                           .arg(address, QString::number(m_config.userPort), reason));
    }
    for (Hosted &hosted : m_hosted) {
        if (auto started = hosted.service->start(m_config.listenAddress, hosted.port); !started) {
            m_notices->close();
            m_channel->stop();
            return failure(
                QStringLiteral("无法启动%1（端口 %2）：%3")
                    .arg(hosted.service->name(), QString::number(hosted.port), started.error()));
        }
        qCInfo(lcAppServer).noquote() << hosted.service->name() << "listening on port" << hosted.port;
    }
    m_delivery->start();
    // The status command only informs the administrator: the server serves without it.
    if (!m_config.fileName.isEmpty()) {
        if (auto listening = m_status->listen(m_config.fileName); !listening)
            qCWarning(lcAppServer).noquote() << "no status socket:" << listening.error();
    }
    const EngineSettings &engine = m_config.engine;
    qCInfo(lcAppServer).noquote()
        << "listening on" << address << "- channel port" << channelPort() << ", user port"
        << userPort() << (m_config.channel.tls ? "(TLS)" : "(no TLS)") << "- engine" << engine.type
        << (engine.type == EngineSettings::Embedded ? QDir::toNativeSeparators(engine.dataFolder)
                                                    : engine.master.describe())
        << "-" << m_config.organisations.size() << "organisation(s)";
    return {};
}

void ApplicationServer::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    qCInfo(lcAppServer) << "stopping: finishing the statements in flight";
    m_delivery->stop();
    m_status->close();
    for (Hosted &hosted : m_hosted)
        hosted.service->stop();
    m_notices->close();
    m_channel->stop();
}

} // namespace Tarvo::AppServer
