#pragma once

// The value of a provider that follows a watched query: nothing until the first delivery, then the
// latest rows, or the text of the latest failure beside the rows delivered before it.
//
//     inline const StateNotifierProvider<StreamNotifier<std::vector<Brand>>> brandsStreamProvider{
//         "brandsStreamProvider", [](Ref &ref) {
//             auto repo = ref.watch(brandRepositoryProvider);
//             return StreamNotifier<std::vector<Brand>>::create(
//                 [repo](auto onData, auto onError) { return repo->watchAll(onData, onError); });
//         }};

#include "core/db/query_executor.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

template <typename T> struct StreamSnapshot {
    std::optional<T> data;        // none until the first delivery
    std::optional<QString> error; // the latest failure, cleared by the next delivery

    bool hasData() const { return data.has_value(); }
    bool isLoading() const { return !data && !error; }
    bool operator==(const StreamSnapshot &) const = default;
};

template <typename T> class StreamNotifier : public StateNotifier<StreamSnapshot<T>> {
public:
    using Subscribe = std::function<WatchSubscription(std::function<void(T)> onData, WatchErrorHandler onError)>;

    StreamNotifier() : StateNotifier<StreamSnapshot<T>>(StreamSnapshot<T>{}) {}

    // Subscribes at once; a subscription that throws is reported as the stream's failure.
    static std::shared_ptr<StreamNotifier> create(Subscribe subscribe)
    {
        auto notifier = std::make_shared<StreamNotifier>();
        std::weak_ptr<StreamNotifier> weak = notifier;
        auto onData = [weak](T value) {
            if (auto n = weak.lock())
                n->setState(StreamSnapshot<T>{std::move(value), std::nullopt});
        };
        auto onError = [weak](std::exception_ptr error) {
            if (auto n = weak.lock())
                n->_fail(error);
        };
        try {
            notifier->_subscription = subscribe(std::move(onData), onError);
        } catch (...) {
            onError(std::current_exception());
        }
        return notifier;
    }

    void dispose() override
    {
        _subscription.close();
        StateNotifier<StreamSnapshot<T>>::dispose();
    }

private:
    void _fail(std::exception_ptr error)
    {
        StreamSnapshot<T> next = this->state();
        next.error = exceptionText(error);
        this->setState(std::move(next));
    }

    WatchSubscription _subscription;
};

} // namespace velmora
