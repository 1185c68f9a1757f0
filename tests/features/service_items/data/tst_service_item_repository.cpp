// The service item store: items are products rows of type "service"; what each write stores and
// queues, and what a delete takes back when the server never had the item.
#include "features/service_items/data/service_item_repository.h"
#include "features/service_items/providers/service_item_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Built anew in each test, so every test starts with its own store and queue and can count queue
// entries from zero.
struct Fixture : CatalogueFixture {
    // The base class is constructed before this member, so the scope is ready when the repository
    // is read from it.
    std::shared_ptr<ServiceItemRepository> items = scope.read(serviceItemRepositoryProvider);

    // Everything but the name and the description is fixed, so that the payload checks can spell
    // out their figures. Items made in one test therefore share the code SV-1, and the store takes
    // them.
    ServiceItemValues values(const QString &name, std::optional<QString> description = std::nullopt)
    {
        return {.code = QStringLiteral("SV-1"), .description = std::move(description), .discount = 5.0, .name = name,
                .nameAr = std::nullopt, .price = 30.0, .tax = 15.0};
    }
    // A list that has not loaded gives no names, just like an empty one. A test that expects an
    // empty list must first have seen it filled.
    QStringList listed()
    {
        const auto snapshot = scope.read(serviceItemListProvider);
        QStringList out;
        for (const auto &p : snapshot.data.value_or(std::vector<Product>{}))
            out << p.name;
        return out;
    }
};

} // namespace

class ServiceItemRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createStoresAServiceRow()
    {
        Fixture fx;
        const QString id = result(fx.items->create(fx.values("Repair", QStringLiteral("One hour"))));
        const auto row = *result(fx.items->getById(id));
        QCOMPARE(row.productType, QStringLiteral("service"));
        QCOMPARE(row.discountType, QStringLiteral("percent"));
        QCOMPARE(row.quantity, 0.0);
        // A new item belongs to no category and counts as not synced until the server has it.
        QVERIFY(!row.categoryId && row.active && !row.synced);
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/product/store"));
        QCOMPARE(queued[0].entityType, QStringLiteral("product"));
        // The whole payload is compared as text, so a missing or an extra key fails as surely as a
        // wrong value. An absent Arabic name or category is sent as null, not left out.
        QCOMPARE(toJsonText(queued[0].payload),
                 toJsonText(Json{{"name", "Repair"}, {"name_ar", nullptr}, {"product_code", "SV-1"}, {"selling_price", 30.0},
                                 {"purchase_price", 0}, {"quantity", 0}, {"tax", 15.0}, {"discount", 5.0},
                                 {"discount_type", "percent"}, {"item_type", "service"}, {"unit_type", "service"},
                                 {"category_id", nullptr}, {"description", "One hour"}}));
        // A product of another type is no service item.
        fx.exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-1', 'Tea', 1)"));
        // The row exists, but its type is not "service", so the lookup answers with nothing
        // instead of an error.
        QVERIFY(!result(fx.items->getById("p-1")));
    }

    void updateSendsADescriptionOnlyWhenEntered_data()
    {
        // A QString column cannot tell a missing value from an empty one, so a marker text stands
        // for the missing one and is turned into an empty optional below.
        QTest::addColumn<QString>("description"); // "<none>" for none
        QTest::addColumn<bool>("sent");
        QTest::newRow("none") << "<none>" << false;
        QTest::newRow("empty") << "" << false;
        // Blanks count as nothing entered, the same as an empty text.
        QTest::newRow("blanks") << "  " << false;
        QTest::newRow("entered") << "Two hours" << true;
    }
    void updateSendsADescriptionOnlyWhenEntered()
    {
        QFETCH(QString, description);
        QFETCH(bool, sent);
        Fixture fx;
        const QString id = result(fx.items->create(fx.values("Repair")));
        // Written straight into the row, as if the server had answered. The server id lets the
        // test see which id the payload carries, and the category gives the edit something to
        // clear.
        fx.exec(QStringLiteral("UPDATE products SET server_id = '88', category_id = 'c-1' WHERE id = ?"), {id});
        const auto given = description == u"<none>" ? std::optional<QString>() : std::optional<QString>(description);
        finish(fx.items->update(id, fx.values("Repair+", given)));

        const auto row = *result(fx.items->getById(id));
        QCOMPARE(row.name, QStringLiteral("Repair+"));
        QVERIFY(!row.categoryId); // an edit clears any category
        const auto queued = fx.queue();
        // The create is queued ahead of it, so the update is the last entry.
        const Json payload = queued.back().payload;
        QCOMPARE(queued.back().endpoint, QStringLiteral("/product/update"));
        QCOMPARE(toJsonText(payload["id"]), toJsonText(Json("88")));
        // Both keys are part of the create payload but are left out of an update, so an edit sends
        // neither.
        QVERIFY(!payload.contains("quantity") && !payload.contains("unit_type"));
        QCOMPARE(payload.contains("description"), sent);
        if (sent)
            QCOMPARE(toJsonText(payload["description"]), toJsonText(Json(description.toStdString())));
    }

    void deleteWithAndWithoutServerId_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::newRow("with server id") << true;
        QTest::newRow("never synced") << false;
    }
    void deleteWithAndWithoutServerId()
    {
        QFETCH(bool, synced);
        Fixture fx;
        const QString id = result(fx.items->create(fx.values("Repair")));
        finish(fx.items->update(id, fx.values("Repair 2")));
        if (synced) {
            // This and the next statement put the item in the state after a finished sync: it has
            // a server id, and neither queue entry is waiting any more.
            fx.exec(QStringLiteral("UPDATE products SET server_id = '88' WHERE id = ?"), {id});
            fx.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        }
        // Seeing the item listed first makes the empty list below a result of the delete, not of a
        // list that had not loaded yet.
        QTRY_COMPARE(fx.listed(), QStringList{"Repair 2"});

        finish(fx.items->remove(id));
        QTRY_VERIFY(fx.listed().isEmpty());
        const auto row = result(fx.items->getById(id));
        // The delete keeps the row and switches it off, so the item can still be found by its id
        // although the list no longer shows it. That holds with and without a server id.
        QVERIFY(row && !row->active && !row->synced);
        const auto queued = fx.queue();
        if (synced) {
            // The completed create and update stay in the queue, and the delete is the third
            // entry.
            QCOMPARE(queued.size(), size_t(3));
            QCOMPARE(queued.back().endpoint, QStringLiteral("/product/delete"));
            QCOMPARE(queued.back().method, QStringLiteral("GET"));
            QCOMPARE(queued.back().priority, qint64(2));
            QCOMPARE(toJsonText(queued.back().payload), toJsonText(Json({{"id", "88"}})));
        } else {
            // The waiting create and update are taken back: the server never hears of it.
            QVERIFY(queued.empty());
        }
    }

    // A delete while the create is being sent cannot take it back: the delete follows it.
    void deleteWhileTheCreateIsSentQueuesTheDelete()
    {
        Fixture fx;
        const QString id = result(fx.items->create(fx.values("Repair")));
        // Marks the create as already on its way, the one difference from the never synced case
        // above, where the waiting entries are removed.
        fx.exec(QStringLiteral("UPDATE sync_queue SET status = 'in_progress'"));
        finish(fx.items->remove(id));
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].status, QStringLiteral("in_progress"));
        QCOMPARE(queued[1].endpoint, QStringLiteral("/product/delete"));
        // No server id is known yet, so the delete carries the item's local id.
        QCOMPARE(toJsonText(queued[1].payload), toJsonText(Json({{"id", id.toStdString()}})));
    }

    void searchIsTheTextAsTyped()
    {
        Fixture fx;
        result(fx.items->create(fx.values("Hair cut")));
        result(fx.items->create(fx.values("Wash")));
        QTRY_COMPARE(fx.listed().size(), 2);
        // A single space is searched for as it is: "Hair cut" contains one and "Wash" does not. If
        // the text were trimmed first, the search would be empty and both would be listed.
        fx.scope.notifier(serviceItemSearchProvider)->set(QStringLiteral(" "));
        QTRY_COMPARE(fx.listed(), QStringList{"Hair cut"});
        // Capitals make no difference: "WASH" finds "Wash".
        fx.scope.notifier(serviceItemSearchProvider)->set(QStringLiteral("WASH"));
        QTRY_COMPARE(fx.listed(), QStringList{"Wash"});
    }
};

VELMORA_TEST_GUILESS_MAIN(ServiceItemRepositoryTest)
#include "tst_service_item_repository.moc"
