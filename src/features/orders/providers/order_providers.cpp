/*
 * Keeps a live count of pending orders flowing into the notifier's state. follow() queues the
 * subscription on the application's event loop, counts arrive through publish(), and dispose()
 * closes the subscription.
 */
#include "features/orders/providers/order_providers.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmora {

void PendingOrdersCountNotifier::follow(std::weak_ptr<AppDatabase> database)
{
    // Needs a shared_ptr owner already, so it cannot run from the constructor. The weak pointer
    // lets the notifier go while the call is queued.
    std::weak_ptr<PendingOrdersCountNotifier> weak = shared_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, database] {
            auto self = weak.lock();
            auto db = database.lock();
            // The notifier may be disposed or the database released before the queued call runs;
            // subscribing then would outlast dispose().
            if (!self || self->_disposed || !db)
                return;
            try {
                self->_subscription = watchPendingOrderCount(db, [weak](int count) {
                    if (auto n = weak.lock())
                        n->publish(count);
                });
            } catch (const std::exception &) {
                // No database to count in (closed for a restore): the badge shows none.
            }
        },
        Qt::QueuedConnection);
}

void PendingOrdersCountNotifier::dispose()
{
    _disposed = true;
    _subscription.close();
    StateNotifier<std::optional<int>>::dispose();
}

} // namespace velmora
