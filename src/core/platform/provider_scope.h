#pragma once

// The state container every service and screen reads through.
//
// A provider is a global, copyable description of how to build one value. A ProviderScope owns
// the built values: each is created at its first read and lives as long as the scope, unless the
// provider is auto-disposing (then it goes when its last watcher goes) or is invalidated (then the
// next read builds it anew). Values built with Ref::watch on another provider are rebuilt when that
// provider changes. State notifiers hold a state whose changes reach every watcher.
//
// A service that must outlive a value it uses (the tenant client is rebuilt at every sign-in
// change, the database after a restore) takes a Reader of that provider in its constructor
// instead: each call of the reader gives the provider's current value.
//
//     [](Ref &ref) { return std::make_shared<Pull>(ref.reader(tenantClientProvider)); }
//
// Everything here runs on the UI thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

class ProviderScope;
class Ref;

enum class ProviderLifetime { KeepAlive, AutoDispose };

// A callable that gives a provider's current value at each call (Ref::reader). It converts to
// and from std::function<T()>, and any callable returning T makes one, so a test may hand a
// service a fixed value (Reader<T>::of) or a lambda.
template <typename T> class Reader {
public:
    using Value = T;

    Reader() = default;
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, Reader> && std::is_invocable_r_v<T, F &>)
    Reader(F fn) : _read(std::move(fn))
    {
    }

    // Throws std::logic_error for an empty reader, or when the scope it reads has ended (or is
    // being disposed).
    T operator()() const
    {
        if (!_read)
            throw std::logic_error("an empty Reader was called");
        return _read();
    }
    explicit operator bool() const { return static_cast<bool>(_read); }

    static Reader of(T value)
    {
        return Reader([value = std::move(value)]() -> T { return value; });
    }

private:
    std::function<T()> _read;
};

namespace detail {

struct ProviderTag {
    std::string name;
};

struct Element;

// The type-erased part of every provider: identity (tag + family argument), lifetime, and how to
// build and attach the stored value.
struct ProviderCore {
    std::shared_ptr<const ProviderTag> tag;
    QString argKey; // empty for providers outside a family
    ProviderLifetime lifetime = ProviderLifetime::KeepAlive;
    std::function<std::any(Ref &)> create;
    // Hooks a freshly built value into its element (state notifiers forward their changes).
    std::function<void(Element &, std::any &)> attach;

    std::string displayName() const;
};

using ElementKey = std::pair<const ProviderTag *, QString>;

template <typename A> QString familyArgKey(const A &arg)
{
    if constexpr (std::is_same_v<A, QString>) {
        return arg;
    } else if constexpr (std::is_same_v<A, std::string>) {
        return QString::fromStdString(arg);
    } else if constexpr (std::is_integral_v<A> || std::is_enum_v<A>) {
        return QString::number(static_cast<qlonglong>(arg));
    } else if constexpr (std::is_floating_point_v<A>) {
        return QString::number(arg, 'g', 17);
    } else {
        // Composite arguments give their own stable key.
        return arg.familyKey();
    }
}

} // namespace detail

// Keeps a listener registered; unregisters when destroyed. Safe to outlive the scope.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    ProviderSubscription(ProviderSubscription &&other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            close();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription() { close(); }

    void close()
    {
        if (auto c = std::exchange(_cancel, {}))
            c();
    }
    bool active() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

