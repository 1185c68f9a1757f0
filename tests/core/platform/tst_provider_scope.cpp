#include "core/platform/provider_scope.h"

#include <QObject>
#include <QTest>

using namespace velmora;

namespace {

struct Counter {
    int builds = 0;
    int disposals = 0;
};
Counter g_counter;

const Provider<std::shared_ptr<int>> lazyProvider{"lazyProvider", [](Ref &ref) {
                                                      ++g_counter.builds;
                                                      ref.onDispose([] { ++g_counter.disposals; });
                                                      return std::make_shared<int>(g_counter.builds);
                                                  }};

const ProviderFamily<QString, int> labelFamily{"labelFamily", [](Ref &, int id) {
                                                   ++g_counter.builds;
                                                   return QStringLiteral("label-%1").arg(id);
                                               }};

const Provider<int> autoProvider{"autoProvider",
                                 [](Ref &ref) {
                                     ++g_counter.builds;
                                     ref.onDispose([] { ++g_counter.disposals; });
                                     return 7;
                                 },
                                 ProviderLifetime::AutoDispose};

class CountNotifier : public StateNotifier<int> {
public:
    CountNotifier() : StateNotifier<int>(0) {}
    void increment() { setState(state() + 1); }
    void set(int v) { setState(v); }
};
const StateNotifierProvider<CountNotifier> countProvider{"countProvider",
                                                         [](Ref &) { return std::make_shared<CountNotifier>(); }};

// Rebuilt whenever countProvider's state changes.
const Provider<QString> doubledProvider{"doubledProvider", [](Ref &ref) {
                                            ++g_counter.builds;
                                            return QString::number(ref.watch(countProvider) * 2);
                                        }};

const Provider<int> selfCycleProvider{"selfCycleProvider", [](Ref &) { return 0; }};
extern const Provider<int> cycleB;
const Provider<int> cycleA{"cycleA", [](Ref &ref) { return ref.read(cycleB) + 1; }};
const Provider<int> cycleB{"cycleB", [](Ref &ref) { return ref.read(cycleA) + 1; }};

} // namespace

class ProviderScopeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { g_counter = {}; }

    void createsLazilyOnFirstReadAndKeepsTheValue()
    {
        ProviderScope scope;
        QCOMPARE(g_counter.builds, 0);
        auto first = scope.read(lazyProvider);
        auto second = scope.read(lazyProvider);
        QCOMPARE(g_counter.builds, 1);
        QCOMPARE(first.get(), second.get());
    }

    void disposesValuesWithTheScope()
    {
        {
            ProviderScope scope;
            scope.read(lazyProvider);
        }
        QCOMPARE(g_counter.disposals, 1);
    }

    void familyMembersAreKeyedByArgument()
    {
        ProviderScope scope;
        QCOMPARE(scope.read(labelFamily(1)), QStringLiteral("label-1"));
        QCOMPARE(scope.read(labelFamily(2)), QStringLiteral("label-2"));
        QCOMPARE(scope.read(labelFamily(1)), QStringLiteral("label-1"));
        QCOMPARE(g_counter.builds, 2);
    }

    void autoDisposeGoesWhenTheLastWatcherGoes()
    {
        ProviderScope scope;
        {
            auto a = scope.listen(autoProvider, [](const std::optional<int> &, const int &) {});
            auto b = scope.listen(autoProvider, [](const std::optional<int> &, const int &) {});
            QCOMPARE(g_counter.builds, 1);
            a.close();
            QCoreApplication::processEvents();
            QCOMPARE(g_counter.disposals, 0); // b still watches
        }
        QCoreApplication::processEvents();
        QCOMPARE(g_counter.disposals, 1);
        QVERIFY(!scope.exists(autoProvider));
        scope.read(autoProvider);
        QCOMPARE(g_counter.builds, 2);
    }

    void autoDisposeSurvivesAReadFollowedAtOnceByAListen()
    {
        ProviderScope scope;
        scope.read(autoProvider);
        auto sub = scope.listen(autoProvider, [](const std::optional<int> &, const int &) {});
        QCoreApplication::processEvents();
        QCOMPARE(g_counter.builds, 1);
        QCOMPARE(g_counter.disposals, 0);
    }

    void invalidateBuildsAnewAtTheNextRead()
    {
        ProviderScope scope;
        auto first = scope.read(lazyProvider);
        scope.invalidate(lazyProvider);
        QCOMPARE(g_counter.disposals, 1);
        QCOMPARE(g_counter.builds, 1); // not rebuilt until read
        auto second = scope.read(lazyProvider);
        QCOMPARE(g_counter.builds, 2);
        QVERIFY(first.get() != second.get());
    }

    void invalidateRebuildsWatchedValuesAndNotifiesListeners()
    {
        ProviderScope scope;
        std::vector<int> seen;
        auto sub = scope.listen(lazyProvider, [&](const std::optional<std::shared_ptr<int>> &, const std::shared_ptr<int> &v) {
            seen.push_back(*v);
        });
        scope.invalidate(lazyProvider);
        QCOMPARE(seen, std::vector<int>{2});
    }

    void stateChangesReachWatchersAndRebuildDependents()
    {
        ProviderScope scope;
        std::vector<std::pair<std::optional<int>, int>> changes;
        auto sub = scope.listen(countProvider, [&](const std::optional<int> &prev, const int &next) {
            changes.emplace_back(prev, next);
        });
        QCOMPARE(scope.read(doubledProvider), QStringLiteral("0"));
        scope.notifier(countProvider)->increment();
        scope.notifier(countProvider)->set(1); // same value: no notification
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].first.value(), 0);
        QCOMPARE(changes[0].second, 1);
        QCOMPARE(scope.read(doubledProvider), QStringLiteral("2"));
        QCOMPARE(g_counter.builds, 2);
    }

    void widgetWatchStopsWhenTheOwnerIsDestroyed()
    {
        ProviderScope scope;
        int calls = 0;
        auto *owner = new QObject;
        scope.watch(owner, countProvider, [&](const int &) { ++calls; });
        QCOMPARE(calls, 1); // called at once with the current value
        scope.notifier(countProvider)->increment();
        QCOMPARE(calls, 2);
        delete owner;
        scope.notifier(countProvider)->increment();
        QCOMPARE(calls, 2);
    }

    void overridesReplaceProvidersAndFamilies()
    {
        auto fake = std::make_shared<int>(42);
        ProviderScope scope({lazyProvider.overrideWithValue(fake),
                             labelFamily.overrideWith([](Ref &, const QString &key) -> QString { return QStringLiteral("fake-") + key; })});
        QCOMPARE(*scope.read(lazyProvider), 42);
        QCOMPARE(scope.read(labelFamily(9)), QStringLiteral("fake-9"));
        QCOMPARE(g_counter.builds, 0);
    }

    void cyclesAreReportedNotRecursedForever()
    {
        ProviderScope scope;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, scope.read(cycleA));
        // The scope stays usable after the failure.
        QCOMPARE(scope.read(selfCycleProvider), 0);
    }

    void scopeOfFindsTheBoundAncestor()
    {
        ProviderScope outer;
        ProviderScope inner;
        QObject parent;
        QObject child(&parent);
        outer.bind(&parent);
        QCOMPARE(ProviderScope::of(&child), &outer);
        QObject unbound;
        QCOMPARE(ProviderScope::of(&unbound), ProviderScope::root());
    }
};

QTEST_GUILESS_MAIN(ProviderScopeTest)
#include "tst_provider_scope.moc"
