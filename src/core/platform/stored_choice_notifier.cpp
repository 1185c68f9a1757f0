/*
 * Holds an optional id as notifier state and mirrors it in PreferenceStore. The constructor starts
 * _load without awaiting it, so set() or disposal may come first. The shared _alive flag and
 * _chosen then decide whether the loaded id is still published.
 */
#include "core/platform/stored_choice_notifier.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

#include <exception>

namespace velmora {

StoredChoiceNotifier::StoredChoiceNotifier(QString preferenceKey, QString component, QString readFailure)
    : StateNotifier<std::optional<QString>>(std::nullopt), _key(std::move(preferenceKey))
{
    _load(this, _alive, std::move(component), std::move(readFailure));
}

StoredChoiceNotifier::~StoredChoiceNotifier()
{
    *_alive = false;
}

void StoredChoiceNotifier::dispose()
{
    *_alive = false;
    StateNotifier<std::optional<QString>>::dispose();
}

QCoro::Task<void> StoredChoiceNotifier::_load(StoredChoiceNotifier *self, std::shared_ptr<bool> alive, QString component,
                                              QString readFailure)
{
    std::optional<QString> stored;
    try {
        auto read = PreferenceStore::instance().getString(self->_key);
        stored = co_await read;
    } catch (const std::exception &e) {
        debugLog(component, readFailure + QString::fromUtf8(e.what()));
        co_return;
    }
    // The flag is tested first: after the wait self may be destroyed, while the coroutine's own
    // copy of alive still exists.
    if (!*alive || self->_chosen || !stored || stored->isEmpty())
        co_return;
    self->setState(std::move(stored));
}

QCoro::Task<void> StoredChoiceNotifier::set(std::optional<QString> id)
{
    if (id && id->isEmpty())
        id.reset();
    // Marked before the write suspends: if "A" is stored and set("B") runs during the load, the
    // late "A" is dropped.
    _chosen = true;
    setState(id);
    auto &prefs = PreferenceStore::instance();
    if (id) {
        auto write = prefs.setString(_key, *id);
        co_await write;
    } else {
        auto remove = prefs.remove(_key);
        co_await remove;
    }
}

} // namespace velmora
