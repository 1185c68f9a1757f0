/*
 * Turns a provider of future names into plain callbacks: a future the watch hands over is awaited
 * by deliver, which then calls onName if the owner still lives.
 */
#include "features/purchase/ui/widgets/purchase_name_watch.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace velmora {

namespace {
// Takes its arguments by value, since they must outlast the call that starts it: the caller does
// not wait for the task.
QCoro::Task<void> deliver(QFuture<std::optional<QString>> future, QPointer<QWidget> owner,
                          std::function<void(std::optional<QString>)> onName)
{
    std::optional<QString> name;
    // A failed read is logged and leaves the name unset, so onName still runs and can clear an old
    // name.
    try {
        name = co_await future;
    } catch (...) {
        debugLog(QStringLiteral("PurchaseNames"), exceptionText(std::current_exception()));
    }
    if (owner)
        onName(std::move(name));
}
} // namespace

void watchPurchaseName(QWidget *owner, const Provider<QFuture<std::optional<QString>>> &provider,
                       std::function<void(std::optional<QString>)> onName)
{
    ProviderScope *scope = owner ? ProviderScope::of(owner) : nullptr;
    if (!scope)
        return;
    scope->watch(owner, provider, std::function<void(const QFuture<std::optional<QString>> &)>(
                                      whileAlive(owner, [owner, onName](const QFuture<std::optional<QString>> &future) {
                                          deliver(future, owner, onName);
                                      })));
}

} // namespace velmora
