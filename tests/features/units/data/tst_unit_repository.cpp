// The unit store: the reads of selling and buying (one unit by id, the conversions that name a unit
// on either side), the searchable lists, and what the writes of units and conversions store and
// queue.
#include "core/db/database_test_support.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"
#include "features/units/providers/unit_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using OptionalText = std::optional<QString>;

namespace {

// The plain fixture for reads: rows go straight into the tables, so these tests do not depend on
// the repositories' own writes. The member order matters, since db is read from scope while the
// fixture is being built, and env has to exist before both and outlive them.
struct Fixture {
    test::TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // The destructor body runs before any member is destroyed, so the providers are disposed while
    // env is still there.
    ~Fixture() { scope.disposeAll(); }

    void addUnit(const QString &id, const QString &name, bool active = true)
    {
        // A unit with active false is what a deleted unit looks like in the table.
        test::result(db->into(db->units()).insert(UnitsCompanion::insert(id, name, {.active = active})));
    }
    qint64 addConversion(const QString &from, const QString &to, double factor)
    {
        // The insert's result is the new row's id, which the conversion test compares with what
        // the repository returns.
        return test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert(from, to, factor)));
    }
};

} // namespace

// Read tests use the plain fixture above; tests that look at queued entries use CatalogueFixture,
// whose queue() returns a copy with the oldest entry first. That copy has to be fetched again
// after every write.
class UnitRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unitByIdIncludesDeletedOnes()
    {
        Fixture fx;
        fx.addUnit("u-pc", "Piece");
        fx.addUnit("u-old", "Crate", false);
        auto units = fx.scope.read(unitRepositoryProvider);

        const auto piece = test::result(units->getById("u-pc"));
        QVERIFY(piece);
        QCOMPARE(piece->name, QStringLiteral("Piece"));
        const auto crate = test::result(units->getById("u-old"));
        QVERIFY(crate);
        QVERIFY(!crate->active);
        // An unknown id is an empty optional, not an error.
        QVERIFY(!test::result(units->getById("missing")));
        // The quotes in this id must be compared as plain text. Joined into the SQL they would
        // make the condition true for every row, and a unit would come back.
        QVERIFY(!test::result(units->getById("u-pc' OR '1'='1")));
    }

    void conversionsNamingTheUnitOnEitherSide()
    {
        Fixture fx;
        // u-pc is the source here and the target in the pack row below; the kg to g row names it
        // on neither side and must be left out.
        const qint64 box = fx.addConversion("u-pc", "u-box", 12);
        fx.addConversion("u-kg", "u-g", 1000);
        const qint64 pack = fx.addConversion("u-pack", "u-pc", 0.25);
        const qint64 hidden = fx.addConversion("u-pc", "u-dozen", 12);
        // A conversion whose deletion waits for the server is still one the sale can use.
        test::finish(fx.db->customStatement(QStringLiteral("UPDATE unit_conversions SET pending_deletion = 1 WHERE id = ?"),
                                            {hidden}));

        auto conversions = fx.scope.read(unitConversionRepositoryProvider);
        std::vector<qint64> ids;
        for (const auto &c : test::result(conversions->getForUnit("u-pc")))
            ids.push_back(c.id);
        // Comparing vectors checks the order as well: the rows come back in the order they were
        // inserted.
        QCOMPARE(ids, (std::vector<qint64>{box, pack, hidden}));
        QVERIFY(test::result(conversions->getForUnit("u-none")).empty());
    }

    void unitWritesAndTheirEntries()
    {
        test::CatalogueFixture fx;
        auto units = fx.scope.read(unitRepositoryProvider);
        const QString id = test::result(units->create("Box"));
        auto row = *test::result(units->getById(id));
        // Names that were not given are stored as NULL, not as empty text, and a new row starts as
        // not synced.
        QVERIFY(!row.nameAr && !row.shortName && row.active && !row.synced);
        auto queued = fx.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/unit/store"));
        QCOMPARE(queued.back().method, QStringLiteral("POST"));
        // The missing names are sent as explicit nulls rather than left out of the payload.
        QCOMPARE(toJsonText(queued.back().payload),
                 toJsonText(Json{{"local_id", id.toStdString()}, {"name", "Box"}, {"name_ar", nullptr}, {"short_name", nullptr}}));

        test::finish(units->update(id, "Box", QStringLiteral("صندوق"), QStringLiteral("bx")));
        // An absent value means "leave as it is": only the name changes, and the Arabic and short
        // names from the first update stay.
        test::finish(units->update(id, "Boxes", std::nullopt, std::nullopt));
        row = *test::result(units->getById(id));
        QCOMPARE(row.name, QStringLiteral("Boxes"));
        QCOMPARE(row.nameAr, std::optional<QString>(QStringLiteral("صندوق")));
        QCOMPARE(row.shortName, std::optional<QString>(QStringLiteral("bx"))); // kept, and sent as kept
        queued = fx.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/unit/update"));
        QCOMPARE(queued.back().method, QStringLiteral("PUT"));
        // The call passed no short name, yet the payload says bx, so it has to be filled from the
        // merged row and not from the arguments.
        QCOMPARE(toJsonText(queued.back().payload["short_name"]), toJsonText(Json("bx")));
        QCOMPARE(toJsonText(queued.back().payload["name_ar"]), toJsonText(Json("صندوق")));

        test::finish(units->remove(id));
        row = *test::result(units->getById(id));
        // Removing a unit keeps its row and only clears active, which is why getById still finds
        // it; synced is cleared because the server has yet to hear of it.
        QVERIFY(!row.active && !row.synced);
        queued = fx.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/unit/delete"));
        // A unit's delete is queued as a GET with the id in the payload, while a conversion's
        // delete is a DELETE with the id in its path.
        QCOMPARE(queued.back().method, QStringLiteral("GET"));
        QCOMPARE(toJsonText(queued.back().payload), toJsonText(Json({{"id", id.toStdString()}})));
    }

    void unitListSearchesActiveUnits()
    {
        test::CatalogueFixture fx;
        auto units = fx.scope.read(unitRepositoryProvider);
        test::result(units->create("kg", QStringLiteral("كيلو")));
        test::result(units->create("Box"));
        // Bottle would also match the search for BO below, so its absence there shows that a
        // search does not bring removed units back.
        const QString old = test::result(units->create("Bottle"));
        test::finish(units->remove(old));
        // The provider is read anew on each call, because QTRY_COMPARE repeats the expression
        // until it matches. A snapshot without data yet counts as an empty list.
        const auto names = [&] {
            const auto snapshot = fx.scope.read(unitListProvider);
            QStringList out;
            for (const auto &u : snapshot.data.value_or(std::vector<Unit>{}))
                out << u.name;
            return out;
        };
        QTRY_COMPARE(names(), (QStringList{"Box", "kg"})); // byte order: capitals first
        // The search ignores case: BO finds Box.
        fx.scope.notifier(unitSearchProvider)->set(QStringLiteral("BO"));
        QTRY_COMPARE(names(), QStringList{"Box"});
        // These three letters begin the Arabic name of kg and appear nowhere in its plain name, so
        // the search has to look at both.
        fx.scope.notifier(unitSearchProvider)->set(QStringLiteral("كيل"));
        QTRY_COMPARE(names(), QStringList{"kg"});
    }

    void conversionDelete_data()
    {
        QTest::addColumn<OptionalText>("serverId");
        // The two rows take different paths through the removal: a conversion with a server id
        // needs a delete request, one without it can simply disappear.
        QTest::newRow("the server has it: id 17") << std::optional<QString>(QStringLiteral("17"));
        QTest::newRow("never synced") << std::optional<QString>();
    }
    void conversionDelete()
    {
        QFETCH(OptionalText, serverId);
        test::CatalogueFixture fx;
        auto conversions = fx.scope.read(unitConversionRepositoryProvider);
        test::finish(conversions->create("u-pc", "u-box", 12));
        auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        // The create is queued under the two unit ids joined by a dash, not under the row's id;
        // this is what lets a second create of the same pair find the first.
        QCOMPARE(queued[0].entityId, QStringLiteral("u-pc-u-box"));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/unit/conversions/store"));
        QCOMPARE(toJsonText(queued[0].payload),
                 toJsonText(Json{{"from_unit_id", "u-pc"}, {"to_unit_id", "u-box"}, {"conversion_factor", 12.0}}));
        // The table holds a single row here, so the highest id is the one just created.
        const qint64 id = fx.value(QStringLiteral("SELECT MAX(id) FROM unit_conversions")).toLongLong();
        if (serverId) {
            // The server took the create.
            fx.exec(QStringLiteral("UPDATE unit_conversions SET server_id = ?, synced = 1 WHERE id = ?"), {*serverId, id});
            // The create must no longer be waiting, or the removal would meet an unsent create
            // beside a server id.
            fx.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        }

        // Empty until the first callback. The 99 below stands for "no list yet", so that state
        // cannot pass for a list of the expected size.
        std::optional<std::vector<UnitConversion>> listed;
        // Declared after listed, so it is destroyed before the variable its callback writes to.
        auto sub = conversions->watchAll([&](std::vector<UnitConversion> rows) { listed = std::move(rows); });
        QTRY_COMPARE(listed ? listed->size() : size_t(99), size_t(1));

        test::finish(conversions->remove(id));
        // The watched list drops the row in both cases, although in one of them the row is still
        // in the table.
        QTRY_VERIFY(listed && listed->empty());
        queued = fx.queue();
        if (serverId) {
            // With a server id the row is only marked, and stays until the server has answered.
            QCOMPARE(fx.value(QStringLiteral("SELECT pending_deletion FROM unit_conversions WHERE id = ?"), {id}),
                     QStringLiteral("1"));
            // The test clock stands still, so the stored time can be compared exactly; the column
            // holds kNow times 1000.
            QCOMPARE(fx.value(QStringLiteral("SELECT deletion_enqueued_at FROM unit_conversions WHERE id = ?"), {id}),
                     QString::number(test::StillClock::kNow * 1000));
            // Still offered to the sale until the server agrees.
            QCOMPARE(test::result(conversions->getForUnit("u-pc")).size(), size_t(1));
            // queue() lists completed entries too: the finished create comes first, the new delete
            // second.
            QCOMPARE(queued.size(), size_t(2));
            // The path carries the server's id 17, while entityId below is the local row id, so
            // the answer can be matched to the row.
            QCOMPARE(queued[1].endpoint, QStringLiteral("/unit/conversions/delete/17"));
            QCOMPARE(queued[1].method, QStringLiteral("DELETE"));
            QCOMPARE(queued[1].operation, QStringLiteral("delete"));
            QCOMPARE(queued[1].entityId, QString::number(id));
            QCOMPARE(toJsonText(queued[1].payload), toJsonText(Json({{"id", "17"}})));
        } else {
            QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM unit_conversions")), QStringLiteral("0"));
            // Its create is taken back: nothing of it is left to reach the server.
            QVERIFY(queued.empty());
        }
        test::finish(conversions->remove(id + 100)); // unknown: nothing happens
    }

    // A second conversion of a pair folds into the pair's waiting create; deleting one of the two
    // keeps the create for the other, with its factor.
    void foldedConversionsKeepTheirCreate()
    {
        test::CatalogueFixture fx;
        auto conversions = fx.scope.read(unitConversionRepositoryProvider);
        test::finish(conversions->create("u-pc", "u-box", 12));
        // Both rows are stored, but the pair shares one entity id and so one entry, whose factor
        // goes from 12 to 24.
        test::finish(conversions->create("u-pc", "u-box", 24));
        auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(toJsonText(queued[0].payload["conversion_factor"]), toJsonText(Json(24.0)));
        const qint64 second = fx.value(QStringLiteral("SELECT MAX(id) FROM unit_conversions")).toLongLong();

        // The removed row is the one whose factor the entry carries. The entry must neither vanish
        // nor keep 24: it is rewritten with the 12 of the row that remains.
        test::finish(conversions->remove(second));
        queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(toJsonText(queued[0].payload["conversion_factor"]), toJsonText(Json(12.0)));
        // Still pending, so the rewritten create will be sent.
        QCOMPARE(queued[0].status, QStringLiteral("pending"));
    }
};

// No test in this class touches a widget, so a main without a GUI is enough.
VELMORA_TEST_GUILESS_MAIN(UnitRepositoryTest)
#include "tst_unit_repository.moc"
