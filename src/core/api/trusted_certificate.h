#pragma once

#include <QString>

namespace velmora {

// The environment variable that names one extra certificate (PEM) the program trusts for its
// connections, beside the system's. The run command sets it to the local demo tenant's
// certificate; without it nothing about certificate checks changes.
inline constexpr const char *kTrustedCertificateVariable = "VELMORA_TRUSTED_CERT";

// Adds the certificates of the PEM file to the certificate authorities every new connection
// checks against (the default TLS configuration). Certificate checks stay on; returns false, with
// a debug line, when the file holds no certificate.
bool trustCertificateFile(const QString &path);

// trustCertificateFile() of the file the environment variable names, when it names one.
void trustCertificateFromEnvironment();

} // namespace velmora
