#pragma once

// A repository's whole-list watch as the provider of its stream, described by the repository's
// provider and the watch rather than by a factory written out each time:
//
//     inline const WatchProvider<SalaryRepository, std::vector<SalaryWithEmployee>> salaryListProvider{
//         "salaryListProvider", salaryRepositoryProvider, &SalaryRepository::watchAll};
//
// The stream follows the repository: a new repository (a tenant change) starts a new watch. It is
// disposed, and its watch closed, once nothing watches it. A watch that takes more than the two
// callbacks keeps the long form.

#include "core/db/stream_notifier.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace velmora {

template <typename Repository, typename T> class WatchProvider : public StateNotifierProvider<StreamNotifier<T>> {
public:
    using Watch = WatchSubscription (Repository::*)(std::function<void(T)>, WatchErrorHandler) const;

    // `repository` is a provider, which lives for the program.
    WatchProvider(std::string name, const Provider<std::shared_ptr<Repository>> &repository, Watch watch,
                  ProviderLifetime lifetime = ProviderLifetime::AutoDispose)
        : StateNotifierProvider<StreamNotifier<T>>(
              std::move(name),
              [source = &repository, watch](Ref &ref) {
                  std::shared_ptr<Repository> repo = ref.watch(*source);
                  return StreamNotifier<T>::create([repo, watch](auto onData, auto onError) {
                      return ((*repo).*watch)(std::move(onData), std::move(onError));
                  });
              },
              lifetime)
    {
    }
};

} // namespace velmora
