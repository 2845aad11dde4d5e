#include "ScramServer.h"

#include "ScramPrimitives.h"

namespace Tarvo::Channel {

ScramServer::ScramServer(Directory directory,
                         QByteArray unknownSaltKey,
                         QByteArray channelBinding,
                         QString nonce)
    : m_directory(std::move(directory))
    , m_unknownSaltKey(std::move(unknownSaltKey))
    , m_channelBinding(std::move(channelBinding))
    , m_serverNonce(nonce.isEmpty() ? Scram::makeNonce() : std::move(nonce))
{}

std::expected<QString, QString> ScramServer::serverFirst(const QString &clientFirst)
{
    if (m_step != Step::First)
        return std::unexpected(QStringLiteral("client-first sent twice"));
    m_step = Step::Done;
    // No authorisation identity; over TLS bound to the certificate, without TLS not bound.
    const QString header = Scram::gs2Header(!m_channelBinding.isEmpty());
    if (!clientFirst.startsWith(header)) {
        return std::unexpected(m_channelBinding.isEmpty()
                                   ? QStringLiteral("client-first does not start with \"n,,\"")
                                   : QStringLiteral("client-first is not bound to the TLS channel "
                                                    "(SCRAM-SHA-256-PLUS with tls-server-end-point "
                                                    "is required over TLS)"));
    }
    const QString bare = clientFirst.mid(header.size());
    const auto attributes = Scram::parseAttributes(bare);
    if (!attributes || attributes->size() != 2 || attributes->at(0).name != QLatin1Char('n')
        || attributes->at(1).name != QLatin1Char('r'))
        return std::unexpected(QStringLiteral("client-first is not of the form n,,n=,r="));
    const std::optional<QString> name = Scram::unescapeName(attributes->at(0).value);
    if (!name || (*name).isEmpty())
        return std::unexpected(QStringLiteral("organisation name is empty or wrongly escaped"));
    const QString clientNonce = attributes->at(1).value;
    if (!Scram::isValidNonce(clientNonce))
        return std::unexpected(QStringLiteral("client nonce holds characters it may not"));

    m_organisation = Scram::normaliseName(*name);
    m_verifier = m_directory ? m_directory(m_organisation) : std::nullopt;
    m_known = m_verifier.has_value();
    int iterations = ScramVerifier::DefaultIterations;
    QByteArray salt;
    if (m_known) {
        iterations = m_verifier->iterations();
        salt = m_verifier->salt();
    } else {
        // The same name always gets the same salt during this run, as a known one would.
        salt = Scram::hmac(m_unknownSaltKey, m_organisation.toUtf8()).left(Scram::SaltSize);
    }
    m_clientFirstBare = bare;
    m_nonce = clientNonce + m_serverNonce;
    m_serverFirst = QStringLiteral("r=%1,s=%2,i=%3")
                        .arg(m_nonce, QString::fromLatin1(salt.toBase64()))
                        .arg(iterations);
    m_step = Step::Final;
    return m_serverFirst;
}

ScramServer::Final ScramServer::serverFinal(const QString &clientFinal)
{
    if (m_step != Step::Final)
        return {Outcome::Malformed, {}, QStringLiteral("client-final out of turn")};
    m_step = Step::Done;
    const auto attributes = Scram::parseAttributes(clientFinal);
    if (!attributes || attributes->size() != 3 || attributes->at(0).name != QLatin1Char('c')
        || attributes->at(1).name != QLatin1Char('r') || attributes->at(2).name != QLatin1Char('p'))
        return {Outcome::Malformed, {}, QStringLiteral("client-final is not of the form c=,r=,p=")};
    const QByteArray binding
        = Scram::gs2Header(!m_channelBinding.isEmpty()).toLatin1() + m_channelBinding;
    // A relay that ends TLS with its own certificate presents that certificate's binding.
    const bool bound = attributes->at(0).value == QString::fromLatin1(binding.toBase64());
    const auto proof = QByteArray::fromBase64Encoding(attributes->at(2).value.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!proof || (*proof).size() != Scram::KeySize)
        return {Outcome::Malformed, {}, QStringLiteral("proof is not 32 bytes of base64")};
    if (attributes->at(1).value != m_nonce)
        return {Outcome::Refused, {}, QStringLiteral("nonce does not match this exchange")};
    if (!bound) {
        return {Outcome::Refused,
                {},
                m_channelBinding.isEmpty()
                    ? QStringLiteral("channel binding is not \"biws\"")
                    : QStringLiteral("channel binding does not match this server's certificate "
                                     "(a relay between the workstation and the server?)")};
    }

    const QString withoutProof
        = clientFinal.left(clientFinal.lastIndexOf(QLatin1StringView(",p=")));
    const QByteArray authMessage
        = (m_clientFirstBare + QLatin1Char(',') + m_serverFirst + QLatin1Char(',') + withoutProof)
              .toUtf8();
    // An unknown organisation takes the same steps against a key nobody holds.
    const QByteArray storedKey
        = m_known ? m_verifier->storedKey() : Scram::randomBytes(Scram::KeySize);
    const QByteArray clientSignature = Scram::hmac(storedKey, authMessage);
    const QByteArray clientKey = Scram::xorBytes(*proof, clientSignature);
    const bool proven = Scram::constantTimeEquals(Scram::hash(clientKey), storedKey);
    if (!m_known)
        return {Outcome::UnknownOrganisation, {}, QStringLiteral("unknown organisation")};
    if (!proven)
        return {Outcome::Refused, {}, QStringLiteral("wrong pass")};
    const QByteArray serverSignature = Scram::hmac(m_verifier->serverKey(), authMessage);
    return {Outcome::SignedOn,
            QStringLiteral("v=") + QString::fromLatin1(serverSignature.toBase64()),
            {}};
}

} // namespace Tarvo::Channel
