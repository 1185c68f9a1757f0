// The divergence scan against the fake tenant on 127.0.0.1 and a migrated database file: the paged
// fetch of a list (pages by number, the page cap, repeats, nested and unknown answer shapes, HTTP
// failures), the cap suspicion, duplicates, rows without a server id read against the real queue
// and archive, rejected rows, the summary's figures and the report provider.
#include "core/db/database_test_support.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/data/reconcile_sql.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/fake_tenant.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Requests are recorded under their full path, "/api/v1" included, while route() takes the path
// without that prefix, so the scripted answers below name "/brand/list" for this same list.
const QString kBrandList = QStringLiteral("/api/v1/brand/list");

// The id goes out as a JSON number, so brand(5) is {"id": 5, "name": "Brand 5"}. The scan must
// read it as the text "5" to compare it with the local server_id.
Json brand(int id)
{
    return Json{{"id", id}, {"name", QString(QStringLiteral("Brand ") + QString::number(id)).toStdString()}};
}

// Both ends are included: brands(1, 500) is one full page of 500 records, and a range whose start
// lies above its end gives an empty list.
Json brands(int from, int to)
{
    Json list = Json::array();
    for (int id = from; id <= to; ++id)
        list.push_back(brand(id));
    return list;
}

// Gives the first match as a pointer into the report's own vector, so the report must be held in a
// variable that outlives the pointer. The id is the server id for a row that has one and the local
// id for a row that has none. No match gives nullptr.
const Divergence *find(const DivergenceReport &report, DivergenceCategory category, const QString &id)
{
    for (const Divergence &d : report.divergences) {
        if (d.category == category && d.id == id)
            return &d;
    }
    return nullptr;
}

int countOf(const DivergenceReport &report, const QString &entity, DivergenceCategory category)
{
    int n = 0;
    // The && binds tighter than the ?:, so a divergence adds 1 only when entity and category both
    // match.
    for (const Divergence &d : report.divergences)
        n += d.entity == entity && d.category == category ? 1 : 0;
    return n;
}

} // namespace

// Each test fills two sides, the fake tenant through f.store() or route() and the database through
// f.exec(), then runs a scan and checks the report. The fixture is started and stopped around each
// test function and each data row, so no rows or recorded requests carry over from one to the
// next.
class DivergenceScannerTest : public QObject {
    Q_OBJECT

    PullFixture f;

    // A test that changes the page cap or the timeout must keep the pointer returned here and scan
    // with that same object, since scan() below reads the provider again for itself.
    std::shared_ptr<DivergenceScanner> scanner() { return f.scope().read(divergenceScannerProvider); }
    DivergenceReport scan() { return result(scanner()->scan()); }
    // The "offset" parameter carries a page number that starts at 1, not a count of rows: 1,200
    // brands are asked for as "1", "2", "3". The values come back in the order of the recorded
    // requests, so a test can check the order of the pages too.
    QStringList offsetsAsked(const QString &path)
    {
        QStringList out;
        for (const RecordedRequest &r : f.tenant().requestsTo(path))
            out << r.query.queryItemValue(QStringLiteral("offset"));
        return out;
    }
    // A row in a product table of one of the local shapes.
    void product(const QString &id, const std::optional<QString> &serverId, const QString &name = QStringLiteral("P"))
    {
        // An empty serverId is stored as NULL, which makes the row an unsynced one. The price is
        // always 1, so a server record with the same name and a selling_price of 1 compares as
        // equal.
        f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES (?, ?, ?, 1)"),
               {id, SqlValue(serverId), name});
    }

