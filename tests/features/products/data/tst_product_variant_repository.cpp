// The variant reads of selling: a product's active variants in their order, and one variant by id.
#include "core/db/database_test_support.h"
#include "features/products/data/product_variant_repository.h"
#include "support/test_environment.h"

#include <QTest>

using namespace velmora;

class ProductVariantRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activeVariantsOfOneProductBySortOrder()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        const struct {
            const char *id;
            const char *product;
            qint64 sortOrder;
            bool active;
        } rows[] = {
            {"v-l", "p1", 3, true}, {"v-s", "p1", 1, true}, {"v-gone", "p1", 0, false},
            {"v-m", "p1", 2, true}, {"v-other", "p2", 0, true},
        };
        for (const auto &r : rows) {
            auto row = ProductVariantsCompanion::insert(r.id, r.product, QString::fromUtf8(r.id),
                                                        {.active = r.active, .sortOrder = r.sortOrder});
            test::result(db->into(db->productVariants()).insert(row));
        }
        auto variants = scope.read(productVariantRepositoryProvider);

        QStringList ids;
        for (const auto &v : test::result(variants->getByProduct("p1")))
            ids << v.id;
        QCOMPARE(ids, (QStringList{"v-s", "v-m", "v-l"}));
        QVERIFY(test::result(variants->getByProduct("p-none")).empty());

        // One by id finds an inactive variant too.
        const auto gone = test::result(variants->getById("v-gone"));
        QVERIFY(gone);
        QCOMPARE(gone->productId, QStringLiteral("p1"));
        QVERIFY(!test::result(variants->getById("missing")));
        scope.disposeAll();
    }
};

QTEST_GUILESS_MAIN(ProductVariantRepositoryTest)
#include "tst_product_variant_repository.moc"
