#pragma once

// Kept apart from the payment providers so the live channel, which calls it, includes no more than
// this.

#include "core/platform/provider_scope.h"

#include <QString>

#include <functional>

namespace velmora {

// What the live channel calls with the contact a "contact.balance_changed" event names: that
// contact's balance (supplierBalanceProvider) is read anew, whether the event names it by local id
// or by the server's id. Does nothing once the value `ref` builds has been disposed.
std::function<void(const QString &contactId)> supplierBalanceInvalidator(Ref &ref);

} // namespace velmora
