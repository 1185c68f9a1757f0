/*
 * Runs the storage of saved filter presets against a real SQLite database, first through the
 * repository and then through the controller and the providers. Presets are kept per screen and
 * user; the repository writes them, announces changes to its listeners and feeds its watchers, and
 * the controller adds the user to new presets. Most tests build a Fixture, carry out an operation
 * to its end, and then look either at the raw row or at the list the repository returns. Raw SQL
 * sets the times and broken values that the repository's own calls do not offer.
 */
#include "core/db/database_test_support.h"
#include "shared/filters/saved_filters_providers.h"
#include "support/test_environment.h"
#include "support/migrated_database.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;

namespace {

// The table as the database's creation step makes it.
const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS saved_filters (id TEXT NOT NULL PRIMARY KEY, screen_key TEXT NOT NULL, "
    "user_server_id INTEGER, name TEXT NOT NULL, icon_code_point INTEGER, color_value INTEGER, "
    "filter_json TEXT NOT NULL DEFAULT '{}', is_pinned INTEGER NOT NULL DEFAULT 0, last_used_at INTEGER, "
    "created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')), "
    "updated_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");

// Members are built in the order written and destroyed in reverse, so the test environment exists
// before the scope opens the database and outlasts everything that uses it. Keep env first.
struct Fixture {
    test::TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SavedFiltersRepository> repo;

    Fixture()
    {
        test::copyMigratedDatabase(); // should it fail, the file is made at the first statement
        db = scope.read(appDatabaseProvider);
        // The statement has IF NOT EXISTS, so it changes nothing when the copied database already
        // holds the table.
        test::finish(db->customStatement(kCreateTable));
        repo = std::make_shared<SavedFiltersRepository>(db);
    }
    // The destructor body runs before the members are destroyed, so the scope's values are
    // disposed while the environment, database and repository still exist.
    ~Fixture() { scope.disposeAll(); }

    // A user of std::nullopt stands for presets made without a signed-in user. The id of the new
    // row is returned for later statements.
    QString add(const QString &screen, std::optional<qint64> user, const QString &name, QString json = QStringLiteral("{}"))
    {
        return test::result(repo->create(screen, user, name, json));
    }
    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db->customStatement(sql, std::move(args))); }
    // Reads the columns directly, past the conversion to SavedFilter, so tests can check stored
    // integers and nulls. The id is the primary key, so no more than one row can match.
    QueryRow row(const QString &id)
    {
        return test::result(db->customSelect(QStringLiteral("SELECT * FROM saved_filters WHERE id = ?"), {id}).getSingle());
    }
    // Keeps the repository's order, which the sorting tests depend on.
    QStringList names(const QString &screen, std::optional<qint64> user)
    {
        QStringList out;
        for (const auto &f : test::result(repo->getAll(screen, user)))
            out << f.name;
        return out;
    }
};

} // namespace

class SavedFiltersRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newPresetIsUnpinnedUnusedAndStoredAsGiven()
    {
        Fixture fx;
        // Times are stored in whole seconds, so the creation time is checked against an inclusive
        // range from just before the call to just after it.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The quote and the SQL in the name must come back as plain characters, which holds only
        // if the value is bound to the statement and not pasted into it.
        const QString name = QStringLiteral("x'); DROP TABLE saved_filters; --");
        const QString json = QStringLiteral(R"({"status":"paid","customer":{"mode":"contains","query":"Ali"}})");
        const QString id = test::result(fx.repo->create(QStringLiteral("orders"), 42, name, json, 0xF58F, 0xFF10B981LL));
        // The shape of a random UUID in lower case: the third group starts with the version digit
        // 4, and the fourth with 8, 9, a or b for the variant.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch());

        const QueryRow r = fx.row(id);
        QCOMPARE(r.read<QString>(u"screen_key"), QStringLiteral("orders"));
        QCOMPARE(r.read<qint64>(u"user_server_id"), 42);
        QCOMPARE(r.read<qint64>(u"is_pinned"), 0);
        QVERIFY(r.value(u"last_used_at").isNull());
        const qint64 created = r.read<qint64>(u"created_at");
        QVERIFY(created >= before && created <= QDateTime::currentSecsSinceEpoch());
        // A new row carries the same time in both columns, so an untouched preset can be told by
        // their being equal.
        QCOMPARE(r.read<qint64>(u"updated_at"), created);

        const auto all = test::result(fx.repo->getAll(QStringLiteral("orders"), 42));
        QCOMPARE(all.size(), size_t(1));
        const SavedFilter &f = all.front();
        QCOMPARE(f.id, id);
        QCOMPARE(f.name, name);
        QCOMPARE(f.filterJson, json);
        QCOMPARE(f.iconCodePoint, std::optional<qint64>(0xF58F));
        QCOMPARE(QString::fromUtf8(f.icon().name), QStringLiteral("money"));
        // The stored colour is alpha, red, green, blue from the highest byte down: 0xFF10B981
        // gives an opaque colour with red 0x10, green 0xB9 and blue 0x81.
        QCOMPARE(f.color(), std::optional<QColor>(QColor(0x10, 0xB9, 0x81)));
        QVERIFY(!f.isPinned);
        QVERIFY(!f.lastUsedAt);
    }

    // The rows are chosen so that each sorting rule decides at least one place: pin first, then
    // last use with unused ones after used ones, then creation time, newest first.
    void presetsArePinnedThenLastUsedThenNewest()
    {
        Fixture fx;
        const QString s = QStringLiteral("purchase_orders");
        // name: pinned, last used, created
        const struct {
            const char *name;
            int pinned;
            std::optional<qint64> used;
            qint64 created;
        } rows[] = {
            {"old unused", 0, std::nullopt, 1000},    {"new unused", 0, std::nullopt, 3000},
            {"used long ago", 0, 2000, 500},          {"used lately", 0, 9000, 100},
            {"pinned unused", 1, std::nullopt, 10},   {"pinned used", 1, 5000, 20},
            {"pinned newer unused", 1, std::nullopt, 30}, {"used lately, newer", 0, 9000, 200},
        };
        for (const auto &r : rows) {
            const QString id = fx.add(s, 3, QString::fromUtf8(r.name));
            // Creating a preset sets neither pin nor last use and takes the current time, so the
            // values from the table are written afterwards. An empty optional becomes NULL.
            fx.exec(QStringLiteral("UPDATE saved_filters SET is_pinned = ?, last_used_at = ?, created_at = ? WHERE id = ?"),
                    {r.pinned, SqlValue(r.used), r.created, id});
        }
        // Among the pinned, the used one leads, then creation time 30 before 10. Among the rest,
        // the two last used at 9000 are split by creation time, 200 before 100; then comes 2000,
        // and the unused ones follow with 3000 before 1000.
        QCOMPARE(fx.names(s, 3), (QStringList{"pinned used", "pinned newer unused", "pinned unused", "used lately, newer",
                                              "used lately", "used long ago", "new unused", "old unused"}));

        // Applying a preset moves it to the front of its group.
        const auto all = test::result(fx.repo->getAll(s, 3));
        const auto oldUnused = std::find_if(all.begin(), all.end(), [](const SavedFilter &f) { return f.name == "old unused"; });
        test::finish(fx.repo->touchLastUsed(oldUnused->id));
        // Three presets are pinned, so index 3 is the first unpinned place. The current time is
        // far later than 9000, which lifts "old unused" from last to there, but not past the
        // pinned ones.
        QCOMPARE(fx.names(s, 3).at(3), QStringLiteral("old unused"));
        QVERIFY(test::result(fx.repo->getAll(s, 3)).at(3).lastUsedAt.has_value());
    }

    // Only a change of name, icon, colour or pin renews updated_at; applying a preset does not.
    void updatesRenewUpdatedAtButApplyingDoesNot_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("updatedAtRenewed");
        QTest::addColumn<bool>("lastUsedSet");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("pinned");
        QTest::newRow("rename") << "rename" << true << false << "Paid" << qint64(0);
        QTest::newRow("pin") << "pin" << true << false << "Old" << qint64(1);
        QTest::newRow("appearance") << "appearance" << true << false << "Old" << qint64(0);
        QTest::newRow("touch last used") << "touch" << false << true << "Old" << qint64(0);
        // Calls update with only the id, so no column is given a new value.
        QTest::newRow("update with nothing") << "nothing" << false << false << "Old" << qint64(0);
    }

    void updatesRenewUpdatedAtButApplyingDoesNot()
    {
        QFETCH(QString, operation);
        QFETCH(bool, updatedAtRenewed);
        QFETCH(bool, lastUsedSet);
        QFETCH(QString, name);
        QFETCH(qint64, pinned);
        Fixture fx;
        const QString id = fx.add(QStringLiteral("orders"), std::nullopt, QStringLiteral("Old"));
        // Creation and operation can fall within the same second. Moving both times back to 100
        // makes a renewed updated_at clearly different from an untouched one.
        fx.exec(QStringLiteral("UPDATE saved_filters SET updated_at = 100, created_at = 100 WHERE id = ?"), {id});
        SavedFiltersController controller(fx.repo, std::nullopt);
        int changes = 0;
        // Added after the row has been created and reset, so the count covers only the operation
        // under test.
        fx.repo->addChangeListener([&] { ++changes; });
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        if (operation == "rename")
            test::finish(controller.rename(id, QStringLiteral("Paid")));
        else if (operation == "pin")
            test::finish(controller.togglePin(id, true));
        else if (operation == "appearance")
            test::finish(controller.updateAppearance(id, QColor(0xFF8B5CF6), savedFilterIconChoices().at(2)));
        else if (operation == "touch")
            test::finish(controller.touchLastUsed(id));
        else
            test::finish(fx.repo->update(id));

        const QueryRow r = fx.row(id);
        QCOMPARE(r.read<QString>(u"name"), name);
        QCOMPARE(r.read<qint64>(u"is_pinned"), pinned);
        QCOMPARE(r.read<qint64>(u"created_at"), 100);
        const qint64 updated = r.read<qint64>(u"updated_at");
        // Compares two truth values, so the check works both ways: a renewed time must be at least
        // "before", and an unrenewed one must be below it. The next check then demands exactly
        // 100.
        QCOMPARE(updated >= before, updatedAtRenewed);
        if (!updatedAtRenewed)
            QCOMPARE(updated, 100);
        QCOMPARE(!r.value(u"last_used_at").isNull(), lastUsedSet);
        if (lastUsedSet)
            QVERIFY(r.read<qint64>(u"last_used_at") >= before);
        if (operation == "appearance") {
            QCOMPARE(r.read<qint64>(u"color_value"), 0xFF8B5CF6LL);
            QCOMPARE(r.read<qint64>(u"icon_code_point"), 0xF51A);
        }
        // Applying a preset is announced although updated_at stays as it was, since last use
        // affects the order of the list. An update with nothing to change announces nothing.
        QCOMPARE(changes, operation == "nothing" ? 0 : 1);
    }

    void absentAppearanceKeepsWhatWasSet()
    {
        Fixture fx;
        const QString id = test::result(fx.repo->create(QStringLiteral("orders"), 1, QStringLiteral("A"), QStringLiteral("{}"), 0xF634, 0xFFEF4444LL));
        SavedFiltersController controller(fx.repo, 1);
        // An empty optional means "leave as it is", not "clear": both the icon and the colour must
        // survive this call.
        test::finish(controller.updateAppearance(id, std::nullopt, std::nullopt));
        const QueryRow r = fx.row(id);
        QCOMPARE(r.read<qint64>(u"icon_code_point"), 0xF634);
        QCOMPARE(r.read<qint64>(u"color_value"), 0xFFEF4444LL);
    }

    void everyUserSeesOnlyTheirOwnPresets()
    {
        Fixture fx;
        const QString s = QStringLiteral("supplier_dues");
        fx.add(s, 7, QStringLiteral("seven"));
        fx.add(s, 8, QStringLiteral("eight"));
        // The absent user is a scope of its own and not a wildcard: its list holds just this
        // preset, and the lists of users 7 and 8 do not include it.
        fx.add(s, std::nullopt, QStringLiteral("before sign-in"));
        fx.add(QStringLiteral("orders"), 7, QStringLiteral("other screen"));
        QCOMPARE(fx.names(s, 7), QStringList{"seven"});
        QCOMPARE(fx.names(s, 8), QStringList{"eight"});
        QCOMPARE(fx.names(s, std::nullopt), QStringList{"before sign-in"});
        QCOMPARE(fx.names(s, 9), QStringList{});

        // The controller is bound to user 8 when it is made, so its create call takes no user and
        // the row must still carry 8.
        SavedFiltersController controller(fx.repo, 8);
        const QString id = test::result(controller.create(s, QStringLiteral("eight again"), QStringLiteral("{}")));
        QCOMPARE(fx.row(id).read<qint64>(u"user_server_id"), 8);
        test::finish(controller.remove(id));
        QCOMPARE(fx.names(s, 8), QStringList{"eight"});
    }

    // A preset is identified by its id alone, so the same name may occur twice within one screen
    // and user.
    void sameNamesAreAllowed()
    {
        Fixture fx;
        fx.add(QStringLiteral("orders"), 1, QStringLiteral("Paid"));
        fx.add(QStringLiteral("orders"), 1, QStringLiteral("Paid"));
        QCOMPARE(fx.names(QStringLiteral("orders"), 1), (QStringList{"Paid", "Paid"}));
    }

    void tableIsMadeWhenMissing()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        // Unlike Fixture, this test runs no CREATE TABLE itself. The first getAll must give an
        // empty list, not an error, and the create after it must succeed.
        auto repo = std::make_shared<SavedFiltersRepository>(scope.read(appDatabaseProvider));
        QCOMPARE(test::result(repo->getAll(QStringLiteral("orders"), std::nullopt)).size(), size_t(0));
        test::result(repo->create(QStringLiteral("orders"), std::nullopt, QStringLiteral("A"), QStringLiteral("{}")));
        const auto index = test::result(scope.read(appDatabaseProvider)
                                            ->customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                                          "AND tbl_name = 'saved_filters'"))
                                            .get());
        QCOMPARE(index.size(), 2); // the primary key's and the scope's
        // Fixture does this in its destructor; without one, the scope has to be disposed by hand.
        scope.disposeAll();
    }

    void brokenStoredTimeFailsTheWholeList()
    {
        Fixture fx;
        fx.add(QStringLiteral("orders"), 1, QStringLiteral("fine"));
        const QString bad = fx.add(QStringLiteral("orders"), 1, QStringLiteral("bad"));
        // SQLite keeps text that is no number as text even in an INTEGER column, so the statement
        // succeeds and the fault shows only when the row is read.
        fx.exec(QStringLiteral("UPDATE saved_filters SET last_used_at = 'yesterday' WHERE id = ?"), {bad});
        // One unreadable row fails the call as a whole; it is not skipped to return the readable
        // preset alone.
        QVERIFY(test::outcome(fx.repo->getAll(QStringLiteral("orders"), 1)).failed());
    }

    void iconAndColourFallBack()
    {
        SavedFilter f;
        QCOMPARE(f.icon().codePoint, 0xF068);
        // A code point that is not among the known icons gives the same fallback as none at all.
        f.iconCodePoint = 0xE000;
        QCOMPARE(f.icon().codePoint, 0xF068);
        // This known code point lies above 0xFFFF, so it would not survive being narrowed to 16
        // bits.
        f.iconCodePoint = 0xF02A0;
        QCOMPARE(QString::fromUtf8(f.icon().name), QStringLiteral("warning"));
        QVERIFY(!f.color());
        // The value is above the range of a signed 32-bit integer, so the field has to be wider.
        // Its top byte 0x80 is the alpha and its lowest byte 0xE9 the blue.
        f.colorValue = 0x800EA5E9LL;
        QCOMPARE(f.color()->alpha(), 0x80);
        QCOMPARE(f.color()->blue(), 0xE9);
        QCOMPARE(savedFilterIconChoices().size(), 12);
        QCOMPARE(savedFilterColorChoices().size(), 8);
    }

    // A watcher gets the current list first and a freshly read one after each change, whether or
    // not its own list differs.
    void watchRereadsAfterEveryChangeUntilClosed()
    {
        Fixture fx;
        const auto names = [](const std::vector<SavedFilter> &list) {
            QStringList n;
            for (const auto &f : list)
                n << f.name;
            return n;
        };
        std::vector<QStringList> seen;
        auto sub = fx.repo->watch(QStringLiteral("orders"), 5, [&](std::vector<SavedFilter> list) { seen.push_back(names(list)); });
        // The first, empty list must arrive before anything is added. Otherwise that first read
        // could already contain "A" and the counts below would no longer fit.
        QTRY_COMPARE(seen.size(), size_t(1));
        QCOMPARE(seen.back(), QStringList{});
        const QString a = fx.add(QStringLiteral("orders"), 5, QStringLiteral("A"));
        QTRY_COMPARE(seen.size(), size_t(2));
        QCOMPARE(seen.back(), QStringList{"A"});
        // A change in another scope also makes the watcher read again.
        fx.add(QStringLiteral("taxes"), 5, QStringLiteral("T"));
        QTRY_COMPARE(seen.size(), size_t(3));
        QCOMPARE(seen.back(), QStringList{"A"});
        sub.close();
        // A watcher still open shows when the removal has gone round.
        std::vector<QStringList> witnessed;
        auto witness = fx.repo->watch(QStringLiteral("orders"), 5,
                                      [&](std::vector<SavedFilter> list) { witnessed.push_back(names(list)); });
        // The second watcher's first list is waited for as well, so that its second one can only
        // come from the removal.
        QTRY_COMPARE(witnessed.size(), size_t(1));
        test::finish(fx.repo->remove(a));
        QTRY_COMPARE(witnessed.size(), size_t(2));
        QCOMPARE(witnessed.back(), QStringList{});
        // Checked only after the open watcher has received the removal, so a delivery to the
        // closed one has had its chance to show. The count stays at the three lists from before
        // close().
        QCOMPARE(seen.size(), size_t(3));
    }

    void disposedRepositoryAnnouncesNothing()
    {
        Fixture fx;
        int changes = 0;
        fx.repo->addChangeListener([&] { ++changes; });
        // Disposing silences the announcements only: the create and the read that follow still
        // work on the database.
        fx.repo->dispose();
        fx.add(QStringLiteral("orders"), 1, QStringLiteral("A"));
        QCOMPARE(changes, 0);
        QCOMPARE(fx.names(QStringLiteral("orders"), 1), QStringList{"A"});
    }

    // Through the providers: the list follows the signed-in user and re-reads after each change.
    void streamProviderFollowsTheUser()
    {
        Fixture fx;
        fx.add(QStringLiteral("orders"), std::nullopt, QStringLiteral("anonymous"));
        const QString older = fx.add(QStringLiteral("orders"), 11, QStringLiteral("user 11"));
        // Both of user 11's presets will be unused and unpinned, so creation time decides their
        // order. Setting this one back to 100 keeps "new" ahead even when both are made within one
        // second.
        fx.exec(QStringLiteral("UPDATE saved_filters SET created_at = 100 WHERE id = ?"), {older});
        // Reads the provider anew at each call, which lets QTRY_COMPARE poll until the list has
        // changed.
        auto names = [&] {
            QStringList out;
            for (const auto &f : fx.scope.read(savedFiltersStreamProvider(QStringLiteral("orders"))).filters)
                out << f.name;
            return out;
        };
        // The callback does nothing; the subscription is held so that the stream keeps a watcher
        // while the test polls it.
        auto sub = fx.scope.listen(savedFiltersStreamProvider(QStringLiteral("orders")), [](const auto &, const auto &) {});
        QTRY_VERIFY(fx.scope.read(savedFiltersStreamProvider(QStringLiteral("orders"))).hasData);
        QCOMPARE(names(), QStringList{"anonymous"});

        auto profile = fx.scope.notifier(currentUserProfileProvider);
        test::finish(profile->setFromApiResponse(Json{{"id", 11}, {"f_name", "Sara"}, {"role_id", 2}}));
        QCOMPARE(fx.scope.read(currentUserServerIdProvider), std::optional<qint64>(11));
        // The same subscription moves from the anonymous list to that of user 11 without listening
        // again.
        QTRY_COMPARE(names(), QStringList{"user 11"});

        // Read after the sign-in, so that the controller carries the new user's id.
        auto controller = fx.scope.read(savedFiltersControllerProvider);
        QCOMPARE(controller->userServerId(), std::optional<qint64>(11));
        const QString id = test::result(controller->create(QStringLiteral("orders"), QStringLiteral("new"), QStringLiteral("{}")));
        QTRY_COMPARE(names(), (QStringList{"new", "user 11"}));
        // The second argument is the wanted state and not a flip. Had this call pinned "new", it
        // would still come first in the last comparison.
        test::finish(controller->togglePin(id, false));
        // The last preset in the list is "user 11", the older of two unused ones. Its last use now
        // puts it ahead of "new", which has none.
        test::finish(fx.scope.read(savedFiltersControllerProvider)->touchLastUsed(fx.scope.read(savedFiltersStreamProvider(QStringLiteral("orders"))).filters.back().id));
        QTRY_COMPARE(names(), (QStringList{"user 11", "new"}));
    }
};

VELMORA_TEST_GUILESS_MAIN(SavedFiltersRepositoryTest)
#include "tst_saved_filters_repository.moc"
