#pragma once

// A ChannelServer and its NoticeServer on a thread of their own, listening on 127.0.0.1, so
// that a synchronous client on the test's thread can talk to them.

#include "ChannelServer.h"
#include "MemoryHandler.h"
#include "NoticeListener.h"
#include "NoticeServer.h"
#include "ScramVerifier.h"

#include <QHash>
#include <QThread>

#include <memory>

namespace ChannelTest {

inline const QString Organisation = QStringLiteral("华东分公司");
inline const QString Pass = QStringLiteral("口令 pencil=1,2");

// The verifiers are made once: deriving them is the slow part of sign-on.
inline QHash<QString, ScramVerifier> organisations()
{
    static const QHash<QString, ScramVerifier> table{
        {Organisation, ScramVerifier::make(Pass, 4096)},
        {QStringLiteral("HQ"), ScramVerifier::make(QStringLiteral("hq-pass"), 4096)}};
    return table;
}

// Settings fit for tests: loopback, any free port, short waits.
inline ServerSettings testSettings()
{
    ServerSettings settings;
    settings.address = QHostAddress::LocalHost;
    settings.port = 0;
    settings.throttle.firstDelayMs = 10;
    settings.throttle.maxDelayMs = 40;
    settings.stopGraceMs = 10000;
    settings.engine = QStringLiteral("embedded");
    return settings;
}

class TestServer
{
public:
    // Runs `f` on the server's thread and returns its result.
    template<typename F> auto call(F f)
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(&m_anchor, f, Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                &m_anchor, [&] { result = f(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    explicit TestServer(ServerSettings settings = testSettings(),
                        std::shared_ptr<HandlerState> state = std::make_shared<HandlerState>())
        : m_state(std::move(state))
    {
        m_thread.setObjectName(QStringLiteral("test-server"));
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        call([this, settings] {
            m_server = new ChannelServer(settings, [state = m_state](const SessionInfo &) {
                return std::make_unique<MemoryHandler>(state);
            });
            m_server->setOrganisations(organisations());
            m_listening = m_server->listen();
            m_notices = new NoticeServer(*m_server);
            m_noticesListening = m_notices->listen(QHostAddress::LocalHost, 0);
        });
        m_state->onNotice = [this](int accountSet, const QString &user, const BillNotice &notice) {
            NoticeServer *notices = m_notices;
            QMetaObject::invokeMethod(
                notices,
                [notices, accountSet, user, notice] {
                    notices->pushNotice(accountSet, user, notice);
                },
                Qt::QueuedConnection);
        };
    }

    ~TestServer()
    {
        call([this] {
            delete m_notices;
            delete m_server;
        });
        m_thread.quit();
        m_thread.wait();
    }

    bool isListening() const { return m_listening && m_noticesListening; }
    quint16 port()
    {
        return call([this] { return m_server->serverPort(); });
    }
    quint16 noticePort()
    {
        return call([this] { return m_notices->serverPort(); });
    }
    HandlerState &state() { return *m_state; }

    ChannelServer *server() { return m_server; }
    NoticeServer *notices() { return m_notices; }

    qsizetype sessionCount()
    {
        return call([this] { return m_server->sessions().size(); });
    }

private:
    std::shared_ptr<HandlerState> m_state;
    QThread m_thread;
    QObject m_anchor;
    ChannelServer *m_server = nullptr;
    NoticeServer *m_notices = nullptr;
    bool m_listening = false;
    bool m_noticesListening = false;
};

inline ClientSettings clientSettings(quint16 port)
{
    ClientSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.organisation = Organisation;
    settings.pass = Pass;
    settings.requestTimeoutMs = 20000;
    return settings;
}

inline NoticeListener::Settings
listenerSettings(quint16 port, const QByteArray &clientId, const QByteArray &token)
{
    NoticeListener::Settings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.clientId = clientId;
    settings.token = token;
    return settings;
}

} // namespace ChannelTest
