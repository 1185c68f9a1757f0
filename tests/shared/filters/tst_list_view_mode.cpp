/*
 * Checks how a list screen's view mode is turned into text and back, and how a per-screen holder
 * remembers it. The tests put values into the preferences under "list_view_mode." plus a screen
 * key, reach the holder through a ProviderScope, and compare what the scope reads with what the
 * store holds. The holder reads its stored mode asynchronously, so a test that relies on that mode
 * has to let the read finish first, while one test deliberately chooses a mode before that.
 */
#include "shared/filters/list_view_mode.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

// Test data columns carry their values through Qt's meta-type system. The macro specialises a Qt
// template, so it must stay at global scope, outside the velmora namespace.
Q_DECLARE_METATYPE(velmora::ListViewMode)

namespace {

// Lets the holder's stored-mode read finish.
void settleKey(ProviderScope &scope, const QString &key)
{
    // Asking for the notifier creates the holder and starts its read. QTRY_VERIFY then runs the
    // event loop while it polls, which lets the asynchronous read complete.
    auto controller = scope.notifier(listViewModeProvider(key));
    QTRY_VERIFY(controller->isLoaded());
}

} // namespace

class ListViewModeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the order and the storage keys. A renamed key would make modes already saved under the
    // old text read back as list, as unknown text does below.
    void modesKeepTheirOrderKeysAndLabels()
    {
        const auto &all = allListViewModes();
        QCOMPARE(all.size(), 5);
        QStringList keys, en;
        // Keys and labels are gathered in one pass over the same sequence, so the two comparisons
        // also fix which label belongs to which key.
        for (auto m : all) {
            keys << listViewModeStorageKey(m);
            en << listViewModeLabelEn(m);
        }
        QCOMPARE(keys, (QStringList{"list", "grid2", "grid3", "kanban", "compact"}));
        QCOMPARE(en, (QStringList{"List", "Grid (2)", "Grid (3)", "Kanban", "Compact"}));
        QCOMPARE(listViewModeLabelAr(ListViewMode::grid2), QStringLiteral("شبكة (٢)"));
        // This text form is not the storage key: "ListViewMode.compact" here, but "compact" in the
        // preferences.
        QCOMPARE(listViewModeText(ListViewMode::compact), QStringLiteral("ListViewMode.compact"));
        QCOMPARE(listViewModeIconCodePoint(ListViewMode::grid2), 0xF0D7);
    }

    void storedTextReadsAsMode_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<ListViewMode>("mode");
        QTest::newRow("list") << std::optional<QString>("list") << ListViewMode::list;
        QTest::newRow("grid2") << std::optional<QString>("grid2") << ListViewMode::grid2;
        QTest::newRow("grid3") << std::optional<QString>("grid3") << ListViewMode::grid3;
        QTest::newRow("kanban") << std::optional<QString>("kanban") << ListViewMode::kanban;
        QTest::newRow("compact") << std::optional<QString>("compact") << ListViewMode::compact;
        // Keys match exactly. A different letter case, a leading space or an unknown word is not
        // repaired but gives the default, list.
        QTest::newRow("other letter case") << std::optional<QString>("Grid2") << ListViewMode::list;
        QTest::newRow("padded") << std::optional<QString>(" grid3") << ListViewMode::list;
        QTest::newRow("foreign") << std::optional<QString>("table") << ListViewMode::list;
        // The form that listViewModeText gives must not be accepted as a stored key.
        QTest::newRow("enum text") << std::optional<QString>("ListViewMode.grid3") << ListViewMode::list;
        QTest::newRow("empty") << std::optional<QString>("") << ListViewMode::list;
        QTest::newRow("absent") << std::optional<QString>() << ListViewMode::list;
    }

    void storedTextReadsAsMode()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(ListViewMode, mode);
        QCOMPARE(listViewModeFromStorageKey(stored), mode);

        // The same through the holder, from the preference of a screen.
        test::TestEnvironment env;
        // The write is waited for before the scope exists, so the holder's first read finds it.
        // The "absent" row skips the write, which tests a key that was never set.
        if (stored)
            QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("list_view_mode.products"), *stored)));
        ProviderScope scope;
        settleKey(scope, QStringLiteral("products"));
        QCOMPARE(scope.read(listViewModeProvider(QStringLiteral("products"))), mode);
    }

    // Two screens are loaded side by side so that a choice on one can be shown to leave the other,
    // and its preference, alone.
    void setModeShowsAtOnceAndIsStoredPerScreen()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        const QString orders = QStringLiteral("orders");
        const QString taxes = QStringLiteral("taxes");
        settleKey(scope, orders);
        settleKey(scope, taxes);

        std::vector<ListViewMode> seen;
        // Listening starts after both reads have settled, so the list records only the notice that
        // setMode causes.
        auto sub = scope.listen(listViewModeProvider(orders),
                                [&](const std::optional<ListViewMode> &, const ListViewMode &m) { seen.push_back(m); });
        auto controller = scope.notifier(listViewModeProvider(orders));
        QCOMPARE(controller->screenKey(), orders);
        QCOMPARE(controller->prefsKey(), QStringLiteral("list_view_mode.orders"));
        // The returned task is kept and not waited for, so the next read falls between the change
        // of state and the end of the write.
        auto write = controller->setMode(ListViewMode::compact);
        // Visible before the write has finished.
        QCOMPARE(scope.read(listViewModeProvider(orders)), ListViewMode::compact);
        QCoro::waitFor(std::move(write));
        QCOMPARE(seen, std::vector<ListViewMode>{ListViewMode::compact});
        QCOMPARE(scope.read(listViewModeProvider(taxes)), ListViewMode::list);

        // A second store opened on the same file shows that the mode reached the file and not just
        // the memory of the first store.
        PreferenceStore reloaded(env.preferences().filePath());
        QCOMPARE(reloaded.string(QStringLiteral("list_view_mode.orders")), std::optional<QString>("compact"));
        // Loading a holder that finds nothing stored must not write the default back.
        QVERIFY(!reloaded.contains(QStringLiteral("list_view_mode.taxes")));

        // A new run reads it back.
        ProviderScope next;
        // The new scope shares no holder with the first one, so compact can only come from the
        // preferences.
        settleKey(next, orders);
        QCOMPARE(next.read(listViewModeProvider(orders)), ListViewMode::compact);
    }

    void choosingTheCurrentModeWritesAgainWithoutANotice()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("list_view_mode.contacts"), QStringLiteral("grid2"))));
        ProviderScope scope;
        settleKey(scope, QStringLiteral("contacts"));
        int notices = 0;
        auto sub = scope.listen(listViewModeProvider(QStringLiteral("contacts")),
                                [&](const std::optional<ListViewMode> &, const ListViewMode &) { ++notices; });
        // Removes the preference behind the holder's back while its state stays grid2. Choosing
        // grid2 again then changes no state, and the key's return proves that setMode wrote it
        // anyway.
        QVERIFY(QCoro::waitFor(env.preferences().remove(QStringLiteral("list_view_mode.contacts"))));
        QCoro::waitFor(scope.notifier(listViewModeProvider(QStringLiteral("contacts")))->setMode(ListViewMode::grid2));
        QCOMPARE(notices, 0);
        QCOMPARE(env.preferences().string(QStringLiteral("list_view_mode.contacts")), std::optional<QString>("grid2"));
    }

    // A mode chosen while the stored one is still being read is not overwritten by the read.
    void aChoiceBeforeTheReadWins()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("list_view_mode.users"), QStringLiteral("grid3"))));
        ProviderScope scope;
        auto controller = scope.notifier(listViewModeProvider(QStringLiteral("users")));
        // There is no settleKey here on purpose: setMode is called right after the holder is made.
        // If the late read replaced the state, the result would be grid3 and not compact.
        auto write = controller->setMode(ListViewMode::compact);
        QTRY_VERIFY(controller->isLoaded());
        QCoro::waitFor(std::move(write));
        QCOMPARE(scope.read(listViewModeProvider(QStringLiteral("users"))), ListViewMode::compact);
    }

    // Leaving a screen and coming back shows the last mode without reading again.
    void holderOutlivesItsWatchers()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        const QString key = QStringLiteral("currencies");
        {
            // The subscription lives only in this inner block, so the holder has no watcher once
            // the block ends.
            auto sub = scope.listen(listViewModeProvider(key), [](const auto &, const auto &) {});
            settleKey(scope, key);
            QCoro::waitFor(scope.notifier(listViewModeProvider(key))->setMode(ListViewMode::grid2));
        }
        QCoreApplication::processEvents(); // where a value without watchers would be dropped
        // Existence is checked before reading, because a read builds a missing value and would
        // hide that the holder had been dropped.
        QVERIFY(scope.exists(listViewModeProvider(key)));
        QCOMPARE(scope.read(listViewModeProvider(key)), ListViewMode::grid2);
    }
};

VELMORA_TEST_GUILESS_MAIN(ListViewModeTest)
#include "tst_list_view_mode.moc"