private Q_SLOTS:
    // When this check fails, Qt Test skips the test function, so no test runs against a
    // half-started fixture.
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void aListIsReadPageByPage_data()
    {
        // "store N" puts N brands into the tenant's own store and lets it do the paging; the other
        // words select a scripted answer in the test below.
        QTest::addColumn<QString>("server"); // how the brand list answers
        // 0 leaves the scanner's default cap in place.
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<QStringList>("offsets");
        QTest::addColumn<int>("serverRows");
        QTest::addColumn<QString>("reason"); // empty: not partial
        // The pages hold 500, 500 and 200 rows. The third is shorter than the limit, which ends
        // the list without a fourth request.
        QTest::newRow("1,200 brands") << "store 1200" << 0 << QStringList{"1", "2", "3"} << 1200 << "";
        // An empty first page is a complete answer: one request, no rows and no partial flag.
        QTest::newRow("an empty list") << "store 0" << 0 << QStringList{"1"} << 0 << "";
        // Page 1 holds the ids 1 to 500 and page 2 the ids 481 to 980, so 20 rows repeat and 480
        // are new: 980 in all. Page 2 is full, yet the repeats stop the paging there, and the list
        // still counts as complete.
        QTest::newRow("20 repeats end it") << "repeats" << 0 << QStringList{"1", "2"} << 980 << "";
        // All three pages allowed are full, so the scan cannot tell whether more rows follow. It
        // keeps the 3 × 500 = 1500 rows it has and marks the list as partial.
        QTest::newRow("always 500 new") << "store 2000" << 3 << QStringList{"1", "2", "3"} << 1500
                                        << "brands: hit max-pages cap (1500) — result may be truncated";
        // The list may sit one level down, as data.brands, and is then read like one at the top.
        QTest::newRow("nested under data") << "nested" << 0 << QStringList{"1"} << 3 << "";
        // No rows are read and the scan goes on. The reason names the keys that were tried and the
        // top-level keys that came instead, so that a changed answer shape can be told from an
        // empty list.
        QTest::newRow("an unknown shape") << "unknown" << 0 << QStringList{"1"} << 0
                                          << "brands: no list found under keys [brands, data] — response shape: items,meta";
        QTest::newRow("a 404") << "404" << 0 << QStringList{"1"} << 0 << "brands: HTTP 404";
        // The answer holds three elements: a record whose id is the text "null", brand 5 and a
        // plain string. Only brand 5 counts, and the two that are skipped do not make the list
        // partial.
        QTest::newRow("an id that is the text null") << "null id" << 0 << QStringList{"1"} << 1 << "";
        // A JSON array with no object around it is taken as the list itself.
        QTest::newRow("a bare list") << "bare" << 0 << QStringList{"1"} << 2 << "";
    }
    void aListIsReadPageByPage()
    {
        QFETCH(QString, server);
        QFETCH(int, maxPages);
        QFETCH(QStringList, offsets);
        QFETCH(int, serverRows);
        QFETCH(QString, reason);
        if (server.startsWith(QLatin1String("store "))) {
            // mid(6) skips "store " with its space, so "store 1200" gives 1200.
            const int n = server.mid(6).toInt();
            for (int i = 0; i < n; ++i)
                f.store(QStringLiteral("brands")).create(brand(i));
        } else {
            // The handler runs later, when a request arrives, and stays with the tenant after this
            // function returns. It therefore holds its own copy of the server word instead of a
            // reference to the local variable.
            f.tenant().route("GET", QStringLiteral("/brand/list"), [server](const RecordedRequest &r) {
                const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
                // Every page after the first gets the same 500 rows, so a scan that did not stop
                // at repeats would go on until the page cap.
                if (server == QLatin1String("repeats"))
                    return ScriptedResponse::json(200, Json{{"brands", page == 1 ? brands(1, 500) : brands(481, 980)}});
                if (server == QLatin1String("nested"))
                    return ScriptedResponse::json(200, Json{{"data", Json{{"brands", brands(1, 3)}}}});
                if (server == QLatin1String("unknown"))
                    return ScriptedResponse::json(200, Json{{"items", brands(1, 3)}, {"meta", 1}});
                if (server == QLatin1String("404"))
                    return ScriptedResponse::json(404, Json{{"message", "Not found"}});
                if (server == QLatin1String("bare"))
                    return ScriptedResponse::json(200, brands(1, 2));
                // The remaining case, "null id". A new server word needs its own branch above, or
                // it ends up here.
                return ScriptedResponse::json(200, Json{{"brands", Json::array({Json{{"id", "null"}, {"name", "ghost"}},
                                                                                brand(5), "not a record"})}});
            });
        }
        auto s = scanner();
        if (maxPages > 0)
            s->setMaxPages(maxPages);
        // Read from s and not through scan(), so that the cap set above applies to this very scan.
        const DivergenceReport report = result(s->scan());
        QCOMPARE(offsetsAsked(kBrandList), offsets);
        // The expected counts rest on a page size of 500, so each page asked for must carry that
        // limit.
        for (const RecordedRequest &r : f.tenant().requestsTo(kBrandList))
            QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
        // The other lists are empty and no local row was added, so the total is the number of
        // brands, and each of them must show up as server-only.
        QCOMPARE(report.summary.totalServerRows, serverRows);
        QCOMPARE(countOf(report, QStringLiteral("brands"), DivergenceCategory::onlyServer), serverRows);
        QCOMPARE(report.summary.partial, !reason.isEmpty());
        // An absent reason is read as empty text here, which lets one column cover the partial and
        // the complete rows.
        QCOMPARE(report.summary.partialReason.value_or(QString()), reason);
        QCOMPARE(report.summary.incompleteEntities, reason.isEmpty() ? QStringList() : QStringList{"brands"});
    }

    void theDefaultCapHoldsALargeTenant()
    {
        // With 500 rows a page, the default cap must allow more than 200 pages.
        QVERIFY(DivergenceScanner::kMaxRecordsPerPath > 100'000);
        // capReason takes a number of pages but its text gives a number of records, as with 3
        // pages and 1500 above. For the default cap that number must equal kMaxRecordsPerPath.
        QCOMPARE(DivergenceScanner::capReason(QStringLiteral("products"), DivergenceScanner::kMaxPages),
                 QString(QStringLiteral("products: hit max-pages cap (") + QString::number(DivergenceScanner::kMaxRecordsPerPath)
                         + QStringLiteral(") — result may be truncated")));
    }

    // With the tenant gone, each list fails. The summary has room for one reason and keeps the
    // first, that of the categories, while all 25 entities are named as incomplete.
    void anUnreachableServerFlagsEveryEntityAndTheFirstReasonWins()
    {
        f.tenant().goAway();
        const DivergenceReport report = scan();
        QVERIFY(report.summary.partial);
        // Only the start is compared, because the words after the colon come from the network
        // layer and can differ between platforms.
        QVERIFY2(report.summary.partialReason->startsWith(QStringLiteral("network error fetching categories: ")),
                 qPrintable(*report.summary.partialReason));
        QCOMPARE(report.summary.incompleteEntities.size(), 25);
    }

    // A server that gives no answer to one list answers none: the scan asks no further list, and
    // every list it did not read is incomplete.
    void aServerThatGivesNoAnswerIsAskedNoFurther()
    {
        f.tenant().holdReplies();
        auto s = scanner();
        // The scan has to wait out one full timeout before it gives up, so the limit is cut to 200
        // ms to keep the test short.
        s->setReceiveTimeout(std::chrono::milliseconds(200));
        const DivergenceReport report = result(s->scan());
        f.tenant().stopHolding();
        // The requests to all paths are counted here, so a second list or a retry of the first
        // would show.
        QCOMPARE(f.tenant().requests().size(), qsizetype(1));
        QVERIFY(report.summary.partial);
        QVERIFY2(report.summary.partialReason->startsWith(QStringLiteral("network error fetching categories: ")),
                 qPrintable(*report.summary.partialReason));
        QCOMPARE(report.summary.incompleteEntities.size(), 25);
    }

    // The sub-categories as their pull reads them, under "subCategories": a list the pull can read
    // is no partial list to the scan.
    void theSubCategoriesAreReadUnderThePullsKey()
    {
        // The record has a parent_id of 1 although the tenant holds no such category. It must be
        // reported all the same, since the scan compares rows and does not check the tree.
        f.tenant().route("GET", QStringLiteral("/sub/category/list"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"subCategories", Json::array({Json{{"id", 7}, {"name", "Tea"}, {"parent_id", 1}}})}});
        });
        const DivergenceReport report = scan();
        QVERIFY2(!report.summary.partial, qPrintable(report.summary.partialReason.value_or(QString())));
        // The row counts under "categories"; the sub-categories have no entity of their own in the
        // report.
        QCOMPARE(countOf(report, QStringLiteral("categories"), DivergenceCategory::onlyServer), 1);
    }

    // Both records go into one store of the tenant, and the parent_id makes Tea a sub-category.
    // The scan has to ask two lists and put the rows together, with neither record lost or counted
    // twice.
    void theSubCategoriesJoinTheCategories()
    {
        const Json food = f.store(QStringLiteral("categories")).create({{"name", "Food"}});
        f.store(QStringLiteral("categories")).create({{"name", "Tea"}, {"parent_id", food["id"]}});
        const DivergenceReport report = scan();
        QCOMPARE(countOf(report, QStringLiteral("categories"), DivergenceCategory::onlyServer), 2);
        QCOMPARE(report.summary.totalServerRows, 2);
        QCOMPARE(f.tenant().requestsTo(QStringLiteral("/api/v1/sub/category/list")).size(), 1);
    }

    void aListShorterThanTheLocalRowsIsSuspected_data()
    {
        QTest::addColumn<int>("localOnly");
        QTest::addColumn<bool>("suspected");
        // With 300 server rows, 60 more local rows are still taken as real differences and 61 are
        // not. The two data rows stand on either side of that boundary.
        QTest::newRow("361 against 300") << 61 << true;
        QTest::newRow("360 against 300") << 60 << false;
    }
    void aListShorterThanTheLocalRowsIsSuspected()
    {
        QFETCH(int, localOnly);
        QFETCH(bool, suspected);
        // These 300 pairs agree in id, name and price, so they are in sync and only the "gone"
        // rows are left as divergences.
        for (int i = 0; i < 300; ++i) {
            const Json record = f.store(QStringLiteral("products")).create({{"name", "P"}, {"selling_price", 1}});
            product(QStringLiteral("p-") + QString::number(i), plainText(record["id"]));
        }
        // The server ids start at 50,000 to stay clear of the ids the tenant gave to its own
        // products.
        for (int i = 0; i < localOnly; ++i)
            product(QStringLiteral("gone-") + QString::number(i), QString::number(50'000 + i));
        const DivergenceReport report = scan();
        QCOMPARE(report.summary.partial, suspected);
        if (suspected) {
            QCOMPARE(*report.summary.partialReason, QStringLiteral("possible pagination cap on \"products\" (local=361 vs server=300)"));
            QCOMPARE(report.summary.incompleteEntities, QStringList{"products"});
        }
        const Divergence *gone = find(report, DivergenceCategory::onlyLocal, QStringLiteral("50000"));
        QVERIFY(gone);
        // In a suspected scan the record may just lie on a page that was never received, so the
        // cause must not claim that the server deleted it. The fix-all plan deletes on
        // serverDeletedMissedLocally and refuses to on unknown.
        QCOMPARE(gone->cause, suspected ? DivergenceCause::unknown : DivergenceCause::serverDeletedMissedLocally);
        QCOMPARE(gone->suggestedFix, DivergenceFixAction::manual);
        QCOMPARE(gone->severity, DivergenceSeverity::manual);
        QCOMPARE(gone->localUuid, std::optional<QString>(QStringLiteral("gone-0")));
        // The suspicion changes the cause but hides nothing: each of the 60 or 61 rows is still
        // reported.
        QCOMPARE(countOf(report, QStringLiteral("products"), DivergenceCategory::onlyLocal), localOnly);
        QCOMPARE(report.summary.inSyncCount, 300);
    }

    // A database from before the unique server-id index can hold two rows for one record.
    void aSecondRowOnOneServerIdIsADuplicateAndTheFirstIsStillCompared()
    {
        // With the index in place the second insert below would be refused.
        f.exec(QStringLiteral("DROP INDEX IF EXISTS uq_purchase_orders_server_id"));
        const Json record = f.store(QStringLiteral("purchase_orders")).create({{"po_number", "PO-1"}, {"status", "approved"}});
        const QString id = plainText(record["id"]);
        const QString insert = QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, status, updated_at, supplier_id, "
                                              "date) VALUES (?, ?, ?, ?, ?, 's', 0)");
        // This row agrees with the server, while the newer one has the status "draft". The check
        // for a status difference further down therefore fails if the scan compares the wrong row.
        f.exec(insert, {QStringLiteral("older"), id, QStringLiteral("PO-1"), QStringLiteral("approved"), qint64(100)});
        f.exec(insert, {QStringLiteral("newer"), id, QStringLiteral("PO-1"), QStringLiteral("draft"), qint64(200)});
        const DivergenceReport report = scan();
        // Two rows on one id make one duplicate, the row that is not kept. The kept row is not
        // reported as a duplicate of the other.
        QCOMPARE(countOf(report, QStringLiteral("purchase_orders"), DivergenceCategory::duplicateLocal), 1);
        const Divergence *duplicate = find(report, DivergenceCategory::duplicateLocal, id);
        QCOMPARE(duplicate->localUuid, std::optional<QString>(QStringLiteral("older")));
        QCOMPARE(duplicate->cause, DivergenceCause::orphanClaimDuplicate);
        QCOMPARE(duplicate->suggestedFix, DivergenceFixAction::mergeDuplicates);
        QCOMPARE(duplicate->severity, DivergenceSeverity::safe);
        // The newest row is the one kept and compared.
        const Divergence *modified = find(report, DivergenceCategory::modifiedDiffers, id);
        QVERIFY(modified);
        QCOMPARE(modified->localUuid, std::optional<QString>(QStringLiteral("newer")));
        // po_number agrees and is left out. supplier_id and date exist only in the local row and
        // give no difference either.
        QCOMPARE(modified->fieldDiff.size(), size_t(1));
        QCOMPARE(modified->fieldDiff[0].first, QStringLiteral("status"));
        QCOMPARE(modified->fieldDiff[0].second.local, QStringLiteral("draft"));
        QCOMPARE(modified->fieldDiff[0].second.server, QStringLiteral("approved"));
        QVERIFY(modified->serverRow);
        QCOMPARE(modified->title, QStringLiteral("طلب شراء PO-1"));
    }

    void rowsWithoutServerIdReadTheQueueAndTheArchive()
    {
        // The clock stands at 2026-03-02 12:00 local; created_at is Unix seconds.
        const qint64 now = f.clock().now().toSecsSinceEpoch();
        // Four products, one for each place where a trace of the push can be: waiting in the
        // queue, in the queue with an error, in the archive only, and nowhere.
        product(QStringLiteral("queued"), std::nullopt);
        product(QStringLiteral("refused"), std::nullopt);
        product(QStringLiteral("archived"), std::nullopt);
        product(QStringLiteral("lost"), std::nullopt);
        f.exec(QStringLiteral("INSERT INTO employee_salaries (id, contact_id, base_salary) VALUES ('salary', 'c', 100)"));
        const QString queue = QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, "
                                             "error_message, created_at) VALUES (?, ?, 'create', '{}', '/x', 'POST', ?, ?)");
        // Queued 90 minutes before the fixture's clock, which must come out as a queueAgeMinutes
        // of 90. The error is NULL, so the push still counts as pending.
        f.exec(queue, {QStringLiteral("product"), QStringLiteral("queued"), SqlValue(), now - 90 * 60});
        f.exec(queue, {QStringLiteral("product"), QStringLiteral("refused"), QStringLiteral("Server error (422): bad"), now - 60});
        // The queue names the entity in the singular, "employee_salary", and the report by its
        // table, "employee_salaries". The scan has to map one to the other to find this entry.
        f.exec(queue, {QStringLiteral("employee_salary"), QStringLiteral("salary"), SqlValue(), now});
        f.exec(QStringLiteral("INSERT INTO sync_archive (entity_type, entity_id, operation, payload, endpoint, method, error_message, "
                              "retry_count, original_created_at, archived_at) VALUES ('product', 'archived', 'create', '{}', '/x', "
                              "'POST', '', 10, ?, ?)"),
               {now - 1440 * 60, now});
        const DivergenceReport report = scan();
        const auto unsynced = [&report](const char *id) { return find(report, DivergenceCategory::unsyncedLocal, QString::fromLatin1(id)); };
        QCOMPARE(unsynced("queued")->cause, DivergenceCause::pendingPush);
        QCOMPARE(unsynced("queued")->queueAgeMinutes, std::optional<qint64>(90));
        QCOMPARE(unsynced("queued")->lastError, std::nullopt);
        // The entry is still in the queue, but the 422 in its error text means that the server
        // refused the record, so waiting longer will not help.
        QCOMPARE(unsynced("refused")->cause, DivergenceCause::serverPermanentReject);
        QCOMPARE(unsynced("refused")->lastError, std::optional<QString>(QStringLiteral("Server error (422): bad")));
        // The row has no queue entry, only an archived one with 10 retries and an empty error,
        // which the scan reads as a reference that never resolved.
        QCOMPARE(unsynced("archived")->cause, DivergenceCause::fkNeverResolved);
        QCOMPARE(unsynced("archived")->suggestedFix, DivergenceFixAction::abandonQueueItem);
        // Without an entry in the queue or the archive, the push is taken to have gone out and its
        // answer to have brought no id. There is no entry to take an age from, so queueAgeMinutes
        // stays empty.
        QCOMPARE(unsynced("lost")->cause, DivergenceCause::pushResponseMissingServerId);
        QCOMPARE(unsynced("lost")->queueAgeMinutes, std::nullopt);
        QCOMPARE(unsynced("salary")->cause, DivergenceCause::pendingPush);
        QCOMPARE(unsynced("salary")->entity, QStringLiteral("employee_salaries"));
        // The local table keeps no "amount": the title rule gives its fixed text alone.
        QCOMPARE(unsynced("salary")->title, QStringLiteral("راتب — "));
    }

    // One row gives two divergences: rejected_at makes it a local-only row to roll back, and the
    // NULL server_id makes it an unsynced one. Neither replaces the other, so the entity's count
    // is 2.
    void aRejectedRowIsReportedBesideWhatElseItIs()
    {
        f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, status, supplier_id, date, rejected_at, "
                              "rejection_reason) VALUES ('po', NULL, 'PO-9', 'draft', 's', 0, 1000, 'refused')"));
        const DivergenceReport report = scan();
        const Divergence *rejected = find(report, DivergenceCategory::onlyLocal, QStringLiteral("po"));
        QVERIFY(rejected);
        QCOMPARE(rejected->cause, DivergenceCause::concurrentEdit);
        QCOMPARE(rejected->suggestedFix, DivergenceFixAction::rollbackRejected);
        // The title is the fixed text alone; the PO-9 of the row is not part of it.
        QCOMPARE(rejected->title, QStringLiteral("طلب شراء "));
        QVERIFY(find(report, DivergenceCategory::unsyncedLocal, QStringLiteral("po")));
        QCOMPARE(report.summary.countOf(QStringLiteral("purchase_orders")), 2);
    }

    void theSummaryCountsWhatTheReportHolds()
    {
        // The product is stored locally before the tenant has it. The pair matches because the
        // tenant gives its first product the id 1000.
        product(QStringLiteral("p-sync"), QStringLiteral("1000"), QStringLiteral("Tea"));
        f.store(QStringLiteral("products")).create({{"name", "Tea"}, {"selling_price", 1}});
        f.store(QStringLiteral("brands")).create({{"name", "Acme"}});
        product(QStringLiteral("p-gone"), QStringLiteral("777"));
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-new', 'Local')"));
        const DivergenceReport report = scan();
        const DivergenceSummary &s = report.summary;
        QVERIFY(!s.partial);
        QCOMPARE(s.partialReason, std::nullopt);
        QCOMPARE(s.inSyncCount, 1);
        QCOMPARE(s.divergenceCount, 3);
        QCOMPARE(s.totalServerRows, 2);
        // The sums meet on both sides: 3 local rows are 1 in sync, 1 unsynced and 1 unknown to the
        // server, and 2 server rows are 1 in sync and 1 server-only.
        QCOMPARE(s.totalLocalRows, 3);
        QCOMPARE(s.safeAutoFixable, 1); // the server-only brand
        QCOMPARE(s.countOf(DivergenceCategory::onlyServer), 1);
        QCOMPARE(s.countOf(DivergenceCategory::unsyncedLocal), 1);
        QCOMPARE(s.countOf(DivergenceCategory::onlyLocal), 1);
        QCOMPARE(s.countOf(DivergenceCategory::duplicateLocal), 0);
        // Entities without a divergence are left out, so only brands and products appear.
        QCOMPARE(int(s.byEntity.size()), 2);
        QCOMPARE(s.byEntity[0], (std::pair<QString, int>{QStringLiteral("brands"), 2}));
        QCOMPARE(s.byEntity[1], (std::pair<QString, int>{QStringLiteral("products"), 1}));
        QStringList order;
        for (const Divergence &d : report.divergences)
            order << divergenceName(d.severity) + QLatin1Char(' ') + d.entity;
        // The report is sorted by severity, with what needs a person first and what can be
        // repaired automatically last.
        QCOMPARE(order, (QStringList{"manual products", "needsConfirm brands", "safe brands"}));
    }

    void anEmptyTenantGivesAnEmptyReport()
    {
        const DivergenceReport report = scan();
        QVERIFY(report.divergences.empty());
        QCOMPARE(report.summary.divergenceCount, 0);
        QCOMPARE(report.summary.safeAutoFixable, 0);
        QVERIFY(report.summary.byEntity.empty());
        // Unlike byEntity, byCategory keeps an entry for each category even when its count is 0.
        QCOMPARE(int(report.summary.byCategory.size()), kDivergenceCategoryCount);
        for (const auto &[category, n] : report.summary.byCategory)
            QCOMPARE(n, 0);
        QVERIFY(!report.summary.partial);
        // Every one of the 25 lists, and the sub-categories, was asked once.
        int lists = 0;
        // Only list pages carry a limit of 500, so other requests to the tenant are not counted.
        for (const RecordedRequest &r : f.tenant().requests())
            lists += r.query.queryItemValue(QStringLiteral("limit")) == QLatin1String("500") ? 1 : 0;
        QCOMPARE(lists, 26);
    }

    void aTableWithoutUpdatedAtIsReadUnordered()
    {
        // The columns are read from the database and not assumed, so the select names only what
        // the table has. Brands has no updated_at, and the statement ends after the table name,
        // with its trailing space, where another table would get its ordering.
        const _DiscoveredSchema schema = result(DivergenceScanner::_discoverLocalSchema(
            f.db(), QStringLiteral("brands"), DivergenceClassifier::specFor(QStringLiteral("brands"))->comparedFields));
        QVERIFY(schema.exists);
        QCOMPARE(DivergenceScanner::_localRowsSql(QStringLiteral("brands"), schema),
                 QStringLiteral("SELECT \"id\", \"server_id\", \"name\", \"name_ar\", \"active\" FROM \"brands\" "));
        // A missing table is an answer and not a failure: the call succeeds with exists set to
        // false.
        const _DiscoveredSchema missing = result(DivergenceScanner::_discoverLocalSchema(f.db(), QStringLiteral("no_such_table"), {}));
        QVERIFY(!missing.exists);
    }

    void theProviderHoldsTheReportOrTheFailure()
    {
        // Before the first scan the provider holds no state at all, which differs from a state
        // without a report.
        QVERIFY(!f.scope().read(divergenceReportProvider));
        f.store(QStringLiteral("brands")).create({{"name", "Acme"}});
        finish(runDivergenceScan(f.scope()));
        DivergenceReportState state = f.scope().read(divergenceReportProvider);
        QVERIFY(state && state->hasReport() && !state->loading);
        QCOMPARE(state->report->summary.divergenceCount, 1);

        // Renaming the queue makes the scan's read of it fail. A failure in the local database
        // ends the whole scan, where a failed list only marks the report as partial. The earlier
        // report is dropped and the error takes its place.
        f.exec(QStringLiteral("ALTER TABLE sync_queue RENAME TO sync_queue_gone"));
        finish(runDivergenceScan(f.scope()));
        state = f.scope().read(divergenceReportProvider);
        QVERIFY(state && !state->hasReport() && !state->loading);
        QVERIFY2(state->error && state->error->contains(QStringLiteral("sync_queue")), qPrintable(state->error.value_or(QString())));
        f.exec(QStringLiteral("ALTER TABLE sync_queue_gone RENAME TO sync_queue"));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the output of moc has to be included below
// it, where the class is already known.
VELMORA_TEST_GUILESS_MAIN(DivergenceScannerTest)

#include "tst_divergence_scanner.moc"
