#include "ServerSettings.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace Tarvo::Channel {

std::expected<QSslConfiguration, QString> ServerSettings::loadTls(const QString &certificateFile,
                                                                  const QString &privateKeyFile)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (chain.isEmpty())
        return std::unexpected(QStringLiteral("no PEM certificate in %1").arg(certificateFile));
    QFile keyFile(privateKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly))
        return std::unexpected(
            QStringLiteral("cannot read %1: %2").arg(privateKeyFile, keyFile.errorString()));
    const QByteArray pem = keyFile.readAll();
    QSslKey key(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        return std::unexpected(
            QStringLiteral("no unencrypted RSA or EC private key in %1").arg(privateKeyFile));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // workstations sign on by SCRAM
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace Tarvo::Channel
