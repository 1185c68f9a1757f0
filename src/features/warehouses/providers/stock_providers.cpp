/*
 * Keeps the low-stock threshold in memory and in the preference store. Construction starts a read
 * that may finish after a value has been chosen or after the notifier is gone, so its result is
 * published when neither has happened.
 */
#include "features/warehouses/providers/stock_providers.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

#include <exception>

namespace velmora {

LowStockThresholdNotifier::LowStockThresholdNotifier() : StateNotifier<qint64>(kDefault)
{
    _load(_alive);
}

LowStockThresholdNotifier::~LowStockThresholdNotifier()
{
    *_alive = false;
}

void LowStockThresholdNotifier::dispose()
{
    *_alive = false;
    StateNotifier<qint64>::dispose();
}

QCoro::Task<void> LowStockThresholdNotifier::_load(std::shared_ptr<bool> alive)
{
    std::optional<qint64> stored;
    try {
        auto read = PreferenceStore::instance().getInt(preferenceKey);
        stored = co_await read;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("LowStockThreshold"), QStringLiteral("could not read the threshold: ")
                                                          + QString::fromUtf8(e.what()));
        co_return;
    }
    // The shared flag is tested first: once the notifier is destroyed, _chosen may not be touched,
    // while the coroutine's own copy of the pointer stays valid.
    if (!*alive || _chosen || !stored)
        co_return;
    setState(*stored);
}

QCoro::Task<void> LowStockThresholdNotifier::setThreshold(qint64 threshold)
{
    if (threshold < 0)
        co_return;
    _chosen = true;
    setState(threshold);
    auto write = PreferenceStore::instance().setInt(preferenceKey, threshold);
    co_await write;
}

} // namespace velmora
