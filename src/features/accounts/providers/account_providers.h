#pragma once

// What the chart-of-accounts screens watch: the list's type filter and search text, kept for the
// life of the scope so the list shows them again when the user comes back; the roots of the tree,
// the flat list a search shows, each account's children; the parents the account form offers per
// type; and one account read once per id for its detail.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/accounts/data/account_repository.h"
#include "shared/filters/repository_streams.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

using AccountsNotifier = StreamNotifier<std::vector<Account>>;

// An AccountType key, or none for every type.
inline const StateProvider<std::optional<QString>> accountTypeFilterProvider{"accountTypeFilterProvider", std::nullopt};

inline const StateProvider<QString> accountSearchProvider{"accountSearchProvider", QString()};

// The active roots of the chosen type (by code), or of every type (by type, then code).
inline const RepositoryStream<std::vector<Account>> accountRootsProvider{
    "accountRootsProvider", accountRepositoryProvider, accountTypeFilterProvider,
    [](const AccountRepository &accounts, const std::optional<QString> &type, AccountsHandler onData, WatchErrorHandler onError) {
        if (type)
            return accounts.watchRootsByType(*type, std::move(onData), std::move(onError));
        return accounts.watchRoots(std::move(onData), std::move(onError));
    }};

// Every active account the search text finds, at any depth, of the chosen type; by code.
inline const RepositoryStream<std::vector<Account>> accountListProvider{
    "accountListProvider", accountRepositoryProvider, filteredBy(accountSearchProvider, accountTypeFilterProvider),
    [](const AccountRepository &accounts, const QString &text, const std::optional<QString> &type, AccountsHandler onData,
       WatchErrorHandler onError) {
        const std::optional<QString> search = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        if (type)
            return accounts.watchByType(*type, search, std::move(onData), std::move(onError));
        return accounts.watchAll(search, std::move(onData), std::move(onError));
    }};

// The active children of one account, by code.
inline const RepositoryStreamFamily<std::vector<Account>> accountChildrenProvider{
    "accountChildrenProvider", accountRepositoryProvider, &AccountRepository::watchChildren};

// The active parent accounts (is_parent set) of one type, by code: the account form's choices.
inline const RepositoryStreamFamily<std::vector<Account>> parentAccountsByTypeProvider{
    "parentAccountsByTypeProvider", accountRepositoryProvider,
    [](const AccountRepository &accounts, const QString &type, AccountsHandler onData, WatchErrorHandler onError) {
        return accounts.watchByType(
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
    }};

// An account by local id, active or not, or none; read when first asked for and again after an
// invalidation.
inline const RepositoryReadFamily<std::optional<Account>> accountDetailProvider{
    "accountDetailProvider", accountRepositoryProvider, &AccountRepository::getById, ProviderLifetime::AutoDispose};

} // namespace velmora
