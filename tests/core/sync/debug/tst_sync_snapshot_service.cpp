// Sync snapshots against the real database and the fake tenant on 127.0.0.1: the canonical forms
// that make the two sides' values hash alike, the three lists of the diff, the files' names and key
// order, device identifiers that try to leave the folder, secrets kept out of the files, tables
// that cannot be read, and a server fetch that fails or must be stopped.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/platform/clock.h"
#include "core/sync/debug/sync_snapshot_service.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Runs the snapshot service end to end and holds what it hashes, requests and writes against fixed
// expectations. Each test starts from a migrated database copy, a running fake tenant and a
// provider scope set up by init, which also signs in and fixes the clock; cleanup takes them down
// in reverse. The tests of hashes and canonical forms call the service's static functions with
// data rows. The others seed local rows through _db and server records through the tenant's stores
// or a scripted route, call generate, and read the written JSON files back. The limit here bounds
// the wait for the sign-in state.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace velmora::test;


namespace {

// Used by init to sign in, so the pull requests carry it as their bearer token;
// noSnapshotHoldsTheToken then searches the written files for the same text.
const QString kToken = QStringLiteral("tok-SECRET-4711");
// Recorded requests are looked up under this full path, while the scripted routes are registered
// without its /api/v1 part.
const QString kUnifiedPull = QStringLiteral("/api/v1/sync/unified-pull");
// 2026-03-05 14:07:09 UTC: every field of the stamp is padded.
const QDateTime kRunTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);

// A file that cannot be opened and text that does not parse both give a null value, so tests that
// care about the file itself check that it exists.
Json readJsonFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseJson(f.readAll()).value_or(Json());
}

// The keys come in the order in which the object holds them, so comparing the result with a fixed
// list checks the order of the keys as well as their presence.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Turns a JSON list into strings so that QCOMPARE can hold it against a QStringList, order and
// length included.
QStringList texts(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out << jsonString(item);
    return out;
}

