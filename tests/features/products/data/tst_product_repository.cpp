// The product store over a migrated database: what create and update write and queue, the pages
// of the product lists, the live searches, the soft delete and the activity histories.
#include "features/products/data/product_repository.h"
#include "features/products/providers/product_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

using OptionalText = std::optional<QString>;

namespace {

// Adds a product repository and row builders to the shared catalogue fixture. The builders insert
// with plain SQL, going round the repository, so seeded rows leave the sync queue empty and a test
// that counts entries sees just those its own calls made.
struct Fixture : CatalogueFixture {
    // The base class is constructed before this member, so `scope` is ready when the initializer
    // reads the provider from it.
    std::shared_ptr<ProductRepository> products = scope.read(productRepositoryProvider);

    void addUnit(const QString &id, const QString &name, OptionalText serverId = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES (?, ?, ?)"), {id, name, SqlValue(serverId)});
    }
    void addCurrency(const QString &id, OptionalText serverId)
    {
        finish(db->customStatement(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, server_id) VALUES (?, 'EUR', '€', ?)"),
                                   {id, SqlValue(serverId)}));
    }
    // The defaults give an active product with no code and no category, made at a fixed Unix time
    // in seconds. `quantity`, `name_ar` and `version` are not among the columns written, so tests
    // that need them set run an UPDATE afterwards.
    void addProduct(const QString &id, const QString &name, double price = 1.0, OptionalText code = std::nullopt,
                    OptionalText categoryId = std::nullopt, bool active = true, qint64 createdAt = 1'700'000'000)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, code, category_id, active, created_at) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, name, price, SqlValue(code), SqlValue(categoryId), qint64(active ? 1 : 0), createdAt});
    }
    // Keeps the order of the rows, so comparing the result with a list checks the sorting as well
    // as the selection.
    QStringList ids(const std::vector<Product> &rows)
    {
        QStringList out;
        for (const auto &p : rows)
            out << p.id;
        return out;
    }
    // Subscribes, waits for the first delivery and returns it. `got` is declared before `sub`, so
    // the subscription object is destroyed first and the variable its callback writes to outlives
    // it.
    std::vector<Product> watchOnce(std::optional<QString> search)
    {
        std::optional<std::vector<Product>> got;
        auto sub = products->watchAll(std::move(search), [&](std::vector<Product> rows) { got = std::move(rows); });
        // On failure QTRY_VERIFY runs a bare `return;`, which would not compile in a function
        // returning a vector; the lambda gives it a void function to leave. The code after it
        // therefore still runs on a timeout.
        [&] { QTRY_VERIFY(got.has_value()); }();
        // After a timeout `got` is still empty. The failure is already recorded by then, and the
        // empty list merely lets the caller go on without reading an empty optional.
        return got.value_or(std::vector<Product>{});
    }
};

} // namespace

