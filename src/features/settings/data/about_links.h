#pragma once

// The addresses and version the settings screen's about section shows. They belong to the build:
// a build for another brand passes its own with -DVELMORA_SUPPORT_EMAIL="..." and the like.

#include "core/platform/provider_scope.h"

#include <QString>
#include <QUrl>

#include <functional>

#ifndef VELMORA_SUPPORT_EMAIL
#define VELMORA_SUPPORT_EMAIL "support@velmora.app"
#endif
#ifndef VELMORA_WEBSITE_URL
#define VELMORA_WEBSITE_URL "https://velmora.app"
#endif
#ifndef VELMORA_PRIVACY_URL
#define VELMORA_PRIVACY_URL "https://velmora.app/privacy"
#endif
#ifndef VELMORA_TERMS_URL
#define VELMORA_TERMS_URL "https://velmora.app/terms"
#endif
#ifndef VELMORA_APP_VERSION
#define VELMORA_APP_VERSION "1.0.0"
#endif
#ifndef VELMORA_APP_BUILD
#define VELMORA_APP_BUILD "1"
#endif

namespace velmora::AboutLinks {

inline QString supportEmail() { return QStringLiteral(VELMORA_SUPPORT_EMAIL); }
inline QString website() { return QStringLiteral(VELMORA_WEBSITE_URL); }
inline QString privacyPolicy() { return QStringLiteral(VELMORA_PRIVACY_URL); }
inline QString termsOfService() { return QStringLiteral(VELMORA_TERMS_URL); }
inline QString version() { return QStringLiteral(VELMORA_APP_VERSION); }
inline QString build() { return QStringLiteral(VELMORA_APP_BUILD); }

} // namespace velmora::AboutLinks

namespace velmora {

// Opens an address in an outside application; false when nothing could take it. The desktop's
// services by default; tests put a recorder in its place.
using UrlLauncher = std::function<bool(const QUrl &)>;
extern const Provider<UrlLauncher> urlLauncherProvider;

} // namespace velmora
