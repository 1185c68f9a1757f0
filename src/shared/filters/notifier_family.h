#pragma once

// A family of state-notifier providers keyed by an argument: family(arg) is the provider for that
// argument, and every call with an equal argument gives the same provider, so the scope keeps one
// holder per argument.

#include "core/platform/provider_scope.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora {

template <typename N, typename Arg = QString> class NotifierProviderFamily {
public:
    using Member = StateNotifierProvider<N>;
    using Create = std::function<std::shared_ptr<N>(Ref &, Arg)>;

    NotifierProviderFamily(std::string name, Create create, ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : _state(std::make_shared<State>(State{std::move(name), std::move(create), lifetime, {}}))
    {
    }

    // The members live as long as the program; the values they build live in each scope.
    const Member &operator()(const Arg &arg) const
    {
        const QString key = detail::familyArgKey(arg);
        auto it = _state->members.find(key);
        if (it == _state->members.end()) {
            auto create = _state->create;
            auto member = std::make_unique<Member>(
                _state->name + "(" + key.toStdString() + ")",
                [create, arg](Ref &ref) { return create(ref, arg); }, _state->lifetime);
            it = _state->members.emplace(key, std::move(member)).first;
        }
        return *it->second;
    }

private:
    struct State {
        std::string name;
        Create create;
        ProviderLifetime lifetime;
        std::map<QString, std::unique_ptr<Member>> members;
    };
    std::shared_ptr<State> _state;
};

} // namespace velmora
