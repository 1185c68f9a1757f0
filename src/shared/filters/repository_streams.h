#pragma once

// The providers screens watch over a repository, each described by its name, the repository's
// provider and the read it makes, so a feature's providers read as a list of what they follow:
//
//     inline const RepositoryStream<std::vector<StockTake>> stockTakeListProvider{
//         "stockTakeListProvider", stockTakeRepositoryProvider, stockTakeStatusFilterProvider,
//         &StockTakeRepository::watchAll, ProviderLifetime::AutoDispose};
//
// RepositoryStream follows one watched query; given a filter provider (or several, through
// filteredBy), the query is opened again with the filters' values whenever one of them changes. RepositoryStreamFamily follows one watched query
// per key (a document's lines), RepositoryReadFamily reads once per key. Each watches the
// repository's provider, so a replaced repository rebuilds what reads it.

#include "core/db/query_executor.h"
#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "core/utils/while_alive.h"
#include "shared/filters/notifier_family.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmora {

// The state providers a stream's query is opened under, in the order the watch takes their values.
template <typename... States> struct StreamFilters {
    std::tuple<const StateNotifierProvider<States> *...> providers;
};

template <typename... States> StreamFilters<States...> filteredBy(const StateNotifierProvider<States> &...filters)
{
    return {{&filters...}};
}

template <typename T> class RepositoryStream : public StateNotifierProvider<StreamNotifier<T>> {
public:
    using Stream = StreamNotifier<T>;

    // watch(repository, onData, onError) opens the query.
    template <typename Repo, typename Watch>
    RepositoryStream(std::string name, const Provider<std::shared_ptr<Repo>> &repository, Watch watch,
                     ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : StateNotifierProvider<Stream>(
              std::move(name),
              [repository = &repository, watch](Ref &ref) {
                  std::shared_ptr<Repo> repo = ref.watch(*repository);
                  return Stream::create(
                      [repo, watch](std::function<void(T)> onData, WatchErrorHandler onError) {
                          return std::invoke(watch, *repo, std::move(onData), std::move(onError));
                      });
              },
              lifetime)
    {
    }

    // watch(repository, filter, onData, onError) opens the query under the filter's current value.
    template <typename Repo, typename FilterState, typename Watch>
    RepositoryStream(std::string name, const Provider<std::shared_ptr<Repo>> &repository,
                     const StateNotifierProvider<FilterState> &filter, Watch watch,
                     ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : StateNotifierProvider<Stream>(
              std::move(name),
              [repository = &repository, filter = &filter, watch](Ref &ref) {
                  std::shared_ptr<Repo> repo = ref.watch(*repository);
                  typename FilterState::State value = ref.watch(*filter);
                  return Stream::create(
                      [repo, value, watch](std::function<void(T)> onData, WatchErrorHandler onError) {
                          return std::invoke(watch, *repo, value, std::move(onData), std::move(onError));
                      });
              },
              lifetime)
    {
    }

    // watch(repository, value..., onData, onError) opens the query under every filter's current value.
    template <typename Repo, typename... States, typename Watch>
    RepositoryStream(std::string name, const Provider<std::shared_ptr<Repo>> &repository, StreamFilters<States...> filters,
                     Watch watch, ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : StateNotifierProvider<Stream>(
              std::move(name),
              [repository = &repository, filters, watch](Ref &ref) {
                  std::shared_ptr<Repo> repo = ref.watch(*repository);
                  // Braced, so the filters are watched in their order.
                  auto values = std::apply(
                      [&ref](auto... filter) {
                          return std::tuple<typename States::State...>{ref.watch(*filter)...};
                      },
                      filters.providers);
                  return Stream::create(
                      [repo, values, watch](std::function<void(T)> onData, WatchErrorHandler onError) {
                          return std::apply(
                              [&](const auto &...value) {
                                  return std::invoke(watch, *repo, value..., std::move(onData), std::move(onError));
                              },
                              values);
                      });
              },
              lifetime)
    {
    }
};

// watch(repository, key, onData, onError) opens the key's query.
template <typename T, typename Key = QString>
class RepositoryStreamFamily : public NotifierProviderFamily<StreamNotifier<T>, Key> {
public:
    using Stream = StreamNotifier<T>;

    template <typename Repo, typename Watch>
    RepositoryStreamFamily(std::string name, const Provider<std::shared_ptr<Repo>> &repository, Watch watch,
                           ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : NotifierProviderFamily<Stream, Key>(
              std::move(name),
              [repository = &repository, watch](Ref &ref, Key key) {
                  std::shared_ptr<Repo> repo = ref.watch(*repository);
                  return Stream::create(
                      [repo, key, watch](std::function<void(T)> onData, WatchErrorHandler onError) {
                          return std::invoke(watch, *repo, key, std::move(onData), std::move(onError));
                      });
              },
              lifetime)
    {
    }
};

// For a page that read a document once: follows the document's stored row (a member of a
// RepositoryStreamFamily of an optional row) for as long as `owner` lives and, whenever the row
// differs from the one in view (`inView`, null while none is), calls `readAgain`, so that what the
// push and the pull write into the row afterwards (the server's number, its status, its sync
// state) reaches the page.
template <typename Row>
void readAgainWhenRowChanges(QObject *owner, ProviderScope *scope, const StateNotifierProvider<StreamNotifier<std::optional<Row>>> &row,
                             std::type_identity_t<std::function<const Row *()>> inView, std::function<void()> readAgain)
{
    if (!scope)
        return;
    using Snapshot = StreamSnapshot<std::optional<Row>>;
    scope->watch(owner, row, std::function<void(const Snapshot &)>(whileAlive(owner, [inView, readAgain](const Snapshot &stored) {
                     const Row *shown = inView();
                     if (shown && stored.data && *stored.data && **stored.data != *shown)
                         readAgain();
                 })));
}

// read(repository, key) is the task whose result the key's provider holds.
template <typename T, typename Key = QString> class RepositoryReadFamily : public ProviderFamily<QFuture<T>, Key> {
public:
    template <typename Repo, typename Read>
    RepositoryReadFamily(std::string name, const Provider<std::shared_ptr<Repo>> &repository, Read read,
                         ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : ProviderFamily<QFuture<T>, Key>(
              std::move(name),
              [repository = &repository, read](Ref &ref, Key key) {
                  std::shared_ptr<Repo> repo = ref.watch(*repository);
                  return toFuture(std::invoke(read, *repo, std::move(key)));
              },
              lifetime)
    {
    }
};

} // namespace velmora
