/*
 * Turns a repository watch into notifier state that screens can observe, from the first read until
 * disposal.
 */
#include "shared/filters/saved_filters_providers.h"

#include "core/db/database_error.h"
#include "core/platform/exception_text.h"

namespace velmora {

std::shared_ptr<SavedFiltersStreamNotifier>
SavedFiltersStreamNotifier::create(std::shared_ptr<SavedFiltersRepository> repository, QString screenKey,
                                   std::optional<qint64> userServerId)
{
    auto notifier = std::make_shared<SavedFiltersStreamNotifier>();
    // The notifier owns the subscription, which holds these callbacks; a strong pointer here would
    // form a cycle.
    std::weak_ptr<SavedFiltersStreamNotifier> weak = notifier;
    notifier->_subscription = repository->watch(
        std::move(screenKey), userServerId,
        [weak](std::vector<SavedFilter> filters) {
            if (auto n = weak.lock())
                n->setState(SavedFiltersSnapshot{true, std::move(filters), std::nullopt});
        },
        [weak](std::exception_ptr error) {
            if (auto n = weak.lock()) {
                // Starting from the current state keeps the last good list beside the error; the
                // next successful read clears the error.
                SavedFiltersSnapshot next = n->state();
                next.error = exceptionText(error);
                n->setState(std::move(next));
            }
        });
    return notifier;
}

void SavedFiltersStreamNotifier::dispose()
{
    // Closed first so that no delivery reaches a disposed notifier.
    _subscription.close();
    StateNotifier::dispose();
}

} // namespace velmora