// The order of the specs is kept, not sorted: the files' entity maps and the timestamps of the
// first pull request are expected to list their keys in just this order.
QStringList specEntities()
{
    QStringList out;
    for (const auto &spec : SyncSnapshotService::entitySpecs())
        out << spec.entity;
    return out;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each data row. The
// exact counts of files and requests below rely on that fresh start.
class SyncSnapshotServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    // Reads the provider from the current scope, so it can be used only between init and cleanup.
    std::shared_ptr<SyncSnapshotService> service() { return _scope->read(syncSnapshotServiceProvider); }
    // Waits for the run to end, so the files can be read as soon as this returns. With server set
    // to false the service is expected to send no pull request and to write the local file alone.
    SyncSnapshotResult generate(const QString &device = QStringLiteral("dev-1"), bool server = true)
    {
        return result(service()->generate(device, server, QStringLiteral("shop.velmora.test")));
    }

    // The local id is made to differ from the server's, for example "9999-local" for server id
    // "9999", so a row can be matched with its server record only through server_id.
    void addLocalCategory(const QString &serverId, const QString &name)
    {
        auto &categories = _db->categories();
        const auto row = CategoriesCompanion::insert(serverId + QStringLiteral("-local"), name,
                                                     {.serverId = serverId, .active = true, .synced = true});
        auto insert = _db->into(categories).insert(row);
        result(std::move(insert));
    }

    // Changes the schema under the service's feet: the statement has finished when this returns,
    // so the next run meets the altered table.
    void execute(const QString &sql)
    {
        auto statement = _db->customStatement(sql);
        finish(std::move(statement));
    }

private Q_SLOTS:
    // The order matters: the environment must stand before the database is copied into it, and the
    // tenant must be started before its settings go into the scope's overrides. The database is
    // read last, from the finished scope.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // The manual clock makes the stamps in file names and contents predictable. It stands
        // still until a test advances it, so two runs without an advance would get the same stamp.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>(kRunTime))),
        });
        // The stored sign-in state is loaded asynchronously; waiting for that to end keeps the
        // load from overlapping with the setAuth that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), kToken));
        _db = _scope->read(appDatabaseProvider);
    }

    // Releases in the reverse order of init: the database handle before the scope it was read
    // from, the scope before the tenant its API settings point to, and the environment last.
    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    // The list of hashed columns is written by hand; every name in it must be a column the
    // table's description declares, or that column silently drops out of every hash.
    void everyHashedFieldIsADescribedColumn()
    {
        // Both lists are written apart from each other, so each spec is looked up by its table
        // name and then field by field. An index below zero means the column is unknown.
        const auto tables = AppDatabase::allSchemaEntities();
        for (const auto &spec : SyncSnapshotService::entitySpecs()) {
            const auto found = std::find_if(tables.begin(), tables.end(),
                                            [&](const TableSchema *t) { return t->name() == spec.table; });
            QVERIFY2(found != tables.end(), qPrintable(spec.table));
            // server_id is needed besides the hashed fields, because it is the key by which local
            // rows are paired with server records.
            QVERIFY2((*found)->columnIndex(u"server_id") >= 0, qPrintable(spec.table));
            // A field may be declared in either of two places: as an ordinary column or as one
            // known only to the SQL side. Failing both lookups names the table and the field in
            // the message.
            for (const QString &field : spec.fields)
                QVERIFY2((*found)->columnIndex(field) >= 0 || (*found)->sqlOnlyColumnIndex(field) >= 0,
                         qPrintable(spec.table + QLatin1Char('.') + field));
        }
        // Pins the number of specs, since the loop above would also pass with a spec missing.
        // Adding or removing an entity means changing this number as well.
        QCOMPARE(SyncSnapshotService::entitySpecs().size(), size_t(19));
    }

    // Each row gives one value as SQLite may hand it out and as the server may send it, with the
    // column it stands in; the column matters because it decides whether a number is read as a
    // time.
    void theTwoSidesOfOneValueHashAlike_data()
    {
        QTest::addColumn<Json>("local");
        QTest::addColumn<Json>("server");
        QTest::addColumn<QString>("column");

        QTest::newRow("flag 1 and true") << Json(1) << Json(true) << "active";
        QTest::newRow("flag 0 and false") << Json(0) << Json(false) << "active";
        QTest::newRow("text 12.50 and 12.5") << Json("12.50") << Json(12.5) << "selling_price";
        QTest::newRow("real 5.0 and integer 5") << Json(5.0) << Json(5) << "quantity";
        // In binary floating point the sum is 0.30000000000000004, so it matches the text "0.3"
        // only because the canonical form rounds.
        QTest::newRow("0.1 + 0.2 and 0.3") << Json(0.1 + 0.2) << Json("0.3") << "tax";
        // 1767225600 seconds after 1970 is midnight UTC on 1 January 2026, the same instant as the
        // text.
        QTest::newRow("Unix seconds and ISO text") << Json(1767225600) << Json("2026-01-01T00:00:00.000000Z") << "updated_at";
        // The text is 03:00 at an offset of three hours, hence 00:00:00.123 UTC, which is
        // 1767225600123 in milliseconds. Both the blank in place of the T and the offset must be
        // understood.
        QTest::newRow("milliseconds and ISO text")
            << Json(1767225600123LL) << Json("2026-01-01 03:00:00.123+03:00") << "payment_date";
        QTest::newRow("name bundle and its Arabic") << Json(R"({"ar": "شاي", "en": "Tea"})") << Json("شاي") << "name";
        // Without an "ar" entry the bundle falls back to its "en" text instead of being hashed as
        // JSON.
        QTest::newRow("bundle without Arabic") << Json(R"({"en": "Tea"})") << Json("Tea") << "name";
        // The keys stand in a different order at both levels, so they must be sorted at every
        // depth, while the list keeps its own order.
        QTest::newRow("object text and object") << Json(R"({"b": 1, "a": [2, {"d": 3, "c": 4}]})")
                                                << Json{{"a", Json::array({2, Json{{"c", 4}, {"d", 3}}})}, {"b", 1}}
                                                << "variant_attributes";
        // A column that is null on one side and empty on the other must not count as a difference.
        QTest::newRow("null and empty text") << Json() << Json("") << "email";
    }

    // Checks the forms first, so that a failure shows the two texts, and then the row hashes built
    // from them. The rows carry their ids under different names and types, "server_id" as text and
    // "id" as a number; neither is in the column list, so neither may influence the hash.
    void theTwoSidesOfOneValueHashAlike()
    {
        QFETCH(Json, local);
        QFETCH(Json, server);
        QFETCH(QString, column);
        QCOMPARE(SyncSnapshotService::_canonicalize(local, column), SyncSnapshotService::_canonicalize(server, column));
        const Json localRow{{"server_id", "7"}, {column.toStdString(), local}};
        const Json serverRow{{"id", 7}, {column.toStdString(), server}};
        QCOMPARE(SyncSnapshotService::rowHash(localRow, {column}), SyncSnapshotService::rowHash(serverRow, {column}));
    }

    // The local column is total_tax, with 5.00 in it. The server's value counts when it comes as
    // order_tax or total_tax; under the unrelated key "tax" it is not found, so the hashes differ
    // although the number is the same.
    void anOrdersTaxIsReadUnderTheServersName_data()
    {
        QTest::addColumn<QString>("serverField");
        QTest::addColumn<double>("serverTax");
        QTest::addColumn<bool>("alike");
        QTest::newRow("order_tax, same") << "order_tax" << 5.0 << true;
        QTest::newRow("order_tax, other") << "order_tax" << 4.0 << false;
        QTest::newRow("total_tax, same") << "total_tax" << 5.0 << true;
        QTest::newRow("neither") << "tax" << 5.0 << false;
    }

    void anOrdersTaxIsReadUnderTheServersName()
    {
        QFETCH(QString, serverField);
        QFETCH(double, serverTax);
        QFETCH(bool, alike);
        const QStringList columns{"order_amount", "total_tax"};
        const Json localRow{{"server_id", "7"}, {"order_amount", "20.00"}, {"total_tax", "5.00"}};
        const Json serverRow{{"id", 7}, {"order_amount", 20}, {serverField.toStdString(), serverTax}};
        // The server row goes through serverRowHash, which knows the server's other field name;
        // rowHash reads the columns under their own names. The order_amount values "20.00" and 20
        // hash alike, so the tax alone decides the outcome.
        QCOMPARE(SyncSnapshotService::rowHash(localRow, columns) == SyncSnapshotService::serverRowHash(serverRow, columns),
                 alike);
    }

    // Fixed texts for single values. Unlike the pairs above, these would catch a change that
    // altered both sides in the same way.
    void canonicalForms_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");

        // The same number appears in the next rows under a date column: 1000000000 stays a plain
        // number as a quantity but becomes 2001-09-09T01:46:40.000Z as a due_date, whether it
        // arrives as number or text.
        QTest::newRow("seconds outside a time column") << Json(1000000000) << "quantity" << "1000000000";
        QTest::newRow("seconds in a _date column") << Json(1000000000) << "due_date" << "2001-09-09T01:46:40.000Z";
        QTest::newRow("seconds as text in a _date column") << Json("1000000000") << "due_date" << "2001-09-09T01:46:40.000Z";
        // 946684800 is midnight UTC on 1 January 2000. The lower bound is exclusive, so this very
        // value stays a number even in a time column.
        QTest::newRow("bound itself is no instant") << Json(946684800) << "created_at" << "946684800";
        // Six fractional digits are kept when the microseconds need them; the other instants here
        // come out with three.
        QTest::newRow("microseconds kept") << Json("2026-01-01T00:00:00.123456Z") << "updated_at"
                                           << "2026-01-01T00:00:00.123456Z";
        // 02:30 at +0230 is midnight UTC; an offset written without its colon must not make the
        // text fall through as plain text.
        QTest::newRow("offset without colon") << Json("2026-01-01T02:30:00+0230") << "updated_at" << "2026-01-01T00:00:00.000Z";
        QTest::newRow("1.5") << Json(1.5) << "tax" << "1.5";
        // Rounded, not cut: 1.23456789 becomes 1.234568.
        QTest::newRow("six decimals at most") << Json(1.23456789) << "tax" << "1.234568";
        // Blanks are part of the value for ordinary text, while in the next row they are dropped
        // because the trimmed text is a number.
        QTest::newRow("plain text kept untrimmed") << Json(" Tea ") << "name" << " Tea ";
        QTest::newRow("number text trimmed") << Json(" 42 ") << "name" << "42";
        QTest::newRow("false") << Json(false) << "active" << "0";
        // A leading brace makes the text look like an object; as it does not parse, it must come
        // back unchanged.
        QTest::newRow("not JSON after all") << Json("{tea}") << "name" << "{tea}";
    }

    void canonicalForms()
    {
        QFETCH(Json, value);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        QCOMPARE(SyncSnapshotService::_canonicalize(value, column), expected);
    }

    // Pins the recipe: the canonical forms are joined with "|" in the order of the column list,
    // hashed with SHA-256, and the first 16 hex digits are kept. Here true gives 1, so the text is
    // "Tea|1|2"; server_id is not listed and stays out.
    void rowHashIsTheDigestOfTheJoinedForms()
    {
        const Json row{{"server_id", "9"}, {"name", "Tea"}, {"active", true}, {"sort_order", 2}};
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayLiteral("Tea|1|2"), QCryptographicHash::Sha256).toHex().left(16);
        QCOMPARE(SyncSnapshotService::rowHash(row, {"name", "active", "sort_order"}), QString::fromLatin1(digest));
    }

    // An accepted name comes back in double quotes. The refused ones cover a blank, a quote that
    // would end the quoting, a leading digit, the empty name, a dollar sign, and a trailing line
    // break, which a pattern ending in "$" would let through.
    void identifiersOtherThanPlainNamesAreRefused()
    {
        QCOMPARE(SyncSnapshotService::_sqlIdent(QStringLiteral("server_id")), QStringLiteral("\"server_id\""));
        for (const char *name : {"a b", "x\"; DROP TABLE products; --", "1abc", "", "products\n", "products$"})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SyncSnapshotService::_sqlIdent(QString::fromUtf8(name)));
    }

    // One record alike on both sides, one changed, one only here and one only on the server.
    void theDiffListsExactlyWhatDiffers()
    {
        // The tenant assigns the ids on create, so they are read from its answers and given to the
        // local rows below.
        auto &server = _tenant->store("categories");
        const Json same = server.create({{"name", "Tea"}, {"name_ar", "شاي"}, {"active", true}, {"sort_order", 0}});
        const Json changed = server.create({{"name", "Rice"}, {"active", true}, {"sort_order", 0}, {"parent_id", 5}});
        const Json extra = server.create({{"name", "Salt"}, {"active", true}, {"sort_order", 0}});
        const QString sameId = QString::number(same["id"].get<qint64>());
        const QString changedId = QString::number(changed["id"].get<qint64>());
        const QString extraId = QString::number(extra["id"].get<qint64>());

        auto &categories = _db->categories();
        // Neither active nor sort_order is set locally. The record is expected to match the
        // server's true and 0, so the test also relies on the table's defaults.
        const auto tea = CategoriesCompanion::insert(QStringLiteral("c1"), QStringLiteral("Tea"),
                                                     {.serverId = sameId, .nameAr = QStringLiteral("شاي")});
        const auto rice = CategoriesCompanion::insert(QStringLiteral("c2"), QStringLiteral("Rice (old)"),
                                                      {.serverId = changedId, .parentId = QStringLiteral("c9")});
        auto insertTea = _db->into(categories).insert(tea);
        result(std::move(insertTea));
        auto insertRice = _db->into(categories).insert(rice);
        result(std::move(insertRice));
        // Has no counterpart on the server, just as the Salt record has none here. Both sides
        // therefore count three rows although their ids differ, which shows that equal counts do
        // not mean equal data.
        addLocalCategory(QStringLiteral("9999"), QStringLiteral("Gone"));

        const SyncSnapshotResult run = generate();
        QVERIFY(run.serverFile && run.diffFile);
        QCOMPARE(run.allFiles().size(), 3);

        const Json diff = readJsonFile(*run.diffFile);
        const Json entry = diff["entities"]["categories"];
        QCOMPARE(texts(entry["only_local"]), QStringList{"9999"});
        QCOMPARE(texts(entry["only_server"]), QStringList{extraId});
        QCOMPARE(texts(entry["hash_mismatch"]), QStringList{changedId});
        QCOMPARE(entry["local_count"].get<int>(), 3);
        QCOMPARE(entry["server_count"].get<int>(), 3);
        // The other entities are empty on both sides; they must still appear in the diff, with
        // empty lists.
        for (const QString &entity : specEntities()) {
            if (entity == QLatin1String("categories"))
                continue;
            const Json other = diff["entities"][entity.toStdString()];
            QVERIFY2(other["only_local"].empty() && other["only_server"].empty() && other["hash_mismatch"].empty(),
                     qPrintable(entity));
        }
        // The drift counts entities, not records: the three differences above all lie in
        // categories and make one.
        QVERIFY2(diff["summary"] == (Json{{"total_local_rows", 3}, {"total_server_rows", 3}, {"entities_with_drift", 1}}),
                 diff["summary"].dump().c_str());

        // The sample names the changed field; the differing parent ids are foreign keys and left out.
        QCOMPARE(entry["sample_mismatches"].size(), size_t(1));
        const Json sample = entry["sample_mismatches"][0];
        QCOMPARE(jsonString(sample["id"]), changedId);
        QVERIFY2(sample["field_diff"]["name"] == (Json{{"local", "Rice (old)"}, {"server", "Rice"}}),
                 sample["field_diff"].dump().c_str());
        QVERIFY(!sample["field_diff"].contains("parent_id"));
        QCOMPARE(jsonString(sample["local"]["server_id"]), changedId);
        QCOMPARE(jsonString(sample["server"]["server_id"]), changedId);

        const Json stats = diff["server_fetch_stats"];
        // Two requests were sent, but categories counts one pass: the second request brought no
        // more categories and ended the paging.
        QCOMPARE(stats["passes_used"].get<int>(), 2);
        QVERIFY2(stats["per_entity"]["categories"] == (Json{{"passes", 1}, {"total", 3}}), stats.dump().c_str());
        QVERIFY(stats["incomplete"].empty());
        const Json sent = _tenant->requestsTo(kUnifiedPull).first().json().value_or(Json());
        // The first request asks for all entities at once, in the order of the specs.
        QCOMPARE(sent["page_size"].get<int>(), 500);
        QCOMPARE(keysOf(sent["timestamps"]), specEntities());
    }

    // Follows one full run through its three files, then a second run through listing and purging.
    // Key lists are compared whole, so an added, missing or moved key fails here and the file
    // format cannot drift unnoticed.
    void filesAreNamedAndKeyedInOrder()
    {
        _tenant->store("brands").create({{"name", "Acme"}, {"active", true}});
        const SyncSnapshotResult run = generate(QStringLiteral("dev-1"));
        const QDir folder(SyncSnapshotService::folderPath());
        QCOMPARE(run.allFiles(), (QStringList{folder.filePath("local_snapshot_dev-1_20260305_140709.json"),
                                              folder.filePath("server_snapshot_dev-1_20260305_140709.json"),
                                              folder.filePath("diff_dev-1_20260305_140709.json")}));
        QCOMPARE(run.generatedAt, kRunTime.toLocalTime());
        QCOMPARE(QFileInfo(folder.path()).fileName(), QStringLiteral("sync_snapshots"));
        QCOMPARE(QFileInfo(folder.path()).absolutePath(), QDir(_env->documentsDir()).absolutePath());

        const Json local = readJsonFile(run.localFile);
        QCOMPARE(keysOf(local), (QStringList{"tool_version", "generated_at", "device_id", "tenant", "source",
                                             "schema_discovery", "entities"}));
        QCOMPARE(jsonString(local["tool_version"]), QStringLiteral("v4-2026-04-19"));
        QCOMPARE(jsonString(local["generated_at"]), QStringLiteral("2026-03-05T14:07:09.000Z"));
        QCOMPARE(jsonString(local["tenant"]), QStringLiteral("shop.velmora.test"));
        QCOMPARE(keysOf(local["schema_discovery"]), specEntities());
        // A foreign key such as parent_id is reported as excluded instead of being hashed, because
        // the two sides hold different ids for the same parent.
        QCOMPARE(keysOf(local["schema_discovery"]["categories"]),
                 (QStringList{"all_columns", "hashed_columns", "excluded_fk_columns", "exists"}));
        QCOMPARE(texts(local["schema_discovery"]["categories"]["hashed_columns"]),
                 (QStringList{"name", "name_ar", "active", "sort_order"}));
        QCOMPARE(texts(local["schema_discovery"]["categories"]["excluded_fk_columns"]), QStringList{"parent_id"});
        QCOMPARE(keysOf(local["entities"]), specEntities());
        QCOMPARE(keysOf(local["entities"]["brands"]), (QStringList{"count", "row_hashes"}));

        const Json server = readJsonFile(*run.serverFile);
        // The server file has no schema_discovery; that part describes the local tables.
        QCOMPARE(keysOf(server), (QStringList{"tool_version", "generated_at", "device_id", "tenant", "source", "entities"}));
        QCOMPARE(jsonString(server["source"]), QStringLiteral("unified_pull_full"));
        QCOMPARE(server["entities"]["brands"]["count"].get<int>(), 1);

        const Json diff = readJsonFile(*run.diffFile);
        QCOMPARE(keysOf(diff), (QStringList{"tool_version", "generated_at", "device_id", "tenant", "summary",
                                            "server_fetch_stats", "entities"}));
        QCOMPARE(keysOf(diff["server_fetch_stats"]), (QStringList{"passes_used", "per_entity", "incomplete"}));
        // With no record present on both sides there is no hash mismatch, and sample_mismatches is
        // then absent instead of being an empty list.
        QCOMPARE(keysOf(diff["entities"]["brands"]),
                 (QStringList{"local_count", "server_count", "only_local", "only_server", "hash_mismatch"}));

        // A second run: listed newest first, and purged with the folder.
        auto clock = std::dynamic_pointer_cast<ManualClock>(_scope->read(clockProvider));
        // One second more changes the stamp to 20260305_140710. Without it the second run would
        // write to the first run's local file name and the listing would hold three files, not
        // four.
        clock->advance(std::chrono::seconds(1));
        generate(QStringLiteral("dev-1"), false);
        const QStringList listed = result(service()->listFiles());
        QCOMPARE(listed.size(), 4);
        // The order is descending by path. As the names start with the kind of file, newest comes
        // first within a kind: local_…_140710 before local_…_140709.
        QVERIFY(std::is_sorted(listed.begin(), listed.end(), std::greater<QString>()));
        finish(service()->purge());
        QVERIFY(!QFileInfo::exists(SyncSnapshotService::folderPath()));
    }

    // The device identifier comes from outside; it must not lead a file out of the folder.
    void deviceIdentifiersStayInsideTheFolder_data()
    {
        // Characters that may not stand in the name become one underscore apiece: "../../evil" has
        // six of them before "evil", which follow the underscore of the prefix. An empty
        // identifier leaves two underscores in a row.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("expected");

        QTest::newRow("parent folders") << "../../evil" << "local_snapshot_______evil_20260305_140709.json";
        QTest::newRow("back slashes and a drive") << "C:\\Windows\\x" << "local_snapshot_C__Windows_x_20260305_140709.json";
        QTest::newRow("blank and dot") << "my dev.1" << "local_snapshot_my_dev_1_20260305_140709.json";
        QTest::newRow("empty") << "" << "local_snapshot__20260305_140709.json";
    }

    void deviceIdentifiersStayInsideTheFolder()
    {
        QFETCH(QString, device);
        QFETCH(QString, expected);
        const SyncSnapshotResult run = generate(device);
        for (const QString &file : run.allFiles()) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QCOMPARE(QFileInfo(file).absolutePath(), QDir(SyncSnapshotService::folderPath()).absolutePath());
        }
        QCOMPARE(QFileInfo(run.localFile).fileName(), expected);
        // The cleaning applies to the file name; inside the file the identifier stands as it was
        // given.
        QCOMPARE(jsonString(readJsonFile(run.localFile)["device_id"]), device);
    }

    // Plants the token in a server record twice, under a telling key and inside free text. The
    // local name differs on purpose: that makes the record a mismatch, and mismatch samples carry
    // row contents where the entity lists carry just hashes and ids.
    void noSnapshotHoldsTheToken()
    {
        const Json record = _tenant->store("categories").create(
            {{"name", "Tea"}, {"active", true}, {"sort_order", 0}, {"api_token", kToken.toStdString()},
             {"note", QString(QStringLiteral("Authorization: Bearer ") + kToken).toStdString()}});
        addLocalCategory(QString::number(record["id"].get<qint64>()), QStringLiteral("Tea (changed here)"));

        const SyncSnapshotResult run = generate();
        QCOMPARE(run.allFiles().size(), 3);
        const Json sample = readJsonFile(*run.diffFile)["entities"]["categories"]["sample_mismatches"][0];
        // Proves that the field did reach the sample, so the search below does not pass merely
        // because the record was left out.
        QVERIFY2(sample["server"].contains("api_token"), sample.dump().c_str());
        for (const QString &file : run.allFiles()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(kToken.toUtf8()), qPrintable(file));
        }
        // The token was really in use during the run; its absence from the files is not due to a
        // missing sign-in.
        QCOMPARE(_tenant->requestsTo(kUnifiedPull).first().header("Authorization"), QString(QStringLiteral("Bearer ") + kToken).toUtf8());
    }

    void withoutTheServerOnlyTheLocalFileIsWritten()
    {
        addLocalCategory(QStringLiteral("1"), QStringLiteral("Tea"));
        const SyncSnapshotResult run = generate(QStringLiteral("dev-1"), false);
        QCOMPARE(run.allFiles(), QStringList{run.localFile});
        QVERIFY(_tenant->requestsTo(kUnifiedPull).isEmpty());
        QCOMPARE(result(service()->listFiles()), QStringList{QFileInfo(run.localFile).absoluteFilePath()});
        QCOMPARE(readJsonFile(run.localFile)["entities"]["categories"]["count"].get<int>(), 1);
    }

    // An unreadable table is reported in the file and the run goes on.
    void tablesThatCannotBeReadAreReported_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("error");

        // The entity is called attendance while its table is attendances; the report goes under
        // the entity's name.
        QTest::newRow("missing") << QStringList{"DROP TABLE attendances"} << "attendance" << false << "table missing";
        // The table is recreated under its old name without server_id. It counts as existing, yet
        // its rows cannot be paired with the server's.
        QTest::newRow("no server_id") << QStringList{"DROP TABLE payrolls", "CREATE TABLE payrolls (id TEXT PRIMARY KEY, reference TEXT)"}
                                      << "payroll" << true << "no server_id column";
    }

    void tablesThatCannotBeReadAreReported()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, entity);
        QFETCH(bool, exists);
        QFETCH(QString, error);
        for (const QString &sql : statements)
            execute(sql);
        addLocalCategory(QStringLiteral("1"), QStringLiteral("Tea"));

        const SyncSnapshotResult run = generate(QStringLiteral("dev-1"), false);
        const Json local = readJsonFile(run.localFile);
        const Json schema = local["schema_discovery"][entity.toStdString()];
        QCOMPARE(schema["exists"].get<bool>(), exists);
        QVERIFY(schema["hashed_columns"].empty() && schema["excluded_fk_columns"].empty());
        // The entity keeps its place with a count of 0 and an empty map of hashes, so a reader of
        // the file finds the usual keys next to the error.
        QVERIFY2(local["entities"][entity.toStdString()] == (Json{{"count", 0}, {"error", error.toStdString()}, {"row_hashes", Json::object()}}),
                 local["entities"][entity.toStdString()].dump().c_str());
        QCOMPARE(local["entities"]["categories"]["count"].get<int>(), 1);
    }

    // A server that cannot be read leaves out its file and the diff, never the local file.
    void aFailingServerLeavesOnlyTheLocalFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        // Three ways to fail: an error status, valid JSON of the wrong shape, and text that is not
        // JSON. The last two come with status 200, so the status alone cannot decide.
        QTest::newRow("500") << 500 << QByteArray(R"({"message": "down"})");
        QTest::newRow("a list, not an object") << 200 << QByteArray("[]");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    }

    void aFailingServerLeavesOnlyTheLocalFile()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The scripted answer replaces the tenant's own one for this path. The run must still
        // finish with a result and not with an error.
        _tenant->route("POST", QStringLiteral("/sync/unified-pull"),
                       [status, body](const RecordedRequest &) { return ScriptedResponse::text(status, body); });
        const SyncSnapshotResult run = generate();
        QCOMPARE(run.allFiles(), QStringList{run.localFile});
        QCOMPARE(result(service()->listFiles()).size(), 1);
    }

    // Paging ends when nothing new comes, or after 30 requests with the open entities listed.
    void theServerFetchStops_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::addColumn<int>("passesUsed");
        QTest::addColumn<int>("categoryPasses");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("incomplete");

        // The same two records arrive twice: the second pass counts for categories because it
        // brought items, but the total stays at 2, since repeated ids are not counted again.
        QTest::newRow("the same records every time") << false << 2 << 2 << 2 << QStringList{};
        QTest::newRow("new records every time") << true << 30 << 30 << 30 << QStringList{"categories"};
    }

    void theServerFetchStops()
    {
        QFETCH(bool, endless);
        QFETCH(int, passesUsed);
        QFETCH(int, categoryPasses);
        QFETCH(int, total);
        QFETCH(QStringList, incomplete);
        // The counter is shared because the route's handler is stored as a copy of the lambda; it
        // has to keep counting from one request to the next.
        auto calls = std::make_shared<int>(0);
        _tenant->route("POST", QStringLiteral("/sync/unified-pull"), [endless, calls](const RecordedRequest &) {
            const int n = ++*calls;
            Json items = Json::array();
            if (endless) {
                // Both the id and the second of updated_at grow with each request, so request 7
                // sends id 7 at 00:00:07. With at most 30 requests the seconds stay a valid time.
                items.push_back(Json{{"id", n}, {"name", "C"}, {"updated_at", QStringLiteral("2026-01-01T00:00:%1Z").arg(n, 2, 10, QLatin1Char('0')).toStdString()}});
            } else {
                items.push_back(Json{{"id", 1}, {"name", "A"}, {"updated_at", "2026-01-01T00:00:01Z"}});
                items.push_back(Json{{"id", 2}, {"name", "B"}, {"updated_at", "2026-01-01T00:00:02Z"}});
            }
            return ScriptedResponse::json(200, Json{{"data", {{"categories", {{"items", items}}}}}});
        });
        const SyncSnapshotResult run = generate();
        QVERIFY(run.diffFile);
        const Json stats = readJsonFile(*run.diffFile)["server_fetch_stats"];
        QCOMPARE(stats["passes_used"].get<int>(), passesUsed);
        QCOMPARE(stats["per_entity"]["categories"]["passes"].get<int>(), categoryPasses);
        QCOMPARE(stats["per_entity"]["categories"]["total"].get<int>(), total);
        QCOMPARE(texts(stats["incomplete"]), incomplete);
        QCOMPARE(_tenant->requestsTo(kUnifiedPull).size(), passesUsed);
        // Entities that sent nothing in the first pass are dropped from later requests, so the
        // last one asks for categories alone. Both rows make at least two requests, which keeps
        // this from being the first.
        const Json later = _tenant->requestsTo(kUnifiedPull).last().json().value_or(Json())["timestamps"];
        QCOMPARE(keysOf(later), QStringList{"categories"});
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it; without that include the program does not link.
VELMORA_TEST_GUILESS_MAIN(SyncSnapshotServiceTest)
#include "tst_sync_snapshot_service.moc"
