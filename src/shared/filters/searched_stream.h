#pragma once

// A list a search text narrows, described by its repository, the search text's provider and the
// repository's watch of every record or of those the text finds:
//
//     inline const SearchedStream<std::vector<Brand>> brandListProvider{
//         "brandListProvider", brandRepositoryProvider, brandSearchProvider, &BrandRepository::watchAll};
//
// An empty text asks for every record; any other (blanks too) narrows the list. The watch is opened
// again whenever the text changes.

#include "core/platform/state_controller.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

template <typename T> class SearchedStream : public RepositoryStream<T> {
public:
    template <typename Repo>
    using Watch = WatchSubscription (Repo::*)(std::optional<QString>, std::function<void(T)>, WatchErrorHandler) const;

    template <typename Repo>
    SearchedStream(std::string name, const Provider<std::shared_ptr<Repo>> &repository,
                   const StateNotifierProvider<StateController<QString>> &search, Watch<Repo> watch,
                   ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : RepositoryStream<T>(
              std::move(name), repository, search,
              [watch](const Repo &repo, const QString &text, std::function<void(T)> onData, WatchErrorHandler onError) {
                  return (repo.*watch)(text.isEmpty() ? std::nullopt : std::optional<QString>(text), std::move(onData),
                                       std::move(onError));
              },
              lifetime)
    {
    }
};

} // namespace velmora
