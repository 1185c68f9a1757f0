#pragma once

#include <QVariantMap>

namespace velmora {

// The entry point for a push message received in the background: it only logs the message's
// data. Nothing registers it on this platform.
void firebaseMessagingBackgroundHandler(const QVariantMap &data);

} // namespace velmora
