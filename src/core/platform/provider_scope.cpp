/*
 * Builds provider values on first read, keeps them keyed by tag address and argument, and takes
 * them down in dependency order. A read goes through _ensureBuilt to _build, whose create function
 * gets a Ref that records what it watches. A state change enters at _notify, which invalidates the
 * watching values and then calls the element's own listeners; an invalidation disposes a value
 * with its dependents and rebuilds those that are listened to. Deferred work and subscriptions
 * carry a key and a weak alive flag instead of an element pointer, because the element or the
 * whole scope may be gone by then.
 */
#include "core/platform/provider_scope.h"

#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace velmora {

namespace {
ProviderScope *g_root = nullptr;
constexpr const char *kScopeProperty = "velmora.providerScope";

// Holds a subscription for the life of a QObject.
class SubscriptionHolder : public QObject {
public:
    SubscriptionHolder(QObject *owner, std::shared_ptr<ProviderSubscription> sub)
        : QObject(owner), _sub(std::move(sub))
    {
    }

private:
    std::shared_ptr<ProviderSubscription> _sub;
};
} // namespace

std::string detail::ProviderCore::displayName() const
{
    if (argKey.isEmpty())
        return tag->name;
    return tag->name + "(" + argKey.toStdString() + ")";
}

ProviderScope::ProviderScope(std::vector<ProviderOverride> overrides)
    : _overrides(std::move(overrides)), _timerContext(std::make_unique<QObject>())
{
    // The newest scope is the root: main makes one per run, each test makes its own.
    g_root = this;
}

ProviderScope::~ProviderScope()
{
    // The alive flag stays true during disposal, so subscriptions closed by disposers still
    // unregister; those closed later do nothing.
    disposeAll();
    *_alive = false;
    // A newer scope may have taken over as root, and it must stay.
    if (g_root == this)
        g_root = nullptr;
}

ProviderScope *ProviderScope::root()
{
    return g_root;
}

ProviderScope *ProviderScope::of(const QObject *object)
{
    // The search starts at the object itself; a null object goes straight to the root.
    for (auto *o = object; o; o = o->parent()) {
        const QVariant v = o->property(kScopeProperty);
        if (v.isValid())
            return static_cast<ProviderScope *>(v.value<void *>());
    }
    return g_root;
}

void ProviderScope::bind(QObject *object)
{
    object->setProperty(kScopeProperty, QVariant::fromValue(static_cast<void *>(this)));
}

void ProviderScope::disposeAll()
{
    // While this is set, calling a reader throws, so a disposer cannot rebuild a value through
    // one.
    _disposing = true;
    // Who holds a reader of whom: a holder goes before the value it reads.
    std::map<detail::ElementKey, std::vector<detail::Element *>> readers;
    // Readers leave no dependency link, and build order does not show them: a holder built as 1
    // may read a source first built as 2. Newest first alone would dispose the source before its
    // holder.
    for (auto &[key, e] : _elements)
        for (const auto &source : e->readSources)
            readers[source].push_back(e.get());
    // Newest first, each after everything built from it, so a value is disposed before the values
    // it was built from.
    std::vector<detail::Element *> order;
    for (auto &[key, e] : _elements)
        if (e->built)
            order.push_back(e.get());
    std::sort(order.begin(), order.end(),
              [](auto *a, auto *b) { return a->buildOrder > b->buildOrder; });
    std::vector<detail::Element *> disposed;
    for (auto *e : order)
        _disposeWithDependents(e, disposed, &readers);
    for (auto &[key, e] : _elements)
        e->listeners.clear();
    _elements.clear();
    _disposing = false;
}

detail::Element *ProviderScope::_find(const detail::ProviderCore &core) const
{
    auto it = _elements.find({core.tag.get(), core.argKey});
    return it == _elements.end() ? nullptr : it->second.get();
}

detail::Element *ProviderScope::_ensureBuilt(const detail::ProviderCore &core)
{
    const detail::ElementKey key{core.tag.get(), core.argKey};
    auto it = _elements.find(key);
    if (it == _elements.end()) {
        auto e = std::make_unique<detail::Element>();
        e->scope = this;
        // This copy shares ownership of the tag, so the raw tag pointer in the map key stays valid
        // as long as the element.
        e->core = core;
        it = _elements.emplace(key, std::move(e)).first;
    }
    auto *e = it->second.get();
    // If A watches B and B watches A, the second request for A arrives here during A's own build.
    // The exception passes through both _build calls, and each resets its element.
    if (e->building)
        throw std::logic_error("Provider cycle: " + core.displayName() + " depends on itself");
    if (!e->built)
        _build(e);
    return e;
}

