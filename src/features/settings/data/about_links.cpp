/*
 * Supplies the default launcher, which passes the URL to QDesktopServices and returns its answer.
 */
#include "features/settings/data/about_links.h"

#include <QDesktopServices>

namespace velmora {

const Provider<UrlLauncher> urlLauncherProvider{
    "urlLauncherProvider", [](Ref &) -> UrlLauncher { return [](const QUrl &url) { return QDesktopServices::openUrl(url); }; }};

} // namespace velmora
