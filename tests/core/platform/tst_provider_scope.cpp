/*
 * Drives ProviderScope with small providers whose factories and disposers leave traces in global
 * counters and lists. A test reads, listens to or invalidates a provider through a scope, then
 * compares the traces to see how often something was built, when it was disposed and in what
 * order. The providers are shared constants while the built values belong to a scope, so a test
 * makes its own scope, and init() clears the traces between tests. The main contrast is between
 * ref.watch, which ties a value to its source and rebuilds it, and ref.reader, which fetches the
 * current value at each call and leaves the holder alone.
 */
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QObject>
#include <QTest>

using namespace velmora;

namespace {

// Shared by several factories, so a test's expected count covers each counting provider it
// touches, not just one.
struct Counter {
    int builds = 0;
    int disposals = 0;
};
Counter g_counter;

// The value is the build count at its making, so with no other counting provider in the test the
// first build holds 1 and the second 2.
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

// Opens setState to the tests, so that they can also set a value equal to the current one.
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
                                            // countProvider does not count its builds, so in a
                                            // test using these two the counter belongs to this
                                            // provider.
                                            ++g_counter.builds;
                                            return QString::number(ref.watch(countProvider) * 2);
                                        }};

// Reads no other provider, so it can be built even after a cycle has failed.
const Provider<int> selfCycleProvider{"selfCycleProvider", [](Ref &) { return 0; }};
// Declared ahead because the lambda of cycleA names it. The lambdas run at a read, when both
// constants exist.
extern const Provider<int> cycleB;
const Provider<int> cycleA{"cycleA", [](Ref &ref) { return ref.read(cycleB) + 1; }};
const Provider<int> cycleB{"cycleB", [](Ref &ref) { return ref.read(cycleA) + 1; }};

// A chain built by watching (top watches middle watches base), and a service that only holds a
// reader of base; each notes its disposal.
QStringList g_disposed;
const Provider<std::shared_ptr<int>> baseProvider{"baseProvider", [](Ref &ref) {
                                                      // The number depends on the counted builds before
                                                      // it: 1 when the base is the first, 2 when
                                                      // baseUserProvider was built before it.
                                                      auto value = std::make_shared<int>(++g_counter.builds);
                                                      // The disposer holds the value itself, so the note
                                                      // names the build that goes, such as "base1".
                                                      ref.onDispose([value] { g_disposed << QStringLiteral("base%1").arg(*value); });
                                                      return value;
                                                  }};
const Provider<std::shared_ptr<int>> middleProvider{"middleProvider", [](Ref &ref) {
                                                        auto base = ref.watch(baseProvider);
                                                        // Notes the base this value was built from, so a
                                                        // middle built on an outdated base would show in the
                                                        // list.
                                                        ref.onDispose([base] { g_disposed << QStringLiteral("middle(base%1)").arg(*base); });
                                                        return std::make_shared<int>(*base * 10);
                                                    }};
const Provider<int> topProvider{"topProvider", [](Ref &ref) {
                                    // Watches the base both directly and through the middle, so an
                                    // invalidation of the base reaches it by two paths. With base
                                    // 1 the sum is 10 + 1 = 11, with base 2 it is 20 + 2 = 22.
                                    auto middle = ref.watch(middleProvider);
                                    auto base = ref.watch(baseProvider);
                                    ref.onDispose([] { g_disposed << QStringLiteral("top"); });
                                    return *middle + *base;
                                }};

struct BaseUser {
    Reader<std::shared_ptr<int>> base;
};
const Provider<std::shared_ptr<BaseUser>> baseUserProvider{"baseUserProvider", [](Ref &ref) {
                                                               ++g_counter.builds;
                                                               ref.onDispose([] { g_disposed << QStringLiteral("user"); });
                                                               // Takes a reader and does not call it here, so
                                                               // building the user does not build the base.
                                                               return std::make_shared<BaseUser>(BaseUser{ref.reader(baseProvider)});
                                                           }};

// Holds the database through a reader, as services that outlive a restore do.
struct DatabaseUser {
    Reader<std::shared_ptr<AppDatabase>> database;
};
const Provider<std::shared_ptr<DatabaseUser>> databaseUserProvider{
    "databaseUserProvider",
    [](Ref &ref) { return std::make_shared<DatabaseUser>(DatabaseUser{ref.reader(appDatabaseProvider)}); }};
// Built from the database by watching it: rebuilt at a restore, and notes whether the database was
// still open when it went.
std::vector<bool> g_databaseOpenAtDisposal;
const Provider<std::shared_ptr<int>> databaseWatcherProvider{"databaseWatcherProvider", [](Ref &ref) {
                                                                  auto db = ref.watch(appDatabaseProvider);
                                                                  // The captured pointer keeps the database object
                                                                  // alive until the disposer has run, so it can still
                                                                  // be asked whether it is closed.
                                                                  ref.onDispose([db] { g_databaseOpenAtDisposal.push_back(!db->isClosed()); });
                                                                  return std::make_shared<int>(0);
                                                              }};

} // namespace

class ProviderScopeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function. Without the reset, counts and disposal notes
    // would carry over from the test before, since they are globals.
    void init()
    {
        g_counter = {};
        g_disposed.clear();
        g_databaseOpenAtDisposal.clear();
    }

    void createsLazilyOnFirstReadAndKeepsTheValue()
    {
        ProviderScope scope;
        // Making the scope alone must not run a factory.
        QCOMPARE(g_counter.builds, 0);
        auto first = scope.read(lazyProvider);
        auto second = scope.read(lazyProvider);
        QCOMPARE(g_counter.builds, 1);
        QCOMPARE(first.get(), second.get());
    }

    void disposesValuesWithTheScope()
    {
        {
            // The inner block ends the scope before the counter is checked.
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
        // Three reads but two builds: the second read of argument 1 finds the existing member.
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
            // Disposal may wait for the event loop, so events are run before the check; a count of
            // 0 without that would prove little.
            QCoreApplication::processEvents();
            QCOMPARE(g_counter.disposals, 0); // b still watches
        }
        // The block's end has destroyed b, the last subscription, without an explicit close().
        QCoreApplication::processEvents();
        QCOMPARE(g_counter.disposals, 1);
        QVERIFY(!scope.exists(autoProvider));
        // The provider is usable after its disposal: the read makes a second value.
        scope.read(autoProvider);
        QCOMPARE(g_counter.builds, 2);
    }

    void autoDisposeSurvivesAReadFollowedAtOnceByAListen()
    {
        ProviderScope scope;
        // This read leaves the value without a watcher. The listen comes before events are
        // processed, so the value must be kept and not built twice.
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
        // Checked without running events: an invalidation disposes the old value at once, unlike
        // the loss of the last watcher.
        QCOMPARE(g_counter.disposals, 1);
        QCOMPARE(g_counter.builds, 1); // not rebuilt until read
        auto second = scope.read(lazyProvider);
        QCOMPARE(g_counter.builds, 2);
        // The first pointer is still held, so its address cannot have been reused and the
        // comparison is meaningful.
        QVERIFY(first.get() != second.get());
    }

    void invalidateRebuildsWatchedValuesAndNotifiesListeners()
    {
        ProviderScope scope;
        std::vector<int> seen;
        // listen() does not report the value present at the start: the first build gives 1, yet
        // the list ends up as just 2, from the rebuild.
        auto sub = scope.listen(lazyProvider, [&](const std::optional<std::shared_ptr<int>> &, const std::shared_ptr<int> &v) {
            seen.push_back(*v);
        });
        // No read follows. The subscription alone makes the scope rebuild the value and pass it
        // on.
        scope.invalidate(lazyProvider);
        QCOMPARE(seen, std::vector<int>{2});
    }

    void invalidationDisposesDependantsBeforeTheirSource()
    {
        ProviderScope scope;
        std::vector<int> tops;
        auto sub = scope.listen(topProvider, [&](const std::optional<int> &, const int &v) { tops.push_back(v); });
        QCOMPARE(scope.read(topProvider), 11);
        scope.invalidate(baseProvider);
        // Disposal runs against the direction of the watching, so a disposer can still use what
        // its value was built from. Each appears once, though the top is reached by two paths.
        QCOMPARE(g_disposed, (QStringList{"top", "middle(base1)", "base1"}));
        // The listened value was rebuilt on the new base, not the old one.
        QCOMPARE(tops, std::vector<int>{22});
        // Base 2 times 10: the middle was rebuilt along with the top.
        QCOMPARE(*scope.read(middleProvider), 20);
    }

    void readerGivesTheCurrentValueWithoutRebuildingItsHolder()
    {
        ProviderScope scope;
        auto user = scope.read(baseUserProvider);
        QCOMPARE(*user->base(), 2); // the user was built first, the base at its first read
        scope.invalidate(baseProvider);
        QCOMPARE(*user->base(), 3);
        // Same pointer as before the invalidation, and the list below has no "user": the holder
        // was neither rebuilt nor disposed.
        QCOMPARE(scope.read(baseUserProvider).get(), user.get());
        QCOMPARE(g_disposed, QStringList{"base2"});

        // A reader is a std::function and is made from one, so constructors taking either agree.
        std::function<std::shared_ptr<int>()> plain = user->base;
        QCOMPARE(*plain(), 3);
        Reader<std::shared_ptr<int>> back = plain;
        QCOMPARE(*back(), 3);
        // Reader::of wraps a fixed value and needs no scope, whereas a Reader made with no source
        // throws when called.
        QCOMPARE(*Reader<std::shared_ptr<int>>::of(std::make_shared<int>(9))(), 9);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, Reader<int>()());
    }

    void theScopeDisposesReaderHoldersBeforeWhatTheyRead()
    {
        // Declared outside the block so that it can be called after the scope has gone.
        Reader<std::shared_ptr<int>> kept;
        {
            ProviderScope scope;
            auto user = scope.read(baseUserProvider);
            user->base(); // the base is the newer value, yet the user holding it goes first
            kept = user->base;
        }
        // Disposing simply the newest first would give "base2" before "user". The order must
        // follow who holds a reader of whom.
        QCOMPARE(g_disposed, (QStringList{"user", "base2"}));
        // A reader left over from an ended scope throws instead of building a value.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, kept());
    }

    void serviceSeesTheNewDatabaseAfterAnInvalidate()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto user = scope.read(databaseUserProvider);
        // Builds the watcher now, since its disposer is what records the state of the database
        // during the invalidation.
        scope.read(databaseWatcherProvider);
        // Held on purpose: the old object must outlive the invalidation so that isClosed() can be
        // asked of it and its address cannot be reused.
        const std::shared_ptr<AppDatabase> before = user->database();
        QCOMPARE(before.get(), scope.read(appDatabaseProvider).get());

        scope.invalidate(appDatabaseProvider); // what a restore does once the file is replaced
        // One entry, and true: the watcher was disposed once and before its database was closed.
        QCOMPARE(g_databaseOpenAtDisposal, std::vector<bool>{true});
        QVERIFY(before->isClosed());
        const std::shared_ptr<AppDatabase> after = user->database();
        QVERIFY(after.get() != before.get());
        QVERIFY(!after->isClosed());
        // The service is still the same object, although its reader now hands out another
        // database.
        QCOMPARE(scope.read(databaseUserProvider).get(), user.get());
    }

    void stateChangesReachWatchersAndRebuildDependents()
    {
        ProviderScope scope;
        std::vector<std::pair<std::optional<int>, int>> changes;
        auto sub = scope.listen(countProvider, [&](const std::optional<int> &prev, const int &next) {
            changes.emplace_back(prev, next);
        });
        // This read makes the first build, on state 0, and so sets up the dependency on
        // countProvider.
        QCOMPARE(scope.read(doubledProvider), QStringLiteral("0"));
        scope.notifier(countProvider)->increment();
        scope.notifier(countProvider)->set(1); // same value: no notification
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].first.value(), 0);
        QCOMPARE(changes[0].second, 1);
        QCOMPARE(scope.read(doubledProvider), QStringLiteral("2"));
        // One build for "0" and one for "2"; setting the same value caused no third.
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
        // Destroying the owner ends its watch with no call to the scope, so the next increment
        // must leave the count at 2.
        delete owner;
        scope.notifier(countProvider)->increment();
        QCOMPARE(calls, 2);
    }

    // A subscription and a widget's watch may outlive their scope: ending them then touches nothing
    // of it.
    void aSubscriptionOutlivesItsScope()
    {
        // Starts out empty and is assigned in the block, so that it is still there when the scope
        // is gone.
        ProviderSubscription sub;
        auto *owner = new QObject;
        int calls = 0;
        {
            ProviderScope scope;
            sub = scope.listen(countProvider, [&](const std::optional<int> &, const int &) { ++calls; });
            scope.watch(owner, countProvider, [&](const int &) { ++calls; });
            scope.notifier(countProvider)->increment();
        }
        QCOMPARE(calls, 3); // the watch at once, then both at the change
        // The end of the scope does not mark the subscription as inactive; close() does.
        QVERIFY(sub.active());
        sub.close();
        QVERIFY(!sub.active());
        delete owner;
        QCOMPARE(calls, 3);
    }

    void overridesReplaceProvidersAndFamilies()
    {
        auto fake = std::make_shared<int>(42);
        ProviderScope scope({lazyProvider.overrideWithValue(fake),
                             labelFamily.overrideWith([](Ref &, const QString &key) -> QString { return QStringLiteral("fake-") + key; })});
        QCOMPARE(*scope.read(lazyProvider), 42);
        QCOMPARE(scope.read(labelFamily(9)), QStringLiteral("fake-9"));
        // The original factories count their builds, so 0 shows that the overrides ran in their
        // place.
        QCOMPARE(g_counter.builds, 0);
    }

    void cyclesAreReportedNotRecursedForever()
    {
        ProviderScope scope;
        // Building cycleA reads cycleB, which reads cycleA while it is still being built. The
        // scope must notice this and throw std::logic_error.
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
        // Only the parent is bound, so the child must be found by walking up its QObject parents.
        // The second scope is bound to nothing and must not be returned.
        outer.bind(&parent);
        QCOMPARE(ProviderScope::of(&child), &outer);
        QObject unbound;
        // With no bound ancestor, of() falls back to the root scope.
        QCOMPARE(ProviderScope::of(&unbound), ProviderScope::root());
    }
};

VELMORA_TEST_GUILESS_MAIN(ProviderScopeTest)
#include "tst_provider_scope.moc"