// Base of every state holder. The state is replaced, never mutated in place, so watchers can keep
// the previous value.
template <typename S> class StateNotifier {
public:
    using State = S;

    explicit StateNotifier(S initial) : _state(std::move(initial)) {}
    virtual ~StateNotifier() = default;
    StateNotifier(const StateNotifier &) = delete;
    StateNotifier &operator=(const StateNotifier &) = delete;

    const S &state() const { return _state; }
    bool mounted() const { return _mounted; }

    int addListener(std::function<void()> listener)
    {
        const int id = ++_nextListenerId;
        _listeners.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(int id) { _listeners.erase(id); }

    // Called by the scope when the notifier's provider is disposed.
    virtual void dispose()
    {
        _mounted = false;
        _listeners.clear();
    }

protected:
    void setState(S next)
    {
        if (!_mounted)
            return;
        const bool changed = updateShouldNotify(_state, next);
        _state = std::move(next);
        if (changed)
            notifyListeners();
    }

    virtual bool updateShouldNotify(const S &previous, const S &next) const
    {
        if constexpr (requires { previous == next; })
            return !(previous == next);
        else
            return true;
    }

    // For a change the state value does not show (a flag kept beside it).
    void notifyListeners()
    {
        auto copy = _listeners;
        for (auto &[id, fn] : copy) {
            if (_listeners.count(id))
                fn();
        }
    }

private:
    S _state;
    bool _mounted = true;
    int _nextListenerId = 0;
    std::map<int, std::function<void()>> _listeners;
};

// A test replacement for one provider (or for every member of a family).
struct ProviderOverride {
    detail::ElementKey key;
    bool wholeFamily = false;
    std::function<std::any(Ref &, const QString &argKey)> create;
};

// A provider whose value is T.
template <typename T> class Provider {
public:
    using Value = T;

    Provider(std::string name, std::function<T(Ref &)> create,
             ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
    {
        _core.tag = std::make_shared<detail::ProviderTag>(detail::ProviderTag{std::move(name)});
        _core.lifetime = lifetime;
        _core.create = [create = std::move(create)](Ref &ref) -> std::any { return create(ref); };
    }

    const detail::ProviderCore &core() const { return _core; }
    static T valueOf(const std::any &stored) { return std::any_cast<const T &>(stored); }

    ProviderOverride overrideWithValue(T value) const
    {
        return {{_core.tag.get(), _core.argKey}, false,
                [value = std::move(value)](Ref &, const QString &) -> std::any { return value; }};
    }
    ProviderOverride overrideWith(std::function<T(Ref &)> create) const
    {
        return {{_core.tag.get(), _core.argKey}, false,
                [create = std::move(create)](Ref &ref, const QString &) -> std::any { return create(ref); }};
    }

private:
    template <typename, typename> friend class ProviderFamily;
    Provider() = default;
    detail::ProviderCore _core;
};

// A provider holding a state notifier N (derived from StateNotifier<S>). Reading it gives the state;
// ProviderScope::notifier gives the notifier itself.
template <typename N> class StateNotifierProvider {
public:
    using Notifier = N;
    using Value = typename N::State;

    StateNotifierProvider(std::string name, std::function<std::shared_ptr<N>(Ref &)> create,
                          ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
    {
        _core.tag = std::make_shared<detail::ProviderTag>(detail::ProviderTag{std::move(name)});
        _core.lifetime = lifetime;
        _core.create = [create = std::move(create)](Ref &ref) -> std::any { return create(ref); };
        _core.attach = &attachNotifier;
    }

    const detail::ProviderCore &core() const { return _core; }
    static Value valueOf(const std::any &stored) { return notifierOf(stored)->state(); }
    static std::shared_ptr<N> notifierOf(const std::any &stored)
    {
        return std::any_cast<const std::shared_ptr<N> &>(stored);
    }

    ProviderOverride overrideWith(std::function<std::shared_ptr<N>(Ref &)> create) const
    {
        return {{_core.tag.get(), _core.argKey}, false,
                [create = std::move(create)](Ref &ref, const QString &) -> std::any { return create(ref); }};
    }

private:
    static void attachNotifier(detail::Element &element, std::any &stored);
    detail::ProviderCore _core;
};

// Providers keyed by an argument: family(arg) is the provider for that argument; equal arguments
// share one value.
template <typename T, typename Arg> class ProviderFamily {
public:
    ProviderFamily(std::string name, std::function<T(Ref &, Arg)> create,
                   ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : _tag(std::make_shared<detail::ProviderTag>(detail::ProviderTag{std::move(name)}))
        , _lifetime(lifetime)
        , _create(std::make_shared<std::function<T(Ref &, Arg)>>(std::move(create)))
    {
    }

    Provider<T> operator()(Arg arg) const
    {
        Provider<T> p;
        p._core.tag = _tag;
        p._core.argKey = detail::familyArgKey(arg);
        p._core.lifetime = _lifetime;
        p._core.create = [create = _create, arg = std::move(arg)](Ref &ref) -> std::any {
            return (*create)(ref, arg);
        };
        return p;
    }

    // Replaces every member; the replacement gets the argument's key.
    ProviderOverride overrideWith(std::function<T(Ref &, const QString &argKey)> create) const
    {
        return {{_tag.get(), QString()}, true,
                [create = std::move(create)](Ref &ref, const QString &key) -> std::any { return create(ref, key); }};
    }

private:
    std::shared_ptr<const detail::ProviderTag> _tag;
    ProviderLifetime _lifetime;
    std::shared_ptr<std::function<T(Ref &, Arg)>> _create;
};

namespace detail {

struct Element {
    ProviderScope *scope = nullptr;
    ProviderCore core;
    std::any value;
    bool built = false;
    bool building = false;
    quint64 buildOrder = 0;
    std::vector<std::function<void()>> disposers;
    std::set<Element *> dependencies; // elements this one watched while building
    std::set<Element *> dependents;   // elements that watched this one
    std::map<int, std::function<void()>> listeners;
    int nextListenerId = 0;
    std::vector<ProviderSubscription> ownedSubscriptions; // Ref::listen made while building
    std::set<ElementKey> readSources; // providers this one holds a Ref::reader of
};

} // namespace detail

// What a provider's create function gets: access to other providers, with dependency tracking.
class Ref {
public:
    // Reads another provider and rebuilds this one whenever it changes.
    template <typename P> typename P::Value watch(const P &provider);
    // Reads another provider once.
    template <typename P> typename P::Value read(const P &provider);
    template <typename P> auto readNotifier(const P &provider) -> std::shared_ptr<typename P::Notifier>;
    // Calls back on every change of another provider for as long as this value lives.
    template <typename P>
    void listen(const P &provider, std::function<void(const std::optional<typename P::Value> &previous,
                                                      const typename P::Value &next)>
                                       callback,
                bool fireImmediately = false);
    // A reader of another provider's current value, for a value that outlives the other one's
    // rebuilds: nothing is rebuilt when the other changes, but at the end of the scope this value
    // is disposed before the one it reads.
    template <typename P> Reader<typename P::Value> reader(const P &provider);
    template <typename P> auto notifierReader(const P &provider) -> Reader<std::shared_ptr<typename P::Notifier>>;
    void onDispose(std::function<void()> fn);
    // Marks this provider's value stale; the next read builds it anew.
    void invalidateSelf();
    ProviderScope &scope() const { return *_scope; }

private:
    friend class ProviderScope;
    Ref(ProviderScope *scope, detail::Element *element) : _scope(scope), _element(element) {}
    ProviderScope *_scope;
    detail::Element *_element;
};

class ProviderScope {
public:
    explicit ProviderScope(std::vector<ProviderOverride> overrides = {});
    ~ProviderScope();
    ProviderScope(const ProviderScope &) = delete;
    ProviderScope &operator=(const ProviderScope &) = delete;

    // The scope of the running program (main's), or of the running test.
    static ProviderScope *root();
    // The scope an object belongs to: the nearest ancestor that was bound with bind(), else root().
    static ProviderScope *of(const QObject *object);
    void bind(QObject *object);

    template <typename P> typename P::Value read(const P &provider)
    {
        auto *e = _ensureBuilt(provider.core());
        _scheduleAutoDisposeCheck(e);
        return P::valueOf(e->value);
    }

    template <typename P> std::shared_ptr<typename P::Notifier> notifier(const P &provider)
    {
        auto *e = _ensureBuilt(provider.core());
        _scheduleAutoDisposeCheck(e);
        return P::notifierOf(e->value);
    }

    // A reader of the provider's current value in this scope (see Ref::reader).
    template <typename P> Reader<typename P::Value> reader(const P &provider);
    template <typename P> auto notifierReader(const P &provider) -> Reader<std::shared_ptr<typename P::Notifier>>;

    // Calls back on each change with the previous value (none on the first call) and the new one.
    template <typename P>
    [[nodiscard]] ProviderSubscription
    listen(const P &provider,
           std::function<void(const std::optional<typename P::Value> &previous, const typename P::Value &next)> callback,
           bool fireImmediately = false);

    // Widget form: calls back now and on every change, for as long as owner lives.
    template <typename P>
    void watch(QObject *owner, const P &provider, std::function<void(const typename P::Value &)> callback)
    {
        _holdWhileAlive(owner, listen(
                                   provider,
                                   [callback](const std::optional<typename P::Value> &, const typename P::Value &next) {
                                       callback(next);
                                   },
                                   true));
    }

    // The next read builds the value anew; providers that watched it are rebuilt too. Those are
    // disposed first, newest first, and the value they were built from last.
    template <typename P> void invalidate(const P &provider)
    {
        if (auto *e = _find(provider.core()))
            _invalidate(e);
    }

    template <typename P> bool exists(const P &provider) const { return _find(provider.core()) != nullptr && _find(provider.core())->built; }

    // Disposes every value (used when a test or the program ends): each before the values it was
    // built from or holds a reader of.
    void disposeAll();

private:
    friend class Ref;
    template <typename N> friend class StateNotifierProvider;

    detail::Element *_find(const detail::ProviderCore &core) const;
    detail::Element *_ensureBuilt(const detail::ProviderCore &core);
    void _build(detail::Element *e);
    void _disposeValue(detail::Element *e);
    void _invalidate(detail::Element *e);
    void _disposeWithDependents(detail::Element *e, std::vector<detail::Element *> &disposed,
                                const std::map<detail::ElementKey, std::vector<detail::Element *>> *readers);
    void _callListeners(detail::Element *e);
    void _notify(detail::Element *e);
    int _addListener(detail::Element *e, std::function<void()> fn);
    void _removeListener(const detail::ElementKey &key, int id);
    void _addDependency(detail::Element *dependent, detail::Element *dependency);
    void _scheduleAutoDisposeCheck(detail::Element *e);
    void _autoDisposeCheck(const detail::ElementKey &key);
    void _holdWhileAlive(QObject *owner, ProviderSubscription sub);
    // The value a listener is handed at a change: its element's, built again if need be; none once
    // the element has gone.
    const std::any *_currentValue(const detail::ElementKey &key);
    ProviderSubscription _subscriptionOf(const detail::ElementKey &key, int id);
    // Throws std::logic_error for a reader called after its scope ended or while it is disposed.
    static void _checkReaderCall(const std::weak_ptr<bool> &alive, const ProviderScope *scope,
                                 const detail::ProviderCore &core);

    std::map<detail::ElementKey, std::unique_ptr<detail::Element>> _elements;
    std::vector<ProviderOverride> _overrides;
    quint64 _buildCounter = 0;
    bool _disposing = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> _timerContext;
};

// ---- template definitions ----

template <typename N>
void StateNotifierProvider<N>::attachNotifier(detail::Element &element, std::any &stored)
{
    auto notifier = std::any_cast<const std::shared_ptr<N> &>(stored);
    auto *scope = element.scope;
    auto *e = &element;
    notifier->addListener([scope, e] { scope->_notify(e); });
    element.disposers.push_back([notifier] { notifier->dispose(); });
}

template <typename P> typename P::Value Ref::watch(const P &provider)
{
    auto *dep = _scope->_ensureBuilt(provider.core());
    _scope->_addDependency(_element, dep);
    return P::valueOf(dep->value);
}

template <typename P> Reader<typename P::Value> ProviderScope::reader(const P &provider)
{
    using V = typename P::Value;
    std::weak_ptr<bool> alive = _alive;
    return Reader<V>([this, alive, provider]() -> V {
        _checkReaderCall(alive, this, provider.core());
        return read(provider);
    });
}

template <typename P>
auto ProviderScope::notifierReader(const P &provider) -> Reader<std::shared_ptr<typename P::Notifier>>
{
    using V = std::shared_ptr<typename P::Notifier>;
    std::weak_ptr<bool> alive = _alive;
    return Reader<V>([this, alive, provider]() -> V {
        _checkReaderCall(alive, this, provider.core());
        return notifier(provider);
    });
}

template <typename P> Reader<typename P::Value> Ref::reader(const P &provider)
{
    _element->readSources.insert({provider.core().tag.get(), provider.core().argKey});
    return _scope->reader(provider);
}

template <typename P> auto Ref::notifierReader(const P &provider) -> Reader<std::shared_ptr<typename P::Notifier>>
{
    _element->readSources.insert({provider.core().tag.get(), provider.core().argKey});
    return _scope->notifierReader(provider);
}

template <typename P> typename P::Value Ref::read(const P &provider)
{
    return _scope->read(provider);
}

template <typename P> auto Ref::readNotifier(const P &provider) -> std::shared_ptr<typename P::Notifier>
{
    return _scope->notifier(provider);
}

template <typename P>
void Ref::listen(const P &provider,
                 std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> callback,
                 bool fireImmediately)
{
    _element->ownedSubscriptions.push_back(_scope->listen(provider, std::move(callback), fireImmediately));
}

template <typename P>
ProviderSubscription ProviderScope::listen(
    const P &provider,
    std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> callback,
    bool fireImmediately)
{
    using V = typename P::Value;
    auto *e = _ensureBuilt(provider.core());
    using Shared = std::shared_ptr<const std::optional<V>>;
    // Each value is copied out of its provider once and then shared: the one a listener is given
    // is the previous value of its next call. A list of many rows costs tens of milliseconds a copy.
    auto last = std::make_shared<Shared>(std::make_shared<const std::optional<V>>(P::valueOf(e->value)));
    const detail::ElementKey key{e->core.tag.get(), e->core.argKey};
    const int id = _addListener(e, [this, key, last, callback] {
        const std::any *value = _currentValue(key);
        if (!value)
            return;
        const Shared next = std::make_shared<const std::optional<V>>(P::valueOf(*value));
        const Shared previous = std::exchange(*last, next);
        callback(*previous, **next);
    });
    if (fireImmediately) {
        const Shared current = *last;
        callback(std::nullopt, **current);
    }
    return _subscriptionOf(key, id);
}

} // namespace velmora
