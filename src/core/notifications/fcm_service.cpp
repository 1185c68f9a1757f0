/*
 * Turns a push message's data map into JSON text and writes it to the debug log.
 */
#include "core/notifications/fcm_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/json.h"

namespace velmora {

void firebaseMessagingBackgroundHandler(const QVariantMap &data)
{
    debugLog(QStringLiteral("FCM"), QStringLiteral("background message: ") + toJsonText(variantToJson(data)));
}

} // namespace velmora
