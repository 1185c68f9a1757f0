// The variant store: a product's active variants in their order, one variant by id, and what a
// create and an update store and queue.
#include "core/db/database_test_support.h"
#include "features/products/data/product_variant_repository.h"
#include "support/catalogue_fixture.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Drives the variant repository against a real database: each test builds its own environment or
// fixture, puts rows in with a companion insert or plain SQL, and reads the repository from the
// provider scope. After a call it checks two sides of the result, the stored rows and the entries
// left in sync_queue. Slots ending in _data are not tests themselves; Qt Test runs them to fill
// the table for the slot of the same name.
class ProductVariantRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activeVariantsOfOneProductBySortOrder()
    {
        // Declared before the scope so that it is destroyed after it.
        test::TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        // Inserted out of order on purpose. The inactive v-gone and p2's v-other both have sort
        // order 0, so either would come first in the list if its filter were missing.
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
        // Sort orders 1, 2, 3, although v-l was inserted first.
        QCOMPARE(ids, (QStringList{"v-s", "v-m", "v-l"}));
        QVERIFY(test::result(variants->getByProduct("p-none")).empty());

        // One by id finds an inactive variant too.
        const auto gone = test::result(variants->getById("v-gone"));
        // A failed check returns from the test, so the dereference below is never reached without
        // a variant.
        QVERIFY(gone);
        QCOMPARE(gone->productId, QStringLiteral("p1"));
        QVERIFY(!test::result(variants->getById("missing")));
        scope.disposeAll();
    }

    void createNamesTheParentByItsServerId_data()
    {
        QTest::addColumn<QString>("parentServerId"); // "" for none
        QTest::addColumn<QString>("sentProductId");
        QTest::newRow("synced parent") << "1207" << "1207";
        // With no server id, the parent's local id is sent instead.
        QTest::newRow("parent the server lacks") << "" << "p-1";
    }
    void createNamesTheParentByItsServerId()
    {
        QFETCH(QString, parentServerId);
        QFETCH(QString, sentProductId);
        test::CatalogueFixture fx;
        // An empty column value is bound as SQL NULL, not as an empty string. The parent starts as
        // synced, so the later check can see the flag being cleared.
        fx.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id, synced) VALUES ('p-1', 'Shirt', 10, ?, 1)"),
                {parentServerId.isEmpty() ? SqlValue() : SqlValue(parentServerId)});
        auto variants = fx.scope.read(productVariantRepositoryProvider);
        const ProductVariant made = test::result(variants->create(
            "p-1", {.name = "Shirt M", .barcode = QStringLiteral("629"), .sellingPrice = 12.0, .quantity = 3.0, .reorderLevel = 2}));
        QCOMPARE(made.productId, QStringLiteral("p-1"));
        // The request names no discount type; "flat" is the default.
        QCOMPARE(made.discountType, QStringLiteral("flat"));
        QVERIFY(!made.synced && made.active);
        // In SQLite || joins text, so "10" reads as has_variants = 1 and synced = 0: the create
        // marks the parent as having variants and as changed.
        QCOMPARE(fx.value(QStringLiteral("SELECT has_variants || synced FROM products WHERE id = 'p-1'")), QStringLiteral("10"));

        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1)); // nothing for the parent
        QCOMPARE(queued[0].entityType, QStringLiteral("product_variant"));
        // The new variant has no server id yet, so the entry is tied to it by the local id, which
        // the payload repeats as local_id.
        QCOMPARE(queued[0].entityId, made.id);
        QCOMPARE(queued[0].endpoint, QStringLiteral("/product-variant/store"));
        // The whole payload is compared as text, so a missing or extra key fails too. Texts not
        // given go out as explicit nulls, and amounts not given as 0.0.
        QCOMPARE(toJsonText(queued[0].payload),
                 toJsonText(Json{{"local_id", made.id.toStdString()}, {"product_id", sentProductId.toStdString()},
                                 {"name", "Shirt M"}, {"name_ar", nullptr}, {"product_code", nullptr}, {"barcode", "629"},
                                 {"selling_price", 12.0}, {"purchase_price", 0.0}, {"quantity", 3.0}, {"tax", 0.0},
                                 {"discount", 0.0}, {"discount_type", "flat"}, {"reorder_level", 2}}));
    }

    void updateKeepsTheTextsNotGiven()
    {
        test::CatalogueFixture fx;
        fx.exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-1', 'Shirt', 10)"));
        auto variants = fx.scope.read(productVariantRepositoryProvider);
        const ProductVariant made = test::result(variants->create(
            "p-1", {.name = "M", .nameAr = QStringLiteral("وسط"), .code = QStringLiteral("S-M"), .barcode = QStringLiteral("629")}));
        // Plays the part of a finished sync: the variant gets a server id, and synced = 1 gives
        // the update a flag to clear. No WHERE is needed with a single variant.
        fx.exec(QStringLiteral("UPDATE product_variants SET server_id = '55', synced = 1"));
        test::finish(variants->update(made.id, {.name = "Medium", .sellingPrice = 11.0, .reorderLevel = 1}));

        const auto row = *test::result(variants->getById(made.id));
        QCOMPARE(row.name, QStringLiteral("Medium"));
        QCOMPARE(row.nameAr, std::optional<QString>(QStringLiteral("وسط")));
        QCOMPARE(row.code, std::optional<QString>(QStringLiteral("S-M")));
        QVERIFY(!row.synced);
        const auto queued = fx.queue();
        // The create's entry is still queued, so the update's is the second.
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[1].endpoint, QStringLiteral("/product-variant/update"));
        QCOMPARE(queued[1].operation, QStringLiteral("update"));
        const Json payload = queued[1].payload;
        // The update addresses the variant by its server id, not its local one.
        QCOMPARE(toJsonText(payload["id"]), toJsonText(Json("55")));
        QCOMPARE(toJsonText(payload["name_ar"]), toJsonText(Json("وسط")));
        QCOMPARE(toJsonText(payload["product_code"]), toJsonText(Json("S-M")));
        QCOMPARE(toJsonText(payload["barcode"]), toJsonText(Json("629")));
        // The kept texts are sent again in full, but the discount type, which a create does send,
        // is left out of an update.
        QVERIFY(!payload.contains("discount_type"));

        // An id that matches no variant queues nothing.
        test::finish(variants->update("missing", {.name = "X"}));
        QCOMPARE(fx.queue().size(), size_t(2));
    }

    // The variant and its parent's flags are written together, or neither is.
    void refusedQueueLeavesNoVariant()
    {
        test::CatalogueFixture fx;
        fx.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, synced) VALUES ('p-1', 'Shirt', 10, 1)"));
        // Makes the queue insert fail. RAISE(ABORT) undoes just the failing statement, so the
        // variant and the parent's flags disappear only if the repository rolls back a transaction
        // around all the writes.
        fx.exec(QStringLiteral("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue full'); END"));
        auto variants = fx.scope.read(productVariantRepositoryProvider);
        QVERIFY(test::outcome(variants->create("p-1", {.name = "M"})).failed());
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM product_variants")), QStringLiteral("0"));
        // "01" is the parent as inserted: has_variants still 0, synced still 1.
        QCOMPARE(fx.value(QStringLiteral("SELECT has_variants || synced FROM products")), QStringLiteral("01"));
    }
};

VELMORA_TEST_GUILESS_MAIN(ProductVariantRepositoryTest)
#include "tst_product_variant_repository.moc"
