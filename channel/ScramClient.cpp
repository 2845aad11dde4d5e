#include "ScramClient.h"

#include "ScramPrimitives.h"

namespace Tarvo::Channel {

ScramClient::ScramClient(const QString &organisation,
                         const QString &pass,
                         const QByteArray &channelBinding,
                         const QString &nonce)
    : m_pass(pass)
    , m_channelBinding(channelBinding)
    , m_nonce(nonce.isEmpty() ? Scram::makeNonce() : nonce)
{
    m_clientFirstBare = QStringLiteral("n=%1,r=%2")
                            .arg(Scram::escapeName(Scram::normaliseName(organisation)), m_nonce);
}

ScramClient::~ScramClient()
{
    m_pass.fill(QLatin1Char('\0'));
    m_salted.salted.fill('\0');
}

QString ScramClient::clientFirst() const
{
    return Scram::gs2Header(!m_channelBinding.isEmpty()) + m_clientFirstBare;
}

std::expected<QString, QString> ScramClient::clientFinal(const QString &serverFirst)
{
    if (!m_expectedServerSignature.isEmpty())
        return std::unexpected(QStringLiteral("the exchange has already been answered"));
    const auto attributes = Scram::parseAttributes(serverFirst);
    if (!attributes || attributes->size() != 3 || attributes->at(0).name != QLatin1Char('r')
        || attributes->at(1).name != QLatin1Char('s') || attributes->at(2).name != QLatin1Char('i'))
        return std::unexpected(QStringLiteral("server-first is not of the form r=,s=,i="));
    const QString nonce = attributes->at(0).value;
    if (!Scram::isValidNonce(nonce) || !nonce.startsWith(m_nonce) || nonce.size() == m_nonce.size())
        return std::unexpected(QStringLiteral("server nonce does not extend the client nonce"));
    const auto salt = QByteArray::fromBase64Encoding(attributes->at(1).value.toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || (*salt).isEmpty())
        return std::unexpected(QStringLiteral("salt is not base64"));
    bool ok = false;
    const int iterations = attributes->at(2).value.toInt(&ok);
    if (!ok || iterations < Scram::MinIterations || iterations > Scram::MaxIterations)
        return std::unexpected(QStringLiteral("iteration count %1 is outside %2 to %3")
                                   .arg(attributes->at(2).value)
                                   .arg(Scram::MinIterations)
                                   .arg(Scram::MaxIterations));

    if (m_salted.salted.isEmpty() || m_salted.salt != *salt || m_salted.iterations != iterations)
        m_salted = {*salt, iterations, Scram::saltedPassword(m_pass, *salt, iterations)};
    const QByteArray salted = m_salted.salted;
    m_pass.fill(QLatin1Char('\0'));
    m_pass = QString();

    // c= carries the gs2 header and, with binding, the binding data itself.
    const QByteArray binding
        = Scram::gs2Header(!m_channelBinding.isEmpty()).toLatin1() + m_channelBinding;
    const QString withoutProof
        = QStringLiteral("c=%1,r=%2").arg(QString::fromLatin1(binding.toBase64()), nonce);
    const QByteArray authMessage
        = (m_clientFirstBare + QLatin1Char(',') + serverFirst + QLatin1Char(',') + withoutProof)
              .toUtf8();
    const QByteArray clientKey = Scram::hmac(salted, QByteArrayLiteral("Client Key"));
    const QByteArray storedKey = Scram::hash(clientKey);
    const QByteArray clientSignature = Scram::hmac(storedKey, authMessage);
    const QByteArray proof = Scram::xorBytes(clientKey, clientSignature);
    const QByteArray serverKey = Scram::hmac(salted, QByteArrayLiteral("Server Key"));
    m_expectedServerSignature = Scram::hmac(serverKey, authMessage);
    return withoutProof + QStringLiteral(",p=") + QString::fromLatin1(proof.toBase64());
}

bool ScramClient::verifyServerFinal(const QString &serverFinal) const
{
    if (m_expectedServerSignature.isEmpty() || !serverFinal.startsWith(QLatin1StringView("v=")))
        return false;
    const auto signature = QByteArray::fromBase64Encoding(serverFinal.mid(2).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    return signature && Scram::constantTimeEquals(*signature, m_expectedServerSignature);
}

} // namespace Tarvo::Channel
