/*
 * Adds the certificates of a PEM file to the authorities in Qt's default TLS configuration, for a
 * given path or the one an environment variable names.
 */
#include "core/api/trusted_certificate.h"

#include "core/platform/debug_log.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace velmora {

namespace {
const QString kComponent = QStringLiteral("TrustedCertificate");
}

bool trustCertificateFile(const QString &path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty()) {
        debugLog(kComponent, QStringLiteral("no certificate in ") + path + QStringLiteral(", nothing added"));
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    // defaultConfiguration() returned a copy, so the addition counts only once it is set back.
    // Connections that already took their configuration are not affected.
    QSslConfiguration::setDefaultConfiguration(configuration);
    debugLog(kComponent, QStringLiteral("trusting ") + QString::number(certificates.size()) + QStringLiteral(" certificate(s) of ") + path);
    return true;
}

void trustCertificateFromEnvironment()
{
    // An unset variable and an empty one both read as empty and change nothing.
    const QString path = qEnvironmentVariable(kTrustedCertificateVariable);
    if (!path.isEmpty())
        trustCertificateFile(path);
}

} // namespace velmora
