#pragma once

#include "core/platform/provider_scope.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

// Watches a name provider for as long as `owner` lives and hands it each name it reads; a read
// that fails or finds nothing gives none. Nothing happens when `owner` is not inside a scope.
void watchPurchaseName(QWidget *owner, const Provider<QFuture<std::optional<QString>>> &provider,
                       std::function<void(std::optional<QString>)> onName);

} // namespace velmora
