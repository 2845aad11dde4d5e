#pragma once

#include "ChannelTypes.h"
#include "channel_global.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace Tarvo::Channel {

class ChannelServer;
class NoticeConnection;
class SocketListener;

// The server's notice port (the "user port"): a workstation's cache package connects here with
// the client identifier of its channel session and the notice token that session was given at
// sign-on, and receives the bills announced to the shell user signed in on that session. A
// listener is accepted only for a live signed-on session with a signed-in user whose identifier
// and token it presents (the token is compared in constant time), and is closed when that
// session ends. The workstation names no user: the listener's user is always its session's.
// Uses the channel server's TLS configuration and sign-on time-out. Lives on the channel
// server's thread.
class TARVO_CHANNEL_EXPORT NoticeServer final : public QObject
{
    Q_OBJECT

public:
    explicit NoticeServer(ChannelServer &channel, QObject *parent = nullptr);
    ~NoticeServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    quint16 serverPort() const;
    void close();

    // Sends `notice` to every accepted listener whose session has the user `userNumber` signed
    // in and the account set `accountSet` selected; returns how many it reached.
    int pushNotice(int accountSet, const QString &userNumber, const BillNotice &notice);
    int listenerCount() const;

    // One accepted listener: its user and the account set its session has selected now.
    struct Listener
    {
        int accountSet = 0;
        QString userNumber;
        friend bool operator==(const Listener &, const Listener &) = default;
    };
    // The accepted listeners whose session has an account set selected, each pair once.
    QList<Listener> listeners() const;

signals:
    void listenerAccepted(const QByteArray &clientId, const QString &userNumber);

private:
    void acceptConnections();
    void sessionEnded(const SessionInfo &info);

    ChannelServer &m_channel;
    SocketListener *m_listener = nullptr;
    QList<NoticeConnection *> m_connections;
};

} // namespace Tarvo::Channel
