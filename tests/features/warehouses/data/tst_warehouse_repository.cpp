// Warehouse names in either language, the stock of a product per warehouse as the sale reads it, and
// the warehouse changes with the queue entries they leave.
#include "core/db/database_test_support.h"
#include "core/platform/uuid.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// Gives a test its own environment, database and repository. The members are built in the order
// they are declared, and that order matters: the migrated copy has to be in place before the scope
// opens the database, and the scope has to exist before anything is read from it. db and
// repository come from the same scope, so rows written by plain SQL or inserts are what the
// repository sees.
struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<WarehouseRepository> repository = scope.read(warehouseRepositoryProvider);

    // The body of the destructor runs before any member is destroyed, so the scope is disposed
    // while the environment and the database still exist.
    ~Fixture() { scope.disposeAll(); }

    // Writes the row straight into the table, past the repository, so a test can set up states
    // without queue entries. The name is made from the code: "Z" gives {"ar":"Z"}. Further columns
    // come in through rest.
    void addWarehouse(const QString &id, const QString &code, WarehousesCompanion rest = {})
    {
        test::result(db->into(db->warehouses()).insert(WarehousesCompanion::insert(id, "{\"ar\":\"" + code + "\"}", code, rest)));
    }
    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db->customStatement(sql, std::move(args))); }
    // The first column of the first row as text; "<null>" for NULL, "<none>" without a row.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = test::result(db->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // The queue entries as "operation endpoint payload", oldest first.
    QStringList queued()
    {
        QStringList out;
        // An entry of another type, method or priority adds an extra line to the list, so a
        // comparison with the expected entries fails even if the texts themselves match.
        for (const auto &r : test::result(
                 db->customSelect(QStringLiteral("SELECT operation, endpoint, payload, entity_type, method, priority "
                                                 "FROM sync_queue ORDER BY id"))
                     .get())) {
            // Every warehouse entry is a POST of the default priority.
            if (r.at(3).text() != u"warehouse" || r.at(4).text() != u"POST" || r.at(5).integer() != 1)
                out << QStringLiteral("unexpected entry shape");
            // A line reads, for example, "update /warehouses/7/set-default {}".
            out << r.at(0).text() + QLatin1Char(' ') + r.at(1).text() + QLatin1Char(' ') + r.at(2).text();
        }
        return out;
    }
    // Without a variant the row stands for the product itself. No check is made on the quantity,
    // so zero and negative stock can be set up as well.
    void addStock(const QString &warehouseId, const QString &productId, std::optional<QString> variantId, double qty)
    {
        test::result(db->into(db->warehouseStocks())
                         .insert(WarehouseStocksCompanion::insert(newUuidV4(), warehouseId, productId,
                                                                  {.variantId = variantId, .quantity = qty})));
    }
};

// Turns a result into text, so that a comparison shows the message that came, or "<accepted>"
// where a refusal was expected.
QString refusal(const test::Outcome<bool> &o)
{
    return o.failed() ? o.message : QStringLiteral("<accepted>");
}

// The same for a create, whose result is the new id; the id itself is of no interest here.
QString refusal(const test::Outcome<QString> &o)
{
    return o.failed() ? o.message : QStringLiteral("<accepted>");
}

// Awaits a create and drops its id, so that it can share one Outcome<bool> with the operations
// that return nothing. The task is taken by value and so lives as long as this coroutine, and an
// exception from it passes on to the caller.
QCoro::Task<void> dropValue(QCoro::Task<QString> task)
{
    co_await task;
}

// A refusal reaches the test with the name of its exception in front of the message.
QString warehouseRefusal(const QString &message)
{
    return QStringLiteral("WarehouseException: ") + message;
}

// Writes each row as warehouse/variant=quantity, with "-" for no variant and a mark for an
// inactive warehouse: "w-2/-=4 inactive". The order of the rows is kept, as the tests check it.
QStringList describe(const std::vector<WarehouseStockRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.warehouseId + QLatin1Char('/') + r.variantId.value_or(QStringLiteral("-")) + QLatin1Char('=')
                   + QString::number(r.quantity) + (r.isActive ? QString() : QStringLiteral(" inactive"));
    return out;
}

} // namespace

