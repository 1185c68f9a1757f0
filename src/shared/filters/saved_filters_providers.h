#pragma once

#include "core/auth/current_user_profile.h"
#include "core/db/app_database.h"
#include "shared/filters/notifier_family.h"
#include "shared/filters/saved_filters_controller.h"
#include "shared/filters/saved_filters_repository.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The signed-in user's server id; none while no profile with an id is loaded. Watchers hear of it
// only when the id itself changes, not at every profile refresh.
class CurrentUserServerIdNotifier : public StateNotifier<std::optional<qint64>> {
public:
    explicit CurrentUserServerIdNotifier(std::optional<qint64> initial) : StateNotifier(initial) {}
    void set(std::optional<qint64> id) { setState(id); }
};

inline const StateNotifierProvider<CurrentUserServerIdNotifier> currentUserServerIdProvider{
    "currentUserServerIdProvider", [](Ref &ref) {
        auto notifier = std::make_shared<CurrentUserServerIdNotifier>(ref.read(currentUserProfileProvider).serverId);
        std::weak_ptr<CurrentUserServerIdNotifier> weak = notifier;
        ref.listen(currentUserProfileProvider,
                   [weak](const std::optional<CurrentUserProfile> &, const CurrentUserProfile &next) {
                       if (auto n = weak.lock())
                           n->set(next.serverId);
                   });
        return notifier;
    }};

// One repository over the scope's database; rebuilt (and its change stream closed) with it.
inline const Provider<std::shared_ptr<SavedFiltersRepository>> savedFiltersRepositoryProvider{
    "savedFiltersRepositoryProvider", [](Ref &ref) {
        auto repository = std::make_shared<SavedFiltersRepository>(ref.watch(appDatabaseProvider));
        std::weak_ptr<SavedFiltersRepository> weak = repository;
        ref.onDispose([weak] {
            if (auto r = weak.lock())
                r->dispose();
        });
        return repository;
    }};

inline const Provider<std::shared_ptr<SavedFiltersController>> savedFiltersControllerProvider{
    "savedFiltersControllerProvider", [](Ref &ref) {
        return std::make_shared<SavedFiltersController>(ref.watch(savedFiltersRepositoryProvider),
                                                        ref.watch(currentUserServerIdProvider));
    }};

// The presets of one screen for the current user, as the watch delivers them.
struct SavedFiltersSnapshot {
    bool hasData = false;
    std::vector<SavedFilter> filters;
    // The text of the last failed read, if the latest delivery was a failure.
    std::optional<QString> error;

    bool isLoading() const { return !hasData && !error; }
    bool operator==(const SavedFiltersSnapshot &) const = default;
};

class SavedFiltersStreamNotifier : public StateNotifier<SavedFiltersSnapshot>,
                                   public std::enable_shared_from_this<SavedFiltersStreamNotifier> {
public:
    // Starts watching the scope at once.
    static std::shared_ptr<SavedFiltersStreamNotifier> create(std::shared_ptr<SavedFiltersRepository> repository,
                                                              QString screenKey, std::optional<qint64> userServerId);
    SavedFiltersStreamNotifier() : StateNotifier(SavedFiltersSnapshot{}) {}
    void dispose() override;

private:
    WatchSubscription _subscription;
};

// Rebuilt when the repository or the user id changes; dropped when no screen watches it.
inline const NotifierProviderFamily<SavedFiltersStreamNotifier> savedFiltersStreamProvider{
    "savedFiltersStreamProvider",
    [](Ref &ref, QString screenKey) {
        return SavedFiltersStreamNotifier::create(ref.watch(savedFiltersRepositoryProvider), screenKey,
                                                  ref.watch(currentUserServerIdProvider));
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
