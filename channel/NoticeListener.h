#pragma once

#include "ChannelTypes.h"
#include "FrameReader.h"
#include "channel_global.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

namespace Tarvo::Channel {

// The workstation's end of the notice port: connects to the server's user port, names its
// channel session by the client identifier and the notice token the server gave that session,
// and reports every bill the server announces to the user signed in on the session. Runs on the
// event loop of its thread; nothing blocks.
class TARVO_CHANNEL_EXPORT NoticeListener final : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString host;
        quint16 port = 0;
        QByteArray clientId; // 16 bytes, the channel client's
        QByteArray token;    // the channel session's notice token
        bool tls = false;
        QString caFile; // PEM; empty: the system's store
    };

    explicit NoticeListener(QObject *parent = nullptr);
    ~NoticeListener() override;

    void start(const Settings &settings);
    // Harmless when not started.
    void stop();
    // Connecting or connected.
    bool isActive() const;
    // The server has taken the listener.
    bool isListening() const { return m_listening; }

signals:
    void noticeReceived(const Tarvo::Channel::BillNotice &notice);
    void listening();
    // The listener has stopped on its own: refused, dropped or broken; `reason` says why.
    void stopped(const QString &reason);

private:
    void readFrames();
    bool handleMessage(const QCborMap &message);
    void fail(const QString &reason);

    QPointer<QTcpSocket> m_socket;
    FrameReader m_reader;
    bool m_listening = false;
};

} // namespace Tarvo::Channel
