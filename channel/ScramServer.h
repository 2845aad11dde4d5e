#pragma once

#include "ScramVerifier.h"
#include "channel_global.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace Tarvo::Channel {

// The server's side of one SCRAM-SHA-256 exchange. An organisation the directory does not know
// is answered like a known one, with a salt derived from its name under a key of the site, and
// refused only at the proof: the workstation cannot tell an unknown organisation from a wrong
// pass. Each exchange takes one client-first and one client-final, in that order.
//
// Over TLS the exchange must be bound to the server's certificate (SCRAM-SHA-256-PLUS with
// "tls-server-end-point"): a client-first without binding ("n,," or "y,,") is refused, and a
// client-final whose binding is not this server's is refused like a wrong pass. Without TLS
// only "n,," is taken.
class TARVO_CHANNEL_EXPORT ScramServer final
{
public:
    // Looks an organisation up by its NFKC-normalised name.
    using Directory = std::function<std::optional<ScramVerifier>(const QString &organisation)>;

    enum class Outcome { SignedOn, UnknownOrganisation, Refused, Malformed };
    struct Final
    {
        Outcome outcome;
        QString serverFinal; // when signed on
        QString reason;      // when not signed on; for the log, never for the peer
    };

    static inline const QString Mechanism = QStringLiteral("SCRAM-SHA-256");
    static inline const QString MechanismPlus = QStringLiteral("SCRAM-SHA-256-PLUS");

    // `unknownSaltKey` keys the salts of unknown organisations. `channelBinding`: over TLS the
    // tlsServerEndPoint() of this server's certificate, empty without TLS. `nonce` is for known
    // answers; a fresh random one is made when empty.
    ScramServer(Directory directory,
                QByteArray unknownSaltKey,
                QByteArray channelBinding = {},
                QString nonce = QString());

    // The mechanism this exchange runs: with channel binding over TLS, without otherwise.
    QString mechanism() const { return m_channelBinding.isEmpty() ? Mechanism : MechanismPlus; }

    // The server-first for `clientFirst`, or why it is malformed.
    std::expected<QString, QString> serverFirst(const QString &clientFirst);
    Final serverFinal(const QString &clientFinal);

    // The organisation named in the client-first (normalised), and whether it is known.
    QString organisation() const { return m_organisation; }
    bool organisationKnown() const { return m_known; }

private:
    enum class Step { First, Final, Done };

    Directory m_directory;
    QByteArray m_unknownSaltKey;
    QByteArray m_channelBinding;
    QString m_serverNonce;
    Step m_step = Step::First;
    QString m_organisation;
    bool m_known = false;
    std::optional<ScramVerifier> m_verifier;
    QString m_nonce; // client's and server's together
    QString m_clientFirstBare;
    QString m_serverFirst;
};

} // namespace Tarvo::Channel
