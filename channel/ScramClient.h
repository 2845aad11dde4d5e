#pragma once

#include "channel_global.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace Tarvo::Channel {

// The workstation's side of one SCRAM-SHA-256 exchange (RFC 5802, RFC 7677) without channel
// binding: client-first, then client-final from the server-first, then the check of the
// server-final, which proves that the server holds the organisation's verifier. The pass itself
// never leaves this object; it is dropped once the proof is made.
class TARVO_CHANNEL_EXPORT ScramClient final
{
public:
    // `nonce` is for known answers; a fresh random one is made when empty.
    ScramClient(const QString &organisation, const QString &pass, const QString &nonce = QString());
    ~ScramClient();

    QString clientFirst() const;
    // The client-final for `serverFirst`, or why the server's message is unacceptable.
    std::expected<QString, QString> clientFinal(const QString &serverFirst);
    // Whether `serverFinal` carries the signature only the holder of the verifier can make.
    bool verifyServerFinal(const QString &serverFinal) const;

private:
    QString m_pass;
    QString m_nonce;
    QString m_clientFirstBare;
    QByteArray m_expectedServerSignature;
};

} // namespace Tarvo::Channel
