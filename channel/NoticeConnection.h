#pragma once

#include "ChannelTypes.h"
#include "FrameReader.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace Tarvo::Channel {

// One notice listener's connection to the NoticeServer: waits for its "listen" frame, asks the
// server whether the client identifier belongs to a live signed-on session, and from then on
// only carries notices. Emits closed() once when the connection is gone.
class NoticeConnection final : public QObject
{
    Q_OBJECT

public:
    // Whether a live signed-on session has this client identifier.
    using SessionCheck = std::function<bool(const QByteArray &clientId)>;

    NoticeConnection(QTcpSocket *socket, SessionCheck check, int helloTimeoutMs);

    bool isAccepted() const { return m_accepted; }
    const QByteArray &clientId() const { return m_clientId; }
    const QString &user() const { return m_user; }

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
    QString m_user;
    bool m_accepted = false;
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace Tarvo::Channel