void ProviderScope::_build(detail::Element *e)
{
    std::function<std::any(Ref &)> create = e->core.create;
    // The first matching override wins. A family override matches on the tag alone and is handed
    // the member's key.
    for (const auto &o : _overrides) {
        if (o.key.first != e->core.tag.get())
            continue;
        if (o.wholeFamily || o.key.second == e->core.argKey) {
            create = [fn = o.create, arg = e->core.argKey](Ref &ref) { return fn(ref, arg); };
            break;
        }
    }
    e->building = true;
    Ref ref(this, e);
    try {
        std::any value = create(ref);
        e->building = false;
        e->value = std::move(value);
        e->built = true;
        // Numbered after create returns, so whatever was first built during it has a lower number:
        // if A's build triggers B's, B gets 1 and A gets 2.
        e->buildOrder = ++_buildCounter;
        if (e->core.attach)
            e->core.attach(*e, e->value);
    } catch (...) {
        // A failed build leaves nothing behind; the next read tries again.
        e->building = false;
        auto deps = e->dependencies;
        for (auto *d : deps)
            d->dependents.erase(e);
        e->dependencies.clear();
        for (auto &fn : e->disposers)
            fn();
        e->disposers.clear();
        e->ownedSubscriptions.clear();
        throw;
    }
}

// Empties the element but leaves it in the map with its listeners, so a later build serves the
// same listeners.
void ProviderScope::_disposeValue(detail::Element *e)
{
    if (!e->built)
        return;
    // Cleared before the disposers run, so a disposer that leads back to this element finds
    // nothing left to dispose.
    e->built = false;
    auto disposers = std::move(e->disposers);
    e->disposers.clear();
    // Last registered runs first. A state notifier's dispose is added by attach, after create has
    // returned, so it runs before the disposers that create registered.
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
        (*it)();
    e->ownedSubscriptions.clear();
    e->readSources.clear();
    auto deps = std::move(e->dependencies);
    e->dependencies.clear();
    for (auto *d : deps) {
        d->dependents.erase(e);
        // This element may have been the last watcher of an auto-disposing dependency.
        _scheduleAutoDisposeCheck(d);
    }
    e->value.reset();
}

void ProviderScope::_invalidate(detail::Element *e)
{
    if (!e->built)
        return;
    // Everything built from the value goes first, so no disposer meets its source already closed;
    // then the rebuilds, sources first, so a rebuilt dependant watches the new value.
    std::vector<detail::Element *> disposed;
    _disposeWithDependents(e, disposed, nullptr);
    // If B watches A, the list holds B, then A; walking it backwards rebuilds A first. Elements
    // without listeners are left for the next read or for a dependant's build.
    for (auto it = disposed.rbegin(); it != disposed.rend(); ++it) {
        auto *d = *it;
        if (d->listeners.empty())
            continue;
        // A listener called earlier in this loop may already have read, and so built, this
        // element.
        if (!d->built)
            _build(d);
        _callListeners(d);
    }
}

void ProviderScope::_disposeWithDependents(detail::Element *e, std::vector<detail::Element *> &disposed,
                                           const std::map<detail::ElementKey, std::vector<detail::Element *>> *readers)
{
    if (!e->built || e->building)
        return;
    // Taken out of the element first, because disposing each dependant erases it from this same
    // set and would disturb the loop.
    auto dependents = std::exchange(e->dependents, {});
    for (auto *d : dependents)
        _disposeWithDependents(d, disposed, readers);
    // Only disposeAll passes readers. On an invalidation the holder of a reader stays, since its
    // next call fetches the new value.
    if (readers) {
        auto it = readers->find({e->core.tag.get(), e->core.argKey});
        if (it != readers->end())
            for (auto *holder : it->second)
                if (holder != e)
                    _disposeWithDependents(holder, disposed, readers);
    }
    if (!e->built)
        return; // a dependant's disposer took it along
    _disposeValue(e);
    disposed.push_back(e);
}

void ProviderScope::_callListeners(detail::Element *e)
{
    // A callback may add or remove listeners, so the loop runs over a copy. The id check skips
    // those removed meanwhile; those added wait for the next change.
    auto listeners = e->listeners;
    for (auto &[id, fn] : listeners) {
        if (e->listeners.count(id))
            fn();
    }
}

