#pragma once

#include "channel_global.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace Tarvo::Channel {

// The workstation's side of one SCRAM-SHA-256 exchange (RFC 5802, RFC 7677): client-first,
// then client-final from the server-first, then the check of the server-final, which proves that
// the server holds the organisation's verifier. Over TLS the exchange is bound to the server's
// certificate (SCRAM-SHA-256-PLUS, "tls-server-end-point"), so that a relay in between cannot
// use it. The pass itself never leaves this object; it is dropped once the proof is made.
class TARVO_CHANNEL_EXPORT ScramClient final
{
public:
    // The salted pass of an earlier exchange, kept by the caller in memory so that signing on
    // again (with the same salt and iteration count) does not pay for PBKDF2 again.
    struct SaltedPass
    {
        QByteArray salt;
        int iterations = 0;
        QByteArray salted;
    };

    // `channelBinding`: tlsServerEndPoint() of the server's certificate over TLS, empty without.
    // `nonce` is for known answers; a fresh random one is made when empty.
    ScramClient(const QString &organisation,
                const QString &pass,
                const QByteArray &channelBinding = QByteArray(),
                const QString &nonce = QString());
    ~ScramClient();

    // Used instead of PBKDF2 when the server-first has the same salt and iteration count.
    void reuse(const SaltedPass &earlier) { m_salted = earlier; }
    // The salted pass of this exchange once the client-final is made.
    const SaltedPass &saltedPass() const { return m_salted; }

    QString clientFirst() const;
    // The client-final for `serverFirst`, or why the server's message is unacceptable.
    std::expected<QString, QString> clientFinal(const QString &serverFirst);
    // Whether `serverFinal` carries the signature only the holder of the verifier can make.
    bool verifyServerFinal(const QString &serverFinal) const;

private:
    QString m_pass;
    QByteArray m_channelBinding;
    SaltedPass m_salted;
    QString m_nonce;
    QString m_clientFirstBare;
    QByteArray m_expectedServerSignature;
};

} // namespace Tarvo::Channel
