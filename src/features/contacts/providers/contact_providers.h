#pragma once

// What the contact list and a contact's screens watch: the list's search text and type filter,
// kept for the life of the scope so the list shows them again when the user comes back, the live
// list they select, and one contact read once per id until a save invalidates it.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/contacts/data/contact_repository.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// A contact by local id, or none; read when first asked for and kept until invalidated.
inline const ProviderFamily<QFuture<std::optional<Contact>>, QString> contactDetailProvider{
    "contactDetailProvider", [](Ref &ref, QString id) { return toFuture(ref.watch(contactRepositoryProvider)->getById(id)); }};

inline const StateProvider<QString> contactSearchProvider{"contactSearchProvider", QString()};

// One of ContactType's keys, or none for every contact.
inline const StateProvider<std::optional<QString>> contactTypeFilterProvider{"contactTypeFilterProvider", std::nullopt};

using ContactListNotifier = StreamNotifier<std::vector<Contact>>;

// The contacts the search and the type select, by name; a new search or type replaces the stream.
inline const StateNotifierProvider<ContactListNotifier> contactListProvider{
    "contactListProvider", [](Ref &ref) {
        auto repository = ref.watch(contactRepositoryProvider);
        const QString search = ref.watch(contactSearchProvider);
        const std::optional<QString> type = ref.watch(contactTypeFilterProvider);
        return ContactListNotifier::create([repository, search, type](auto onData, auto onError) {
            return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search), type, std::move(onData),
                                        std::move(onError));
        });
    }};

} // namespace velmora