// Runs when a notifier's state changes. The notifier itself is kept, so this element is not
// rebuilt; its dependents are dealt with before its listeners run.
void ProviderScope::_notify(detail::Element *e)
{
    // Values built from this one are stale now.
    auto dependents = e->dependents;
    for (auto *d : dependents) {
        e->dependents.erase(d);
        _invalidate(d);
    }
    _callListeners(e);
}

int ProviderScope::_addListener(detail::Element *e, std::function<void()> fn)
{
    const int id = ++e->nextListenerId;
    e->listeners.emplace(id, std::move(fn));
    return id;
}

void ProviderScope::_removeListener(const detail::ElementKey &key, int id)
{
    auto it = _elements.find(key);
    if (it == _elements.end())
        return;
    it->second->listeners.erase(id);
    _scheduleAutoDisposeCheck(it->second.get());
}

// The link is kept both ways: dependents to spread an invalidation, dependencies to unlink at
// disposal. As these are sets, watching twice counts once.
void ProviderScope::_addDependency(detail::Element *dependent, detail::Element *dependency)
{
    dependent->dependencies.insert(dependency);
    dependency->dependents.insert(dependent);
}

void ProviderScope::_scheduleAutoDisposeCheck(detail::Element *e)
{
    if (e->core.lifetime != ProviderLifetime::AutoDispose)
        return;
    if (!e->listeners.empty() || !e->dependents.empty())
        return;
    // Deferred so a read followed at once by a listen keeps the same value.
    const detail::ElementKey key{e->core.tag.get(), e->core.argKey};
    std::weak_ptr<bool> alive = _alive;
    // The conditions are tested again when the timer fires, as a watcher may have come in between.
    // Several checks queued for one key do no harm: once the element is erased, the rest find
    // nothing.
    QTimer::singleShot(0, _timerContext.get(), [this, alive, key] {
        if (auto a = alive.lock(); a && *a)
            _autoDisposeCheck(key);
    });
}

void ProviderScope::_autoDisposeCheck(const detail::ElementKey &key)
{
    auto it = _elements.find(key);
    if (it == _elements.end())
        return;
    auto *e = it->second.get();
    if (!e->listeners.empty() || !e->dependents.empty() || e->building)
        return;
    _disposeValue(e);
    _elements.erase(it);
}

void ProviderScope::_holdWhileAlive(QObject *owner, ProviderSubscription sub)
{
    // As a child of owner, the holder is deleted with it, which closes the subscription and
    // removes the listener.
    new SubscriptionHolder(owner, std::make_shared<ProviderSubscription>(std::move(sub)));
}

const std::any *ProviderScope::_currentValue(const detail::ElementKey &key)
{
    auto it = _elements.find(key);
    if (it == _elements.end())
        return nullptr;
    // Building through the element's own core needs no provider object. The pointer leads into the
    // element, so the caller must copy the value before anything can dispose it.
    return &_ensureBuilt(it->second->core)->value;
}

ProviderSubscription ProviderScope::_subscriptionOf(const detail::ElementKey &key, int id)
{
    std::weak_ptr<bool> alive = _alive;
    return ProviderSubscription([this, alive, key, id] {
        if (auto a = alive.lock(); a && *a)
            _removeListener(key, id);
    });
}

void ProviderScope::_checkReaderCall(const std::weak_ptr<bool> &alive, const ProviderScope *scope,
                                     const detail::ProviderCore &core)
{
    // The flag must be tested before scope is touched, since the pointer dangles once the scope is
    // destroyed.
    if (auto a = alive.lock(); !a || !*a)
        throw std::logic_error("Reader of " + core.displayName() + " called after its scope ended");
    if (scope->_disposing)
        throw std::logic_error("Reader of " + core.displayName() + " called while its scope is being disposed");
}

void Ref::onDispose(std::function<void()> fn)
{
    // These also run when the build fails after this call, so a resource taken early in create is
    // still released.
    _element->disposers.push_back(std::move(fn));
}

void Ref::invalidateSelf()
{
    auto *scope = _scope;
    auto *element = _element;
    // Deferred: invalidating while the value is still being built or used would pull it from under
    // its caller.
    std::weak_ptr<bool> alive = scope->_alive;
    const detail::ElementKey key{element->core.tag.get(), element->core.argKey};
    QTimer::singleShot(0, scope->_timerContext.get(), [scope, alive, key] {
        if (auto a = alive.lock(); !a || !*a)
            return;
        auto it = scope->_elements.find(key);
        if (it != scope->_elements.end())
            scope->_invalidate(it->second.get());
    });
}

} // namespace velmora
