#include "ScramVerifier.h"

#include "ScramPrimitives.h"

#include <QRegularExpression>

namespace Tarvo::Channel {

ScramVerifier ScramVerifier::make(const QString &pass, int iterations)
{
    return make(pass, Scram::randomBytes(Scram::SaltSize), iterations);
}

ScramVerifier ScramVerifier::make(const QString &pass, const QByteArray &salt, int iterations)
{
    // Workstations refuse counts outside this range.
    iterations = qBound(Scram::MinIterations, iterations, Scram::MaxIterations);
    const QByteArray salted = Scram::saltedPassword(pass, salt, iterations);
    ScramVerifier verifier;
    verifier.m_iterations = iterations;
    verifier.m_salt = salt;
    verifier.m_storedKey = Scram::hash(Scram::hmac(salted, QByteArrayLiteral("Client Key")));
    verifier.m_serverKey = Scram::hmac(salted, QByteArrayLiteral("Server Key"));
    return verifier;
}

std::optional<ScramVerifier> ScramVerifier::fromString(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^SCRAM-SHA-256\\$([0-9]{1,9}):([A-Za-z0-9+/]+=*)\\$([A-Za-z0-9+/"
                       "]+=*):([A-Za-z0-9+/]+=*)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto decode = [](const QString &base64) {
        return QByteArray::fromBase64Encoding(base64.toLatin1(),
                                              QByteArray::AbortOnBase64DecodingErrors);
    };
    const auto salt = decode(match.captured(2));
    const auto storedKey = decode(match.captured(3));
    const auto serverKey = decode(match.captured(4));
    const int iterations = match.captured(1).toInt();
    if (!salt || !storedKey || !serverKey || (*salt).isEmpty()
        || (*storedKey).size() != Scram::KeySize || (*serverKey).size() != Scram::KeySize
        || iterations < Scram::MinIterations || iterations > Scram::MaxIterations)
        return std::nullopt;
    ScramVerifier verifier;
    verifier.m_iterations = iterations;
    verifier.m_salt = *salt;
    verifier.m_storedKey = *storedKey;
    verifier.m_serverKey = *serverKey;
    return verifier;
}

QString ScramVerifier::toString() const
{
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(m_iterations)
        .arg(QString::fromLatin1(m_salt.toBase64()),
             QString::fromLatin1(m_storedKey.toBase64()),
             QString::fromLatin1(m_serverKey.toBase64()));
}

} // namespace Tarvo::Channel
