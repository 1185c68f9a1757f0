#pragma once

// What the chart-of-accounts screens watch: the list's type filter and search text, kept for the
// life of the scope so the list shows them again when the user comes back; the roots of the tree,
// the flat list a search shows, each account's children; the parents the account form offers per
// type; and one account read once per id for its detail.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/task_future.h"
#include "features/accounts/data/account_repository.h"
#include "shared/filters/notifier_family.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

using AccountsNotifier = StreamNotifier<std::vector<Account>>;

// An AccountType key, or none for every type.
inline const StateNotifierProvider<StateController<std::optional<QString>>> accountTypeFilterProvider{
    "accountTypeFilterProvider", [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};

inline const StateNotifierProvider<StateController<QString>> accountSearchProvider{
    "accountSearchProvider", [](Ref &) { return std::make_shared<StateController<QString>>(QString()); }};

// The active roots of the chosen type (by code), or of every type (by type, then code).
inline const StateNotifierProvider<AccountsNotifier> accountRootsProvider{
    "accountRootsProvider", [](Ref &ref) {
        auto repository = ref.read(accountRepositoryProvider);
        const std::optional<QString> type = ref.watch(accountTypeFilterProvider);
        return AccountsNotifier::create([repository, type](std::function<void(std::vector<Account>)> onData, WatchErrorHandler onError) {
            if (type)
                return repository->watchRootsByType(*type, std::move(onData), std::move(onError));
            return repository->watchRoots(std::move(onData), std::move(onError));
        });
    }};

// Every active account the search text finds, at any depth, of the chosen type; by code.
inline const StateNotifierProvider<AccountsNotifier> accountListProvider{
    "accountListProvider", [](Ref &ref) {
        auto repository = ref.read(accountRepositoryProvider);
        const QString text = ref.watch(accountSearchProvider);
        const std::optional<QString> type = ref.watch(accountTypeFilterProvider);
        const std::optional<QString> search = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        return AccountsNotifier::create(
            [repository, search, type](std::function<void(std::vector<Account>)> onData, WatchErrorHandler onError) {
                if (type)
                    return repository->watchByType(*type, search, std::move(onData), std::move(onError));
                return repository->watchAll(search, std::move(onData), std::move(onError));
            });
    }};

// The active children of one account, by code.
inline const NotifierProviderFamily<AccountsNotifier> accountChildrenProvider{
    "accountChildrenProvider", [](Ref &ref, QString parentId) {
        auto repository = ref.read(accountRepositoryProvider);
        return AccountsNotifier::create(
            [repository, parentId](std::function<void(std::vector<Account>)> onData, WatchErrorHandler onError) {
                return repository->watchChildren(parentId, std::move(onData), std::move(onError));
            });
    }};

// The active parent accounts (is_parent set) of one type, by code: the account form's choices.
inline const NotifierProviderFamily<AccountsNotifier> parentAccountsByTypeProvider{
    "parentAccountsByTypeProvider", [](Ref &ref, QString type) {
        auto repository = ref.read(accountRepositoryProvider);
        return AccountsNotifier::create([repository, type](std::function<void(std::vector<Account>)> onData, WatchErrorHandler onError) {
            return repository->watchByType(
                type, std::nullopt,
                [onData = std::move(onData)](std::vector<Account> rows) {
                    std::vector<Account> parents;
                    for (Account &row : rows) {
                        if (row.isParent)
                            parents.push_back(std::move(row));
                    }
                    onData(std::move(parents));
                },
                std::move(onError));
        });
    }};

// An account by local id, active or not, or none; read when first asked for and again after an
// invalidation.
inline const ProviderFamily<QFuture<std::optional<Account>>, QString> accountDetailProvider{
    "accountDetailProvider", [](Ref &ref, QString id) { return toFuture(ref.read(accountRepositoryProvider)->getById(id)); },
    ProviderLifetime::AutoDispose};

} // namespace velmora
