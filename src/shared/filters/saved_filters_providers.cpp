#include "shared/filters/saved_filters_providers.h"

#include "core/db/database_error.h"

namespace velmora {

namespace {

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

std::shared_ptr<SavedFiltersStreamNotifier>
SavedFiltersStreamNotifier::create(std::shared_ptr<SavedFiltersRepository> repository, QString screenKey,
                                   std::optional<qint64> userServerId)
{
    auto notifier = std::make_shared<SavedFiltersStreamNotifier>();
    std::weak_ptr<SavedFiltersStreamNotifier> weak = notifier;
    notifier->_subscription = repository->watch(
        std::move(screenKey), userServerId,
        [weak](std::vector<SavedFilter> filters) {
            if (auto n = weak.lock())
                n->setState(SavedFiltersSnapshot{true, std::move(filters), std::nullopt});
        },
        [weak](std::exception_ptr error) {
            if (auto n = weak.lock()) {
                SavedFiltersSnapshot next = n->state();
                next.error = errorText(error);
                n->setState(std::move(next));
            }
        });
    return notifier;
}

void SavedFiltersStreamNotifier::dispose()
{
    _subscription.close();
    StateNotifier::dispose();
}

} // namespace velmora