// Each test builds its own Fixture, changes warehouses through the repository and looks at two
// results: the rows in the tables and the queue entries written as text. The two belong together,
// so refusals and failed writes are checked on both sides, with the rows unchanged and the queue
// empty or no longer than before.
class WarehouseRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The name is looked for in this order: the member of the asked language, then the first
    // member that has a value, and last the stored text as it is. Text that is not a JSON object
    // counts as a plain name in every language.
    void localizedName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain name, Arabic") << "Main store" << "ar" << "Main store";
        QTest::newRow("plain name, English") << "Main store" << "en" << "Main store";
        QTest::newRow("object, asked language") << R"({"ar":"الرئيسي","en":"Main"})" << "en" << "Main";
        QTest::newRow("empty English falls to Arabic") << R"({"ar":"الرئيسي","en":""})" << "en" << "الرئيسي";
        // "en" is written before "ar" here, so the first member means the first one in the text,
        // not the first by alphabet.
        QTest::newRow("missing language falls to first") << R"({"en":"Main","ar":"الرئيسي"})" << "fr" << "Main";
        QTest::newRow("null member skipped") << R"({"en":null,"ar":"الرئيسي"})" << "en" << "الرئيسي";
        QTest::newRow("number member as text") << R"({"en":7})" << "en" << "7";
        // Only an empty value is passed over; a single blank is a value and is shown.
        QTest::newRow("blank value counts") << R"({"en":" ","ar":"x"})" << "en" << " ";
        QTest::newRow("all empty keeps stored") << R"({"ar":"","en":""})" << "en" << R"({"ar":"","en":""})";
        // Text that starts like an object but cannot be parsed is shown unchanged instead of
        // failing.
        QTest::newRow("broken JSON keeps stored") << R"({"ar": oops})" << "ar" << R"({"ar": oops})";
        // Blanks in front do not hide the object: the brace after them still decides.
        QTest::newRow("blanks before the brace") << "  {\"ar\":\"أ\"}" << "ar" << "أ";
        QTest::newRow("JSON array is a plain name") << R"(["a"])" << "ar" << R"(["a"])";
    }
    void localizedName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(localizedWarehouseName(stored, language), expected);
    }

    void listShowsLiveWarehousesDefaultFirst()
    {
        Fixture fx;
        // B goes in before A, so the expected order cannot come from the order of insertion. Name
        // and code sort alike here, so the test does not tell which of them decides.
        fx.addWarehouse("w-b", "B");
        fx.addWarehouse("w-a", "A");
        // Its code would put it last; only the default flag brings it to the front.
        fx.addWarehouse("w-def", "Z", {.isDefault = true});
        fx.addWarehouse("w-off", "C", {.isActive = false});
        fx.addWarehouse("w-gone", "D", {.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())});

        std::vector<Warehouse> active;
        std::vector<Warehouse> all;
        int deliveries = 0;
        auto a = fx.repository->watchWarehouses([&](std::vector<Warehouse> rows) { active = std::move(rows); ++deliveries; });
        // The last argument, false, lets inactive warehouses in as well. Deleted ones stay out of
        // both lists.
        auto b = fx.repository->watchWarehouses([&](std::vector<Warehouse> rows) { all = std::move(rows); }, {}, false);
        // The rows are delivered through the event loop, so the test has to wait for both watches
        // before it compares.
        QVERIFY(QTest::qWaitFor([&] { return deliveries > 0 && !all.empty(); }));
        const auto ids = [](const std::vector<Warehouse> &rows) {
            QStringList out;
            for (const auto &w : rows)
                out << w.id;
            return out;
        };
        QCOMPARE(ids(active), QStringList({"w-def", "w-a", "w-b"}));
        QCOMPARE(ids(all), QStringList({"w-def", "w-a", "w-b", "w-off"}));

        // A later change of the table is delivered again.
        auto update = fx.db->update(fx.db->warehouses());
        update.where(fx.db->warehouses().id.equals(QStringLiteral("w-off")));
        test::result(update.write(WarehousesCompanion{.isActive = true}));
        // The list of active warehouses grows from 3 to 4 once w-off is switched on, without a new
        // call to watchWarehouses.
        QVERIFY(QTest::qWaitFor([&] { return active.size() == 4; }));

        // getById also finds a deleted warehouse.
        QCOMPARE(test::result(fx.repository->getById("w-gone"))->code, QStringLiteral("D"));
        QVERIFY(!test::result(fx.repository->getById("nope")));
    }

    void productStockDefaultWarehouseFirstAndFollowsChanges()
    {
        Fixture fx;
        fx.addWarehouse("w-1", "A", {.sortOrder = qint64(1)});
        fx.addWarehouse("w-2", "B", {.isActive = false, .sortOrder = qint64(2)});
        // The highest sort order of all, so that only the default flag can put this warehouse
        // first.
        fx.addWarehouse("w-def", "Z", {.isDefault = true, .sortOrder = qint64(9)});
        fx.addWarehouse("w-gone", "D", {.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())});
        fx.addStock("w-2", "p-1", std::nullopt, 4);
        // Stock of a variant belongs to the same product and has to appear as a row of its own.
        fx.addStock("w-1", "p-1", QStringLiteral("v-1"), -1);
        fx.addStock("w-def", "p-1", std::nullopt, 0);
        fx.addStock("w-gone", "p-1", std::nullopt, 8);
        fx.addStock("w-1", "p-other", std::nullopt, 5);

        std::vector<WarehouseStockRow> rows;
        int deliveries = 0;
        auto watch = fx.repository->watchProductStockByWarehouse("p-1", [&](std::vector<WarehouseStockRow> next) {
            rows = std::move(next);
            ++deliveries;
        });
        QVERIFY(QTest::qWaitFor([&] { return deliveries > 0; }));
        // Zero, negative and inactive rows all come; the deleted warehouse and other products do not.
        QCOMPARE(describe(rows), QStringList({"w-def/-=0", "w-1/v-1=-1", "w-2/-=4 inactive"}));
        QCOMPARE(rows.front().rawName, QStringLiteral("{\"ar\":\"Z\"}"));
        QVERIFY(rows.front().isDefault);

        // A change of either table is delivered again.
        fx.addStock("w-1", "p-1", std::nullopt, 2);
        // w-1 now has two rows for p-1, one for the variant and one for the product itself: they
        // are not added up, so 3 rows become 4.
        QVERIFY(QTest::qWaitFor([&] { return rows.size() == 4; }));
        auto update = fx.db->update(fx.db->warehouses());
        update.where(fx.db->warehouses().id.equals(QStringLiteral("w-2")));
        test::result(update.write(WarehousesCompanion{.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())}));
        // Only the warehouse was marked as deleted; its stock row is still in the table. The list
        // must drop it all the same, from 4 rows to 3.
        QVERIFY(QTest::qWaitFor([&] { return rows.size() == 3; }));
    }

    void createStoresBothNamesAndQueuesItsCreate()
    {
        Fixture fx;
        // The blanks around name and code are there to be trimmed. No English name, an empty
        // address and no phone are given.
        const QString id = test::result(fx.repository->createWarehouse(QStringLiteral("  مستودع "), QStringLiteral(" W1 "),
                                                                       std::nullopt, QString(), std::nullopt));
        const auto row = test::result(fx.repository->getById(id));
        QVERIFY(row);
        // No English name: the Arabic one stands under both keys, written compact and unescaped.
        QCOMPARE(row->name, QStringLiteral("{\"ar\":\"مستودع\",\"en\":\"مستودع\"}"));
        QCOMPARE(row->code, QStringLiteral("W1"));
        QVERIFY(row->isActive);
        QVERIFY(!row->isDefault);
        QVERIFY(!row->synced);
        QVERIFY(row->idempotencyKey);
        // The payload is compared as text, so the order of its fields is fixed as well. The local
        // id travels as uuid, and the empty address and the missing phone are left out altogether.
        QCOMPARE(fx.queued(), QStringList{QStringLiteral("create /warehouses/store {\"uuid\":\"") + id
                                          + QStringLiteral("\",\"name\":{\"ar\":\"مستودع\",\"en\":\"مستودع\"},\"code\":\"W1\",")
                                          + QStringLiteral("\"is_active\":true,\"is_default\":false,\"sort_order\":0,")
                                          + QStringLiteral("\"idempotency_key\":\"") + *row->idempotencyKey
                                          + QStringLiteral("\"}")});
        // The row, the payload and the queue entry carry the same key, so a create that is sent
        // again can be recognised as the same one.
        QCOMPARE(fx.value(QStringLiteral("SELECT idempotency_key FROM sync_queue")), *row->idempotencyKey);

        // With an English name, an address and a phone.
        const QString second = test::result(fx.repository->createWarehouse(
            QStringLiteral("فرع"), QStringLiteral("W2"), QStringLiteral(" Branch "), QStringLiteral("Main St"),
            QStringLiteral("0100")));
        QCOMPARE(test::result(fx.repository->getById(second))->name, QStringLiteral("{\"ar\":\"فرع\",\"en\":\"Branch\"}"));
        // Two creates are in the queue by now, so the entry is picked by the id of its warehouse.
        const auto payload = parseJson(fx.value(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_id = ?"), {second}));
        QCOMPARE(QString::fromStdString((*payload)["address"].get<std::string>()), QStringLiteral("Main St"));
        QCOMPARE(QString::fromStdString((*payload)["phone"].get<std::string>()), QStringLiteral("0100"));
    }

    void createRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << "  " << "W9" << "اسم المستودع مطلوب";
        // With both fields blank the name is the one reported, which fixes the order of the two
        // checks.
        QTest::newRow("blank name before blank code") << "" << " " << "اسم المستودع مطلوب";
        QTest::newRow("blank code") << "x" << "  " << "رمز المستودع مطلوب";
        // The code is trimmed before it is compared, so " OLD " meets "OLD". A deleted warehouse
        // still holds its code, as does an inactive one in the next row.
        QTest::newRow("code of a deleted warehouse") << "x" << " OLD " << "رمز المستودع مستخدم مسبقاً";
        QTest::newRow("code of an inactive warehouse") << "x" << "OFF" << "رمز المستودع مستخدم مسبقاً";
    }
    void createRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Fixture fx;
        fx.addWarehouse("w-old", "OLD", {.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())});
        fx.addWarehouse("w-off", "OFF", {.isActive = false});
        QCOMPARE(refusal(test::outcome(fx.repository->createWarehouse(name, code))), warehouseRefusal(message));
        // The two rows are the ones set up above: the refused create added none and queued
        // nothing.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouses")), QStringLiteral("2"));
        QVERIFY(fx.queued().isEmpty());
    }

    void updateChangesOnlyWhatIsGiven()
    {
        Fixture fx;
        // The server id makes the payloads below name the warehouse by the number 42 instead of
        // its local id.
        fx.addWarehouse("w-1", "A", {.serverId = std::optional<QString>("42"), .address = std::optional<QString>("Old"),
                                     .synced = true});
        // addWarehouse writes the Arabic key only; an English name has to be stored here to show
        // that it survives the update.
        fx.exec(QStringLiteral("UPDATE warehouses SET name = '{\"ar\":\"قديم\",\"en\":\"Old\"}' WHERE id = 'w-1'"));
        fx.addWarehouse("w-gone", "GONE", {.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())});

        // An empty English name keeps the stored one; the address may be emptied.
        test::finish(fx.repository->updateWarehouse(QStringLiteral("w-1"), QStringLiteral(" جديد "), QStringLiteral("  "),
                                                    QStringLiteral(" B "), QString()));
        auto row = *test::result(fx.repository->getById(QStringLiteral("w-1")));
        // The Arabic half is replaced and trimmed, while the blank English name leaves "Old" in
        // place.
        QCOMPARE(row.name, QStringLiteral("{\"ar\":\"جديد\",\"en\":\"Old\"}"));
        QCOMPARE(row.code, QStringLiteral("B"));
        // An empty string clears the address, whereas an argument that is not given leaves its
        // field alone and out of the payload, as with the phone here.
        QCOMPARE(row.address, std::optional<QString>(QString()));
        QVERIFY(!row.synced);
        // Each names the version it was made on, and what it changed with the value it replaced
        // (none for the name, sent in a form of its own), for a merge with a newer copy.
        QCOMPARE(fx.queued(), QStringList{QStringLiteral(
                                  "update /warehouses/update {\"id\":42,\"name\":{\"ar\":\"جديد\",\"en\":\"Old\"},\"code\":\"B\",\"address\":\"\","
                                  "\"version\":1,\"_edited\":{\"name\":null,\"code\":\"A\",\"address\":\"Old\"}}")});

        // An English name alone changes nothing of the name; deactivating is queued as its own entry.
        test::finish(fx.repository->updateWarehouse(QStringLiteral("w-1"), std::nullopt, QStringLiteral("English"),
                                                    std::nullopt, std::nullopt, std::nullopt, false));
        row = *test::result(fx.repository->getById(QStringLiteral("w-1")));
        // The English name is taken up only together with an Arabic one, so "English" is not
        // stored here.
        QCOMPARE(row.name, QStringLiteral("{\"ar\":\"جديد\",\"en\":\"Old\"}"));
        QVERIFY(!row.isActive);
        // Only the field that changed is sent. The new value goes out as false, while the replaced
        // one stands in _edited as 1, the way the table stores it.
        QCOMPARE(fx.queued().last(),
                 QStringLiteral("update /warehouses/update {\"id\":42,\"is_active\":false,\"version\":1,\"_edited\":{\"is_active\":1}}"));

        // Another warehouse's code, a deleted one's included, is refused and nothing is written.
        QCOMPARE(refusal(test::outcome(fx.repository->updateWarehouse(QStringLiteral("w-1"), std::nullopt, std::nullopt,
                                                                      QStringLiteral("GONE")))),
                 warehouseRefusal(QStringLiteral("رمز المستودع مستخدم مسبقاً")));
        // The warehouse has to exist before anything else about the update matters.
        QCOMPARE(refusal(test::outcome(fx.repository->updateWarehouse(QStringLiteral("nope"), QStringLiteral("x")))),
                 warehouseRefusal(QStringLiteral("المستودع غير موجود")));
        // Still the two entries of the accepted updates; the two refusals added none.
        QCOMPARE(fx.queued().size(), 2);
        QCOMPARE(fx.value(QStringLiteral("SELECT code FROM warehouses WHERE id = 'w-1'")), QStringLiteral("B"));
    }

    void updateOfAnUnpushedWarehouseNamesItsLocalId()
    {
        Fixture fx;
        // The create stays in the queue and is not pushed, so the warehouse has no server id yet.
        const QString id = test::result(fx.repository->createWarehouse(QStringLiteral("أ"), QStringLiteral("A")));
        test::finish(fx.repository->updateWarehouse(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    QStringLiteral("0100")));
        // A separate entry, not folded into the queued create.
        const QStringList entries = fx.queued();
        QCOMPARE(entries.size(), 2);
        // The id is the local one, in quotes, where a pushed warehouse would have a number. The
        // null in _edited says that there was no phone before.
        QCOMPARE(entries.last(),
                 QStringLiteral("update /warehouses/update {\"id\":\"") + id
                     + QStringLiteral("\",\"phone\":\"0100\",\"version\":1,\"_edited\":{\"phone\":null}}"));
    }

    void setDefaultMovesTheFlagAndQueuesOneCall()
    {
        Fixture fx;
        // Set up as synced so that the test can see whether losing the flag marks the row as
        // changed.
        fx.addWarehouse("w-old", "A", {.serverId = std::optional<QString>("7"), .isDefault = true, .synced = true});
        const QString id = test::result(fx.repository->createWarehouse(QStringLiteral("ب"), QStringLiteral("B")));
        fx.addWarehouse("w-off", "C", {.isActive = false});
        // Takes away the entry of the create above, so that only the calls to setDefault are
        // counted from here on.
        fx.exec(QStringLiteral("DELETE FROM sync_queue"));

        test::finish(fx.repository->setDefault(id));
        // group_concat would list every default, so a match with the single id also proves that
        // the old one lost its flag.
        QCOMPARE(fx.value(QStringLiteral("SELECT group_concat(id) FROM warehouses WHERE is_default = 1")), id);
        // The previous default's loss of the flag is the server's part of the call.
        QCOMPARE(fx.value(QStringLiteral("SELECT synced FROM warehouses WHERE id = 'w-old'")), QStringLiteral("1"));
        QCOMPARE(fx.value(QStringLiteral("SELECT synced FROM warehouses WHERE id = ?"), {id}), QStringLiteral("0"));
        // The warehouse has no server id, so the path holds a marker with the local id between
        // percent signs, which leaves room for the server's id at the time of the push.
        QCOMPARE(fx.queued(), QStringList{QStringLiteral("update /warehouses/%LOCAL_") + id
                                          + QStringLiteral("%/set-default {}")});

        // A warehouse the server has is named by its id; being the default already is no refusal.
        test::finish(fx.repository->setDefault(QStringLiteral("w-old")));
        // The second call changes nothing in the flags but is accepted and queued like the first.
        test::finish(fx.repository->setDefault(QStringLiteral("w-old")));
        QCOMPARE(fx.queued().last(), QStringLiteral("update /warehouses/7/set-default {}"));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE is_default = 1")), QStringLiteral("1"));

        QCOMPARE(refusal(test::outcome(fx.repository->setDefault(QStringLiteral("w-off")))),
                 warehouseRefusal(QStringLiteral("لا يمكن تعيين مستودع معطّل كافتراضي")));
        QCOMPARE(refusal(test::outcome(fx.repository->setDefault(QStringLiteral("nope")))),
                 warehouseRefusal(QStringLiteral("المستودع غير موجود")));
        // One entry for the new warehouse and two for w-old; the inactive and the unknown
        // warehouse added none.
        QCOMPARE(fx.queued().size(), 3);
    }

    // The id becomes part of the request path, so a slash or dots in it could lead the call to
    // another address. Such ids must be refused before anything is written, whether they come from
    // the server or from the local row.
    void pathIdsStayOneSegment_data()
    {
        QTest::addColumn<QString>("localId");
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("endpoint"); // empty: refused
        QTest::newRow("digits") << "w-1" << "12" << "/warehouses/12/set-default";
        QTest::newRow("server id with a slash") << "w-1" << "7/../../users" << "";
        QTest::newRow("server id of dots") << "w-1" << ".." << "";
        // With no server id the local one would go into the path, so it is held to the form of a
        // UUID.
        QTest::newRow("local id that is no UUID") << "a/b" << "" << "";
    }
    void pathIdsStayOneSegment()
    {
        QFETCH(QString, localId);
        QFETCH(QString, serverId);
        QFETCH(QString, endpoint);
        Fixture fx;
        // An empty text in the data row stands for a warehouse without a server id and is stored
        // as NULL.
        fx.addWarehouse(localId, "A", {.serverId = serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId),
                                       .synced = true});
        const auto o = test::outcome(fx.repository->setDefault(localId));
        if (endpoint.isEmpty()) {
            QCOMPARE(refusal(o), warehouseRefusal(QStringLiteral("معرّف السجل غير صالح للمزامنة")));
            // In SQL the two bars join texts, so "01" reads as not the default and still synced:
            // the refusal left both columns as they were.
            QCOMPARE(fx.value(QStringLiteral("SELECT is_default || synced FROM warehouses")), QStringLiteral("01"));
            QVERIFY(fx.queued().isEmpty());
        } else {
            QVERIFY2(!o.failed(), qPrintable(o.message));
            QCOMPARE(fx.queued(), QStringList{QStringLiteral("update ") + endpoint + QStringLiteral(" {}")});
        }
    }

    void deleteChecksInOrder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "nope" << "المستودع غير موجود";
        // w-def holds 3 pieces as well, so the message shows that the default flag is checked
        // before the stock.
        QTest::newRow("the default, even with stock") << "w-def" << "لا يمكن حذف المستودع الافتراضي";
        // One row of w-neg is 0 and one is -1. A quantity below zero blocks the delete just as
        // goods on the shelf would.
        QTest::newRow("a negative quantity") << "w-neg" << "لا يمكن حذف مستودع فيه كميات — حوّلها لمستودع آخر أولاً";
        QTest::newRow("source of a draft transfer") << "w-src" << "لا يمكن حذف مستودع عليه تحويلات غير مكتملة";
        QTest::newRow("target of a transfer in transit") << "w-dst" << "لا يمكن حذف مستودع عليه تحويلات غير مكتملة";
    }
    void deleteChecksInOrder()
    {
        QFETCH(QString, id);
        QFETCH(QString, message);
        Fixture fx;
        fx.addWarehouse("w-def", "D", {.isDefault = true});
        fx.addStock("w-def", "p-1", std::nullopt, 3);
        fx.addWarehouse("w-neg", "N");
        fx.addStock("w-neg", "p-1", std::nullopt, 0);
        fx.addStock("w-neg", "p-1", QStringLiteral("v-1"), -1);
        fx.addWarehouse("w-src", "S");
        fx.addWarehouse("w-dst", "T");
        // One open transfer leaves w-src and the other goes to w-dst, so both directions are
        // covered, as are the two unfinished states draft and in_transit.
        fx.exec(QStringLiteral("INSERT INTO stock_transfers (id, transfer_number, from_warehouse_id, to_warehouse_id, status, "
                               "transfer_date) VALUES ('t-1', 'T1', 'w-src', 'w-x', 'draft', 0), "
                               "('t-2', 'T2', 'w-y', 'w-dst', 'in_transit', 0)"));
        QCOMPARE(refusal(test::outcome(fx.repository->deleteWarehouse(id))), warehouseRefusal(message));
        // All four warehouses are still there, whichever of them the row tried to delete.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE deleted_at IS NULL")), QStringLiteral("4"));
        QVERIFY(fx.queued().isEmpty());
    }

    void deleteOfAnUnpushedWarehouseLeavesNothing()
    {
        Fixture fx;
        const QString id = test::result(fx.repository->createWarehouse(QStringLiteral("أ"), QStringLiteral("A")));
        // Adds a second entry to the queue next to the create, so the delete has more than one to
        // clear away.
        test::finish(fx.repository->updateWarehouse(id, QStringLiteral("ب")));
        // A row with quantity 0 does not stand in the way of the delete, but it has to go together
        // with its warehouse.
        fx.addStock(id, "p-1", std::nullopt, 0);
        // A transfer that has been received is finished and does not block the delete, unlike a
        // draft or one in transit.
        fx.exec(QStringLiteral("INSERT INTO stock_transfers (id, transfer_number, from_warehouse_id, to_warehouse_id, status, "
                               "transfer_date) VALUES ('t-done', 'T1', ?, 'w-x', 'received', 0)"),
                {id});
        test::finish(fx.repository->deleteWarehouse(id));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouses")), QStringLiteral("0"));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouse_stocks")), QStringLiteral("0"));
        // The server has never heard of this warehouse, so the create and the update are both
        // removed and no delete is queued.
        QVERIFY(fx.queued().isEmpty());
    }

    // The push has claimed the create: the server will have the warehouse, so dropping the row and
    // the entry would let the next pull bring it back undeleted.
    void deleteWhileItsCreateIsBeingSentHidesItAndQueuesItsDelete()
    {
        Fixture fx;
        const QString id = test::result(fx.repository->createWarehouse(QStringLiteral("أ"), QStringLiteral("A")));
        // Puts the create into the state of an entry that a push is just sending.
        fx.exec(QStringLiteral("UPDATE sync_queue SET status = 'in_progress'"));
        test::finish(fx.repository->deleteWarehouse(id));
        const auto row = test::result(fx.repository->getById(id));
        // The row is hidden by deleted_at and not removed, unlike that of a warehouse whose create
        // was still waiting.
        QVERIFY(row && row->deletedAt);
        QVERIFY(!row->synced);
        QCOMPARE(fx.value(QStringLiteral("SELECT status FROM sync_queue WHERE operation = 'create'")), QStringLiteral("in_progress"));
        // The server's id is not known yet, so the delete carries the local one. It comes after
        // the create, which keeps its place and its state.
        QCOMPARE(fx.queued().last(), QStringLiteral("delete /warehouses/delete {\"id\":\"") + id + QStringLiteral("\"}"));
    }

    void deleteOfAPushedWarehouseHidesItAndQueuesItsId()
    {
        Fixture fx;
        fx.addWarehouse("w-1", "A", {.serverId = std::optional<QString>("42"), .synced = true});
        fx.addStock("w-1", "p-1", std::nullopt, 0);
        test::finish(fx.repository->deleteWarehouse(QStringLiteral("w-1")));
        const auto row = test::result(fx.repository->getById(QStringLiteral("w-1")));
        QVERIFY(row && row->deletedAt);
        QVERIFY(!row->synced);
        // The stock row stays, as the warehouse is only hidden; it is removed along with a
        // warehouse that was never pushed.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouse_stocks")), QStringLiteral("1"));
        QCOMPARE(fx.queued(), QStringList{QStringLiteral("delete /warehouses/delete {\"id\":42}")});
    }

    // The numbers are the cases of the switch in the test; the soft delete is taken by its default
    // branch.
    void aFailedQueueWriteLeavesNoRow_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("create") << 0;
        QTest::newRow("update") << 1;
        QTest::newRow("set default") << 2;
        QTest::newRow("soft delete") << 3;
    }
    void aFailedQueueWriteLeavesNoRow()
    {
        QFETCH(int, operation);
        Fixture fx;
        fx.addWarehouse("w-1", "A", {.serverId = std::optional<QString>("42"), .synced = true});
        // Puts the columns an operation could change into one text, here {"ar":"A"}A01-. The
        // coalesce is needed because a NULL deleted_at would otherwise turn the whole text into
        // NULL.
        const QString before = fx.value(QStringLiteral("SELECT name || code || is_default || synced || "
                                                       "coalesce(deleted_at, '-') FROM warehouses"));
        // The queue write fails as a process killed between the two writes would leave it.
        fx.exec(QStringLiteral("CREATE TRIGGER fail_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk gone'); END"));
        // The trigger aborts only the insert into the queue. A row written just before it
        // disappears only if both writes share one transaction, and that is what each operation
        // has to prove.
        test::Outcome<bool> o;
        switch (operation) {
        case 0:
            // The create returns an id, so it goes through dropValue to fit the same outcome as
            // the other cases.
            o = test::outcome(dropValue(fx.repository->createWarehouse(QStringLiteral("ب"), QStringLiteral("B"))));
            break;
        case 1:
            o = test::outcome(fx.repository->updateWarehouse(QStringLiteral("w-1"), QStringLiteral("ج")));
            break;
        case 2:
            o = test::outcome(fx.repository->setDefault(QStringLiteral("w-1")));
            break;
        default:
            o = test::outcome(fx.repository->deleteWarehouse(QStringLiteral("w-1")));
            break;
        }
        QVERIFY(o.failed());
        // A create that kept its row would make this 2; for the other operations the comparison of
        // the columns below is the one that tells.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouses")), QStringLiteral("1"));
        QCOMPARE(fx.value(QStringLiteral("SELECT name || code || is_default || synced || coalesce(deleted_at, '-') "
                                         "FROM warehouses")),
                 before);
    }
};

VELMORA_TEST_GUILESS_MAIN(WarehouseRepositoryTest)
#include "tst_warehouse_repository.moc"