// Each test function builds its own Fixture, once per data row where it has a `_data` partner, so
// rows and queue entries written by one case are not seen by the next.
class ProductRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createStoresAndQueuesTogether_data()
    {
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<QString>("unit");       // "", "synced" (server id 31) or "local"
        QTest::addColumn<QString>("currency");   // "", "digits" (server id 12), "text" ("EUR-1") or "local"
        QTest::addColumn<QString>("expected");   // the members of the payload checked

        QTest::newRow("no code, no unit")
            << OptionalText() << "" << ""
            << R"({"product_code":"","code":null,"unit_id":null,"unit_type":"piece"})";
        // A unit's server id is sent as text, "31", even though it is all digits; a currency's
        // digit id is sent as a number instead.
        QTest::newRow("code and a synced unit")
            << OptionalText("A-1") << "synced" << ""
            << R"({"product_code":"A-1","code":"A-1","unit_id":"31","unit_type":"Box"})";
        QTest::newRow("a unit the server lacks goes by local id")
            << OptionalText("A-1") << "local" << ""
            << R"({"product_code":"A-1","code":"A-1","unit_id":"u-box","unit_type":"Box"})";
        // The stored server id is the text "12" and the payload must hold the number 12. The two
        // rows after this one cover ids that cannot be turned into a number.
        QTest::newRow("currency with a digit server id is a number")
            << OptionalText() << "" << "digits"
            << R"({"pricing_currency_id":12,"price_in_pricing_currency":9.5})";
        QTest::newRow("currency with a text server id stays text")
            << OptionalText() << "" << "text"
            << R"({"pricing_currency_id":"EUR-1","price_in_pricing_currency":9.5})";
        QTest::newRow("currency without server id goes by local id")
            << OptionalText() << "" << "local"
            << R"({"pricing_currency_id":"cur-eur","price_in_pricing_currency":9.5})";
    }
    void createStoresAndQueuesTogether()
    {
        QFETCH(OptionalText, code);
        QFETCH(QString, unit);
        QFETCH(QString, currency);
        QFETCH(QString, expected);
        Fixture fx;
        if (!unit.isEmpty())
            fx.addUnit("u-box", "Box", unit == u"synced" ? OptionalText("31") : OptionalText());
        if (!currency.isEmpty())
            fx.addCurrency("cur-eur", currency == u"digits" ? OptionalText("12")
                                      : currency == u"text" ? OptionalText("EUR-1")
                                                            : OptionalText());
        ProductCreateOptions options;
        if (!unit.isEmpty())
            options.unitId = QStringLiteral("u-box");
        if (!currency.isEmpty()) {
            options.pricingCurrencyId = QStringLiteral("cur-eur");
            options.priceInPricingCurrency = 9.5;
        }
        // The third argument is the Arabic name, left out here, and 12.5 is the selling price.
        // `result` hands back the new local id, which the row and the queue entry are both checked
        // against.
        const QString id = result(fx.products->create(code, "Tea", std::nullopt, 12.5, options));

        const auto stored = result(fx.products->getById(id));
        // Must come before the lines that follow, since they dereference the optional; QVERIFY
        // leaves the test function when it fails.
        QVERIFY(stored);
        QCOMPARE(stored->code, code);
        QVERIFY(stored->active && !stored->synced && !stored->serverId);
        // The comparison can be exact because the fixture's clock stands still at kNow, so no time
        // passes between the create and the check.
        QCOMPARE(stored->createdAt.toSecsSinceEpoch(), StillClock::kNow);
        QCOMPARE(stored->updatedAt, stored->createdAt);

        const auto queued = fx.queue();
        // Checked before `front()`, which is undefined on an empty vector. One create must give
        // exactly one entry.
        QCOMPARE(queued.size(), size_t(1));
        const QueuedEntry &e = queued.front();
        QCOMPARE(e.endpoint, QStringLiteral("/product/store"));
        QCOMPARE(e.method, QStringLiteral("POST"));
        QCOMPARE(e.operation, QStringLiteral("create"));
        QCOMPARE(e.entityType, QStringLiteral("product"));
        QCOMPARE(e.entityId, id);
        // The key is built from the local id alone, so the same product has the same key however
        // often its create is sent: an id of "abc" gives "create-product-abc".
        QCOMPARE(e.idempotencyKey, QStringLiteral("create-product-") + id);
        QCOMPARE(e.priority, qint64(1));
        QCOMPARE(QString::fromStdString(e.payload["local_id"].get<std::string>()), id);
        QCOMPARE(toJsonText(e.payload["unit_value"]), toJsonText(Json(1)));
        QVERIFY(e.payload["supplier_id"].is_null());
        // `expected` lists just the members a row is about, and the loop walks those, so other
        // members of the payload do not fail the row. A null in `expected` demands a null in the
        // payload.
        const Json want = *parseJson(expected);
        for (auto it = want.begin(); it != want.end(); ++it)
            QVERIFY2(e.payload[it.key()] == it.value(), (it.key() + " = " + e.payload[it.key()].dump()).c_str());
        // With no pricing currency both members must be missing from a create, not present as
        // null. An update that clears the currency does the opposite and sends them as nulls.
        if (currency.isEmpty()) {
            QVERIFY(!e.payload.contains("pricing_currency_id"));
            QVERIFY(!e.payload.contains("price_in_pricing_currency"));
        }
    }

    // The expected list is not alphabetical, so this holds only while Json keeps its members in
    // the order they were inserted. A new payload member, or one moved, has to be entered here at
    // its place.
    void createPayloadKeysInOrder()
    {
        Fixture fx;
        ProductCreateOptions options;
        // The time of day is there to be dropped: 9 March 2027 at 15:00 goes out as the bare date
        // "2027-03-09".
        options.expiryDate = QDateTime(QDate(2027, 3, 9), QTime(15, 0));
        options.expiryAlertDays = 10;
        options.reorderLevel = 4;
        const QString id = result(fx.products->create("C", "Tea", QStringLiteral("شاي"), 2.0, options));
        const Json payload = fx.queue().front().payload;
        std::vector<std::string> keys;
        for (auto it = payload.begin(); it != payload.end(); ++it)
            keys.push_back(it.key());
        const std::vector<std::string> expected{"local_id",     "name",       "name_ar",     "product_code", "code",
                                                "selling_price", "purchase_price", "quantity", "tax",         "discount",
                                                "discount_type", "category_id", "brand_id",   "unit_id",      "supplier_id",
                                                "reorder_level", "expiry_date", "expiry_alert_days", "multi_unit_enabled",
                                                "unit_type",    "unit_value"};
        QCOMPARE(keys, expected);
        QCOMPARE(toJsonText(payload["expiry_date"]), toJsonText(Json("2027-03-09")));
        QCOMPARE(toJsonText(payload["expiry_alert_days"]), toJsonText(Json(10)));
        Q_UNUSED(id);
    }

    // The opening stock goes into the warehouse a sale takes from, and the create names that
    // warehouse, so the server books the stock where the till holds it.
    void createNamesTheWarehouseOfItsOpeningStock()
    {
        Fixture fx;
        // The default warehouse is deliberately second in sort order, so picking the first by
        // `sort_order` would give w-main and fail. Both have server ids, which shows that the
        // payload names the warehouse by its local id, "w-back", and not by "2".
        fx.exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code, is_default, is_active, sort_order) VALUES "
                               "('w-main', '1', 'Main', 'W1', 0, 1, 1), ('w-back', '2', 'Back', 'W2', 1, 1, 2)"));
        ProductCreateOptions options;
        options.quantity = 7;
        const QString stocked = result(fx.products->create("S-1", "Salt", std::nullopt, 2.0, options));
        // Created without a quantity, so there is no stock to place and its entry must not name a
        // warehouse at all.
        const QString empty = result(fx.products->create("S-2", "Sugar", std::nullopt, 2.0));
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(toJsonText(queued[0].payload["warehouse_id"]), toJsonText(Json("w-back")));
        QVERIFY(!queued[1].payload.contains("warehouse_id"));
        // SQLite writes a real number with its decimal point when it joins it to text, so the 7
        // put in comes back as "7.0".
        QCOMPARE(fx.value(QStringLiteral("SELECT warehouse_id || ' ' || quantity FROM warehouse_stocks WHERE product_id = ?"), {stocked}),
                 QStringLiteral("w-back 7.0"));
        Q_UNUSED(empty);
    }

    // A code is not a key: a second create with the same code neither fails nor updates the first
    // product. Code that looks a product up by its code has to expect several rows.
    void twoCreatesWithOneCodeMakeTwoProducts()
    {
        Fixture fx;
        const QString a = result(fx.products->create("X", "A", std::nullopt, 1));
        const QString b = result(fx.products->create("X", "B", std::nullopt, 1));
        QVERIFY(a != b);
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM products WHERE code = 'X'")), QStringLiteral("2"));
    }

    // A write whose queue entry cannot be stored leaves no product behind.
    void createWithRefusedQueueLeavesNothing()
    {
        Fixture fx;
        // The trigger makes every insert into the queue fail. RAISE(ABORT) undoes just the failing
        // statement, not earlier ones of the same transaction, so an empty products table shows
        // that the repository itself keeps the product and its entry together.
        fx.exec(QStringLiteral("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue full'); END"));
        // `outcome` keeps the failure as a value to be checked, where the other tests take the
        // finished value through `result`.
        auto o = outcome(fx.products->create("X", "A", std::nullopt, 1));
        QVERIFY(o.failed());
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("0"));
    }

    // Runs one product through a create, an update that names almost nothing and an update that
    // clears fields. It checks both the stored row and the payload, because values the caller left
    // out must still be sent as the row holds them.
    void updateWritesGivenValuesOnly()
    {
        Fixture fx;
        fx.addUnit("u-kg", "kg");
        fx.addCurrency("cur-eur", OptionalText("12"));
        ProductCreateOptions created;
        created.unitId = QStringLiteral("u-kg");
        created.expiryDate = QDateTime(QDate(2027, 1, 1), QTime(0, 0));
        created.pricingCurrencyId = QStringLiteral("cur-eur");
        created.priceInPricingCurrency = 3.0;
        created.discount = 2.0;
        const QString id = result(fx.products->create("OLD", "Rice", QStringLiteral("أرز"), 5.0, created));
        // Sets a version other than the 1 that is sent when no row is found, so the 7 expected in
        // the payload can only have come from the stored row.
        fx.exec(QStringLiteral("UPDATE products SET version = 7 WHERE id = ?"), {id});

        // Nothing named: the names, code, unit, discount and expiry stay, and go as they are held.
        finish(fx.products->update(id, std::nullopt, 4.0, 10.0, 15.0));
        auto p = *result(fx.products->getById(id));
        QCOMPARE(p.name, QStringLiteral("Rice"));
        QCOMPARE(p.code, OptionalText("OLD"));
        QCOMPARE(p.sellingPrice, 5.0);
        QCOMPARE(p.purchasePrice, 4.0);
        QCOMPARE(p.quantity, 10.0);
        QCOMPARE(p.discount, 2.0);
        QVERIFY(p.expiryDate.has_value());
        QCOMPARE(p.version, qint64(7));
        QVERIFY(!p.synced);
        // The create's entry is still in the queue ahead of this one, so the update's payload is
        // the last.
        Json payload = fx.queue().back().payload;
        QCOMPARE(fx.queue().back().endpoint, QStringLiteral("/product/update"));
        QCOMPARE(fx.queue().back().operation, QStringLiteral("update"));
        QCOMPARE(toJsonText(payload["name"]), toJsonText(Json("Rice")));
        QCOMPARE(toJsonText(payload["name_ar"]), toJsonText(Json("أرز")));
        QCOMPARE(toJsonText(payload["code"]), toJsonText(Json("OLD")));
        QCOMPARE(toJsonText(payload["product_code"]), toJsonText(Json("OLD")));
        QCOMPARE(toJsonText(payload["selling_price"]), toJsonText(Json(5.0)));
        QCOMPARE(toJsonText(payload["discount"]), toJsonText(Json(2.0)));
        QCOMPARE(toJsonText(payload["unit_id"]), toJsonText(Json("u-kg"))); // no server id yet: the push swaps it
        QCOMPARE(toJsonText(payload["unit_type"]), toJsonText(Json("kg"))); // the stored unit's name
        QCOMPARE(toJsonText(payload["expiry_date"]), toJsonText(Json("2027-01-01")));
        // The currency goes by the same rule as in a create: the row holds "cur-eur", whose server
        // id is the text "12", and the number 12 is sent.
        QCOMPARE(toJsonText(payload["pricing_currency_id"]), toJsonText(Json(12)));
        QCOMPARE(toJsonText(payload["price_in_pricing_currency"]), toJsonText(Json(3.0)));
        QCOMPARE(toJsonText(payload["version"]), toJsonText(Json(7))); // the stored version, not raised
        QCOMPARE(toJsonText(payload["id"]), toJsonText(Json(id.toStdString())));

        // Clearing the expiry date and the pricing currency.
        ProductUpdateOptions clear;
        // An option left unset means keep the stored value, as the update above showed, so
        // emptying a field needs a flag of its own.
        clear.clearExpiryDate = true;
        clear.clearPricingCurrency = true;
        finish(fx.products->update(id, 6.0, 4.0, 10.0, 15.0, clear));
        p = *result(fx.products->getById(id));
        QVERIFY(!p.expiryDate);
        QVERIFY(!p.pricingCurrencyId && !p.priceInPricingCurrency);
        QCOMPARE(p.sellingPrice, 6.0);
        payload = fx.queue().back().payload;
        // Presence and null are checked separately. Here the members must be sent as nulls;
        // leaving them out, as a create without a currency does, would not pass.
        QVERIFY(payload.contains("pricing_currency_id") && payload["pricing_currency_id"].is_null());
        QVERIFY(payload.contains("price_in_pricing_currency") && payload["price_in_pricing_currency"].is_null());
        QVERIFY(payload["expiry_date"].is_null());
        QCOMPARE(fx.queue().size(), size_t(3)); // every change is an entry of its own
    }

    // An edit that leaves the stock as the device holds it does not send it: the server's figure,
    // moved by documents the device has not seen yet, stays. A changed figure is sent.
    void updateSendsTheStockOnlyWhenItChanged_data()
    {
        // The product holds 12 in stock. Passing 12 again must leave `quantity` out of the
        // payload, while passing 9 must send 9.
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("sent");
        QTest::newRow("stock as held") << 12.0 << false;
        QTest::newRow("stock changed") << 9.0 << true;
    }
    void updateSendsTheStockOnlyWhenItChanged()
    {
        QFETCH(double, quantity);
        QFETCH(bool, sent);
        Fixture fx;
        fx.addProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
        // `addProduct` does not write the quantity, so the held stock is set here. It must be in
        // place before the update, which compares the given figure with it.
        fx.exec(QStringLiteral("UPDATE products SET quantity = 12 WHERE id = 'p-tea'"));
        finish(fx.products->update(QStringLiteral("p-tea"), 3.5, 2.0, quantity, 0.0));
        const Json payload = fx.queue().back().payload;
        QCOMPARE(payload.contains("quantity"), sent);
        if (sent)
            QCOMPARE(payload["quantity"].get<double>(), quantity);
        // The local row ends with the quantity that was passed in either case; the comparison
        // decides what is sent, not what is stored.
        QCOMPARE(result(fx.products->getById(QStringLiteral("p-tea")))->quantity, quantity);
    }

    // An update never inserts: with no matching row the table stays empty, yet the call succeeds
    // and queues its entry. With nothing stored to read from, the payload falls back to version 1
    // and unit type "piece".
    void updateOfUnknownIdStillQueues()
    {
        Fixture fx;
        finish(fx.products->update("nobody", 1.0, 0, 0, 0));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("0"));
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(toJsonText(queued.front().payload["version"]), toJsonText(Json(1)));
        QCOMPARE(toJsonText(queued.front().payload["unit_type"]), toJsonText(Json("piece")));
    }

    void resolveServerIdOnlyFromKnownTables()
    {
        Fixture fx;
        fx.addUnit("u-1", "Box", OptionalText("31"));
        QCOMPARE(result(ProductRepository::_resolveServerId(*fx.db, "units", "u-1")), OptionalText("31"));
        // An id that is not in the table gives an empty optional and no failure, the same answer
        // as for a table that is not known.
        QCOMPARE(result(ProductRepository::_resolveServerId(*fx.db, "units", "u-2")), OptionalText());
        QCOMPARE(result(ProductRepository::_resolveServerId(*fx.db, "products", "u-1")), OptionalText());
        // Pasted into a query's text, this name would turn whatever follows it into a comment and
        // could return the 31 of u-1. The empty result shows that the table name is matched as a
        // whole.
        QCOMPARE(result(ProductRepository::_resolveServerId(*fx.db, "units WHERE 1=1 --", "u-1")), OptionalText());
    }

    void pageOffsetAndSorts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("count");
        // 45 products p00 … p44, named n00 … n44, priced 100 − i, made one minute apart.
        QTest::newRow("name, first page") << "nameAsc" << 0 << "p00" << 20;
        QTest::newRow("name, offset 20: rows 21 to 40") << "nameAsc" << 20 << "p20" << 20;
        // 45 − 40 leaves 5 rows, so the last page is short and is not filled up from elsewhere.
        QTest::newRow("name, last page") << "nameAsc" << 40 << "p40" << 5;
        // p44 is the cheapest, at 100 − 44 = 56, so the prices run against the names and a page
        // sorted by name would begin with p00 instead.
        QTest::newRow("price ascending") << "priceAsc" << 0 << "p44" << 20;
        // From p00 at 100 downwards, skipping 20 rows leads to p20, priced 100 − 20 = 80.
        QTest::newRow("price descending") << "priceDesc" << 20 << "p20" << 20;
        QTest::newRow("newest") << "newest" << 0 << "p44" << 20;
        QTest::newRow("unknown sort orders by name") << "cheapest" << 0 << "p00" << 20;
    }
    void pageOffsetAndSorts()
    {
        QFETCH(QString, sort);
        QFETCH(int, offset);
        QFETCH(QString, first);
        QFETCH(int, count);
        Fixture fx;
        for (int i = 0; i < 45; ++i) {
            // Padding to two digits makes text order equal number order; without it "n10" would
            // sort before "n2" and the expected pages would not hold.
            const QString n = QString::number(i).rightJustified(2, u'0');
            fx.addProduct("p" + n, "n" + n, 100 - i, std::nullopt, std::nullopt, true, 1'700'000'000 + i * 60);
        }
        // An inactive product that would come first by name and by falling price. If it slipped
        // in, the first page by name would start with it, the price page at offset 20 would start
        // at p19 and the last page would have 6 rows.
        fx.addProduct("gone", "a-gone", 1000, std::nullopt, std::nullopt, false);
        ProductPageFilter filter;
        filter.sort = sort;
        const auto page = result(fx.products->getPage(offset, std::nullopt, filter));
        QCOMPARE(int(page.size()), count);
        QCOMPARE(page.front().id, first);
        // Checks the far end as well: with 20 rows starting at p20, the last one is p39, so
        // nothing in between is skipped or repeated.
        if (sort == u"nameAsc" && offset == 20)
            QCOMPARE(page.back().id, QStringLiteral("p39"));
    }

    void pageSearchAndCategories_data()
    {
        QTest::addColumn<OptionalText>("search");
        QTest::addColumn<OptionalText>("categoryId");
        QTest::addColumn<QStringList>("categoryIds");
        QTest::addColumn<QStringList>("expected");

        // Every active product, in name order. The inactive p-old is missing here and from all the
        // other rows, although its name, code and category would match several of them.
        QTest::newRow("empty search is no search") << OptionalText("") << OptionalText() << QStringList{}
                                                   << QStringList{"p-cola", "p-juice", "p-pct", "p-tea"};
        QTest::newRow("name ignores ASCII case") << OptionalText("COLA") << OptionalText() << QStringList{}
                                                 << QStringList{"p-cola"};
        QTest::newRow("code matches") << OptionalText("J-7") << OptionalText() << QStringList{} << QStringList{"p-juice"};
        QTest::newRow("arabic name matches") << OptionalText("شاي") << OptionalText() << QStringList{} << QStringList{"p-tea"};
        // The text is matched anywhere in a field, and its percent sign stands for any run of
        // characters: "c%a" finds "Cola" through C, "ol" and a. Taken literally it would find
        // nothing.
        QTest::newRow("percent is a wildcard") << OptionalText("c%a") << OptionalText() << QStringList{}
                                               << QStringList{"p-cola"};
        QTest::newRow("underscore is a wildcard") << OptionalText("t_a") << OptionalText() << QStringList{}
                                                  << QStringList{"p-tea"};
        // The quote does not end the search text; the whole string is looked for and no product
        // contains it. Had the condition inside it taken effect, every product would have come
        // back.
        QTest::newRow("a quote is only text") << OptionalText("' OR 1=1 --") << OptionalText() << QStringList{}
                                              << QStringList{};
        QTest::newRow("category") << OptionalText() << OptionalText("c-drinks") << QStringList{}
                                  << QStringList{"p-cola", "p-juice"};
        // The list is used in place of the single category, not added to it, so the drinks are
        // left out. c-none has no products and adds nothing.
        QTest::newRow("category list wins over the category")
            << OptionalText() << OptionalText("c-drinks") << QStringList{"c-hot", "c-none"} << QStringList{"p-tea"};
        QTest::newRow("empty list falls back to the category")
            << OptionalText() << OptionalText("c-hot") << QStringList{} << QStringList{"p-tea"};
    }
    void pageSearchAndCategories()
    {
        QFETCH(OptionalText, search);
        QFETCH(OptionalText, categoryId);
        QFETCH(QStringList, categoryIds);
        QFETCH(QStringList, expected);
        Fixture fx;
        fx.addProduct("p-cola", "Cola", 1, OptionalText("C-1"), OptionalText("c-drinks"));
        fx.addProduct("p-juice", "Juice", 1, OptionalText("J-7"), OptionalText("c-drinks"));
        fx.addProduct("p-pct", "Percent 50%", 1, std::nullopt, std::nullopt);
        fx.addProduct("p-tea", "Tea", 1, std::nullopt, OptionalText("c-hot"));
        fx.exec(QStringLiteral("UPDATE products SET name_ar = 'شاي' WHERE id = 'p-tea'"));
        // Shares its name, code and category with the cola on purpose, so that just the active
        // flag keeps it out of the expected lists.
        fx.addProduct("p-old", "Cola old", 1, OptionalText("C-1"), OptionalText("c-drinks"), false);
        ProductPageFilter filter;
        filter.categoryId = categoryId;
        filter.categoryIds = categoryIds;
        QCOMPARE(fx.ids(result(fx.products->getPage(0, search, filter))), expected);
    }

    // A searched page seeks the rows the trigram index names, and the other pages read the table,
    // never walking the index of the active flag, which nearly every product shares; the newest
    // page alone reads that index, in its order, without sorting the catalogue.
    void pageReadsTheActiveIndexOnlyForTheNewest_data()
    {
        QTest::addColumn<OptionalText>("search");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<OptionalText>("categoryId");
        QTest::addColumn<bool>("byActiveIndex");
        QTest::newRow("searched by name") << OptionalText("Green te") << "nameAsc" << OptionalText() << false;
        QTest::newRow("searched, newest first") << OptionalText("Green te") << "newest" << OptionalText() << false;
        QTest::newRow("by name") << OptionalText() << "nameAsc" << OptionalText() << false;
        QTest::newRow("by price in a category") << OptionalText() << "priceAsc" << OptionalText("c-1") << false;
        QTest::newRow("newest first") << OptionalText() << "newest" << OptionalText() << true;
    }
    void pageReadsTheActiveIndexOnlyForTheNewest()
    {
        QFETCH(OptionalText, search);
        QFETCH(QString, sort);
        QFETCH(OptionalText, categoryId);
        QFETCH(bool, byActiveIndex);
        Fixture fx;
        ProductPageFilter filter;
        filter.sort = sort;
        filter.categoryId = categoryId;
        // `pageQuery` returns the SQL and its arguments without running them, so the test can ask
        // SQLite for the plan of a page's query. EXPLAIN QUERY PLAN returns the steps as rows and
        // does not run the query itself.
        const auto q = ProductRepository::pageQuery(0, search, filter);
        const auto plan = result(fx.db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.args).get());
        QString products; // the plan's step that reads the products
        for (const QueryRow &row : plan) {
            const QString detail = row.read<QString>(u"detail");
            // The space before the name, and a space or the end of the text after it, keep out
            // longer names that merely contain "products", such as that of an index or another
            // table.
            if (detail.contains(QLatin1String(" products ")) || detail.endsWith(QLatin1String(" products")))
                products = detail;
        }
        QVERIFY2(products.contains(QLatin1String("(active=?)")) == byActiveIndex, qPrintable(products));
        // "(rowid=?)" means that product rows are fetched one at a time by row number, from
        // matches found elsewhere in the plan, and not by reading through the table.
        if (search)
            QVERIFY2(products.contains(QLatin1String("(rowid=?)")), qPrintable(products));
    }

    // The live search seeks the products and variants the trigram indexes name, never walking the
    // active products in the index of their flag.
    void liveSearchSeeksTheRowsTheTextNames()
    {
        Fixture fx;
        const auto q = ProductRepository::variantSearchQuery(QStringLiteral("Green te"));
        const auto plan = result(fx.db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.args).get());
        QVERIFY(!plan.empty());
        for (const QueryRow &row : plan) {
            const QString detail = row.read<QString>(u"detail");
            // The query calls the products table `p`. Asking for a space or the end of the text
            // after that letter keeps steps on other names beginning with p from being taken for
            // it.
            static const QRegularExpression readsProducts(QStringLiteral("^(SEARCH|SCAN) p( |$)"));
            if (!readsProducts.match(detail).hasMatch())
                continue;
            // Products may be reached by row number or by id. A plain scan ends without either
            // condition, and a walk over the active flag ends in "(active=?)", so both fail here.
            QVERIFY2(detail.endsWith(QLatin1String("(rowid=?)")) || detail.endsWith(QLatin1String("(id=?)")), qPrintable(detail));
        }
    }

    void liveSearchLooksIntoVariants()
    {
        Fixture fx;
        fx.addProduct("p-shirt", "Shirt");
        fx.addProduct("p-hat", "Hat");
        fx.addProduct("p-old", "Old coat", 1, std::nullopt, std::nullopt, false);
        // The id is also stored as the variant's name, so searching for an id such as "v-H" tests
        // the match on variant names.
        const auto variant = [&](const QString &id, const QString &product, const QString &barcode, bool active) {
            fx.exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, barcode, active) VALUES (?, ?, ?, ?, ?)"),
                    {id, product, id, barcode, qint64(active)});
        };
        variant("v-s", "p-shirt", "6291000000012", true);
        variant("v-m", "p-shirt", "6291000000013", true); // two matching variants: one product
        variant("v-h", "p-hat", "7777", false);            // only an inactive variant matches
        variant("v-o", "p-old", "62910", true);            // an inactive product never comes back

        // The text is the first 12 digits shared by the barcodes of v-s and v-m. Both variants
        // match, and their product must still be listed once.
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("629100000001"))), QStringList{"p-shirt"});
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("7777"))), QStringList{});
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("SHIRT"))), QStringList{"p-shirt"});
        // Matches the name of v-h whatever the case, but that variant is inactive, so it does not
        // bring its product into the list.
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("v-H"))), QStringList{});
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral(""))), (QStringList{"p-hat", "p-shirt"}));
        QCOMPARE(fx.ids(fx.watchOnce(std::nullopt)), (QStringList{"p-hat", "p-shirt"}));

        // The search follows a changed barcode and a removed variant, whoever writes them.
        fx.exec(QStringLiteral("UPDATE product_variants SET barcode = '5550001' WHERE id = 'v-s'"));
        // Each check subscribes afresh after the write. The new barcode must find the product and
        // the old one must not, so an index entry left behind by the change would show up in the
        // next line.
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("5550001"))), QStringList{"p-shirt"});
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("6291000000012"))), QStringList{});
        fx.exec(QStringLiteral("DELETE FROM product_variants WHERE id = 'v-s'"));
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("5550001"))), QStringList{});
        // Texts the trigram index cannot look up (short, or with a wildcard) still find variants.
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("13"))), QStringList{"p-shirt"});
        QCOMPARE(fx.ids(fx.watchOnce(QStringLiteral("629%13"))), QStringList{"p-shirt"});
    }

    void deleteHidesAndQueuesAGet()
    {
        Fixture fx;
        fx.addProduct("p-1", "Tea", 1, std::nullopt, OptionalText("c-1"));
        std::optional<std::vector<Product>> byCategory;
        auto sub = fx.products->watchByCategory("c-1", [&](std::vector<Product> rows) { byCategory = std::move(rows); });
        // 99 stands for "nothing delivered yet", so the check keeps polling and does not read an
        // empty optional. The product has to be seen in the list before the delete, or the empty
        // list later would prove no change.
        QTRY_COMPARE(byCategory ? byCategory->size() : size_t(99), size_t(1));

        finish(fx.products->remove("p-1"));
        const auto p = result(fx.products->getById("p-1"));
        // The row remains and can still be read by id; it is marked inactive, and unsynced because
        // the delete has yet to be sent.
        QVERIFY(p && !p->active && !p->synced);
        // No new subscription is made: the one opened before the delete must deliver again, this
        // time without the product.
        QTRY_VERIFY(byCategory && byCategory->empty());
        QVERIFY(fx.watchOnce(std::nullopt).empty());
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.front().endpoint, QStringLiteral("/product/delete"));
        QCOMPARE(queued.front().method, QStringLiteral("GET"));
        QCOMPARE(queued.front().operation, QStringLiteral("delete"));
        // The payload is the id and nothing else. The product was seeded by plain SQL, so this is
        // the queue's single entry.
        QCOMPARE(toJsonText(queued.front().payload), toJsonText(Json({{"id", "p-1"}})));
    }

    void historiesReadAtMostFiftyLinesWithTheirDocuments()
    {
        Fixture fx;
        fx.exec(QStringLiteral("INSERT INTO orders (id, order_amount, created_at) VALUES ('o-1', 0, 1700000000)"));
        // 60 lines against a limit of 50, so the size checked below comes from the limit. Each
        // line is worth 2 × 2.5 = 5.0, the total expected of any of them.
        for (int i = 0; i < 60; ++i)
            fx.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                   "VALUES (?, 'o-1', 'p-1', 'Tea', 2, 2.5)"),
                    {QStringLiteral("l-%1").arg(i)});
        // A line whose order does not exist. The history takes its date from the order, so such a
        // line is left out, and p-2 has an empty history.
        fx.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                               "VALUES ('l-orphan', 'o-gone', 'p-2', 'Tea', 1, 1)"));
        fx.exec(QStringLiteral("INSERT INTO stock_takes (id, reference, date, created_at) VALUES ('st-1', 'ST-1', 1700000000, 1700000000)"));
        // The stored variance of 99 is wrong on purpose. The history must work it out from the
        // quantities, counted minus system: 7 − 10 = −3.
        fx.exec(QStringLiteral("INSERT INTO stock_take_items (id, stock_take_id, product_id, product_name, system_quantity, counted_quantity, variance) "
                               "VALUES ('sl-1', 'st-1', 'p-1', 'Tea', 10, 7, 99)"));

        const auto sales = result(productSalesHistory(*fx.db, "p-1"));
        QCOMPARE(sales.size(), size_t(50));
        QCOMPARE(sales.front().total, 5.0);
        QCOMPARE(sales.front().date.toSecsSinceEpoch(), qint64(1'700'000'000));
        QVERIFY(result(productSalesHistory(*fx.db, "p-2")).empty());
        const auto takes = result(productStockTakeHistory(*fx.db, "p-1"));
        QCOMPARE(takes.size(), size_t(1));
        QCOMPARE(takes.front().variance, -3.0);
        QVERIFY(result(productPurchaseHistory(*fx.db, "p-1")).empty());
    }

    void listProviderFollowsItsFilters()
    {
        Fixture fx;
        fx.addProduct("p-cola", "Cola", 1, std::nullopt, OptionalText("c-1"));
        fx.addProduct("p-tea", "Tea");
        // Reads the provider anew on every poll. A marker replaces the list while there is no
        // data, so a list still loading cannot pass for an empty one.
        const auto ids = [&] {
            const auto snapshot = fx.scope.read(productListProvider);
            return snapshot.data ? fx.ids(*snapshot.data) : QStringList{"<loading>"};
        };
        QTRY_COMPARE(ids(), (QStringList{"p-cola", "p-tea"}));
        fx.scope.notifier(productSearchProvider)->set(QStringLiteral("tea"));
        QTRY_COMPARE(ids(), QStringList{"p-tea"});
        // A category set wins over the search text.
        fx.scope.notifier(productCategoryFilterProvider)->set(QStringLiteral("c-1"));
        // The search text is still "tea", which Cola does not match. Its return shows that the
        // category replaces the search; with both applied the list would be empty.
        QTRY_COMPARE(ids(), QStringList{"p-cola"});

        auto detail = fx.scope.read(productDetailProvider(QStringLiteral("p-tea")));
        // Polling keeps the event loop running until the detail has arrived, so that the
        // `result()` call below has nothing left to wait for.
        QTRY_VERIFY(detail.isFinished());
        const auto found = detail.result();
        QVERIFY(found && found->name == u"Tea");
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// in this same file, after the class; without it the program does not link.
VELMORA_TEST_GUILESS_MAIN(ProductRepositoryTest)
#include "tst_product_repository.moc"
