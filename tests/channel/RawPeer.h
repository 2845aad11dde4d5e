#pragma once

// A workstation written by hand, for attacking the server: raw frames and blocking reads, a
// sign-on of its own (ScramClient), and nothing a polite ChannelClient would do for it.

#include "FrameCodec.h"
#include "Protocol.h"
#include "ScramClient.h"

#include <QCborMap>
#include <QCborValue>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>

#include <initializer_list>
#include <optional>
#include <utility>

namespace RawChannel {

using namespace Tarvo::Channel;

QByteArray header(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

QByteArray rawFrame(const QByteArray &payload)
{
    return header(quint32(payload.size())) + payload;
}

QCborMap message(const QString &type,
                 std::initializer_list<std::pair<QString, QCborValue>> fields = {})
{
    QCborMap map{{QStringLiteral("type"), type}};
    for (const auto &[key, value] : fields)
        map.insert(key, value);
    return map;
}

QCborMap signOnMessage(const QString &clientFirst, int version = Protocol::Version)
{
    return message(QStringLiteral("sign-on"),
                   {{QStringLiteral("version"), version},
                    {QStringLiteral("clientId"), QByteArray(16, '\x11')},
                    {QStringLiteral("clientFirst"), clientFirst}});
}

// A workstation written by hand: raw frames, blocking reads.
class RawPeer
{
public:
    explicit RawPeer(quint16 port)
        : m_decoder(FrameLimits{Protocol::DefaultFrameLimit})
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }
    void send(const QCborMap &map) { send(encodeFrame(map)); }
    void abort() { m_socket.abort(); }
    // Takes from the network only what read() asks for, and keeps its end's buffers small: a
    // peer that does not read then soon holds the server back.
    void readOnlyWhenAsked()
    {
        m_socket.setReadBufferSize(64 * 1024);
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    }

    std::optional<QCborMap> read(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            QCborMap map;
            const auto result = m_decoder.next(map);
            if (result == FrameDecoder::Result::Message)
                return map;
            if (result == FrameDecoder::Result::Error || deadline.hasExpired())
                return std::nullopt;
            if (m_socket.bytesAvailable() == 0
                && m_socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            m_decoder.append(m_socket.readAll());
        }
    }

    // Whether the server closes the connection (and sends nothing more).
    bool closedByServer()
    {
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(10000);
        return m_socket.state() == QAbstractSocket::UnconnectedState
               && m_decoder.bufferedBytes() == 0 && m_socket.bytesAvailable() == 0;
    }

    // The SCRAM exchange; the proof it sent is kept for replays.
    bool signOn(const QString &organisation, const QString &pass)
    {
        ScramClient scram(organisation, pass);
        send(signOnMessage(scram.clientFirst()));
        const auto challenge = read();
        if (!challenge
            || challenge->value(QStringLiteral("type")).toString()
                   != QLatin1StringView("challenge"))
            return false;
        const auto final
            = scram.clientFinal(challenge->value(QStringLiteral("serverFirst")).toString());
        if (!final)
            return false;
        m_proof = *final;
        send(message(QStringLiteral("proof"), {{QStringLiteral("clientFinal"), *final}}));
        const auto signedOn = read();
        return signedOn
               && signedOn->value(QStringLiteral("type")).toString()
                      == QLatin1StringView("signed-on")
               && scram.verifyServerFinal(
                   signedOn->value(QStringLiteral("serverFinal")).toString());
    }
    QString proof() const { return m_proof; }

private:
    QTcpSocket m_socket;
    FrameDecoder m_decoder;
    QString m_proof;
};

} // namespace RawChannel
