#pragma once

#include "ChannelTypes.h"
#include "FrameReader.h"

#include <QHostAddress>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace Tarvo::Channel {

// One notice listener's connection to the NoticeServer: waits for its "listen" frame, asks the
// server whether the client identifier and notice token belong to a live signed-on session with
// a signed-in user, and from then on only carries notices. Emits closed() once when the
// connection is gone.
class NoticeConnection final : public QObject
{
    Q_OBJECT

public:
    // Whether a live signed-on session with a signed-in user has this client identifier and
    // issued this notice token.
    using SessionCheck = std::function<bool(const QByteArray &clientId, const QByteArray &token)>;

    NoticeConnection(QTcpSocket *socket, SessionCheck check, int helloTimeoutMs);

    bool isAccepted() const { return m_accepted; }
    const QByteArray &clientId() const { return m_clientId; }
    const QByteArray &token() const { return m_token; }
    QHostAddress peer() const { return m_peer; }

    void sendNotice(const BillNotice &notice);
    void closeWith(const QString &code, const QString &reason);

signals:
    void accepted(Tarvo::Channel::NoticeConnection *connection);
    void closed(Tarvo::Channel::NoticeConnection *connection);

private:
    void readFrames();
    void handleMessage(const QCborMap &message);
    void connectionClosed();

    QPointer<QTcpSocket> m_socket;
    SessionCheck m_check;
    FrameReader m_reader;
    QTimer m_helloTimer;
    QByteArray m_clientId;
    QByteArray m_token;
    QHostAddress m_peer;
    bool m_accepted = false;
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace Tarvo::Channel
