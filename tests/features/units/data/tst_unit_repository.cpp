// The unit reads of selling and buying, over a fresh database: one unit by id, and the
// conversions that name a unit on either side.
#include "core/db/database_test_support.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"
#include "support/test_environment.h"

#include <QTest>

using namespace velmora;

namespace {

struct Fixture {
    test::TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    ~Fixture() { scope.disposeAll(); }

    void addUnit(const QString &id, const QString &name, bool active = true)
    {
        test::result(db->into(db->units()).insert(UnitsCompanion::insert(id, name, {.active = active})));
    }
    qint64 addConversion(const QString &from, const QString &to, double factor)
    {
        return test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert(from, to, factor)));
    }
};

} // namespace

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
        QVERIFY(!test::result(units->getById("missing")));
        QVERIFY(!test::result(units->getById("u-pc' OR '1'='1")));
    }

    void conversionsNamingTheUnitOnEitherSide()
    {
        Fixture fx;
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
        QCOMPARE(ids, (std::vector<qint64>{box, pack, hidden}));
        QVERIFY(test::result(conversions->getForUnit("u-none")).empty());
    }
};

QTEST_GUILESS_MAIN(UnitRepositoryTest)
#include "tst_unit_repository.moc"
