// A record deleted on the server while the device still owes the server a change of it: the
// deletion, by the feed, a unified answer or the live channel, removes nothing of the row and leaves
// its queue entry alone. It is kept, and lands once the change has been accepted or given up, at
// the next run of the feed or the next full pull. Against the fake tenant on 127.0.0.1.
#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kServerId = QStringLiteral("5001");

// A local record the server deleted, with the change of it the device has not sent.
struct HeldCase {
    const char *name;
    const char *type; // the server's entity type in the deletion
    // The rows, one statement each; the record's server id is 5001.
    std::vector<const char *> setup;
    const char *queued; // the local id the pending queue entry names
    // How many of the rows the deletion would remove are there.
    const char *count;
    int rows;
};

const std::vector<HeldCase> &cases()
{
    static const std::vector<HeldCase> all = {
        {"a product", "products", {"INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-1', '5001', 'Tea', 10)"}, "p-1",
         "SELECT COUNT(*) FROM products WHERE id = 'p-1'", 1},
        {"a voucher with its lines",
         "vouchers",
         {"INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date) VALUES ('v-1', '5001', 'V-1', 'JV', 0)",
          "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES ('vi-1', 'v-1', 'a-1', 'Cash', 30, 0), "
          "('vi-2', 'v-1', 'a-2', 'Sales', 0, 30)"},
         "v-1",
         "SELECT (SELECT COUNT(*) FROM vouchers WHERE id = 'v-1') + (SELECT COUNT(*) FROM voucher_items WHERE voucher_id = 'v-1')",
         3},
        // The sale's own entries are sent; its refund, which marks it refunded, is not.
        {"a sale, by its refund",
         "orders",
         {"INSERT INTO orders (id, server_id, order_status, order_amount) VALUES ('o-1', '5001', 'refunded', 20)",
          "INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES ('r-1', -20, 'refunded', 'refund:o-1')"},
         "r-1",
         "SELECT COUNT(*) FROM orders WHERE id = 'o-1'",
         1},
        // The category's deletion takes its direct subcategories, one of which was renamed here.
        {"a category, by a subcategory",
         "categories",
         {"INSERT INTO categories (id, server_id, name) VALUES ('c-1', '5001', 'Drinks')",
          "INSERT INTO categories (id, server_id, name, parent_id) VALUES ('c-2', '5002', 'Tea', 'c-1')"},
         "c-2",
         "SELECT COUNT(*) FROM categories WHERE id IN ('c-1', 'c-2')",
         2},
        {"a unit conversion, queued under its unit pair",
         "unit_conversions",
         {"INSERT INTO units (id, server_id, name) VALUES ('u-box', '71', 'Box'), ('u-piece', '72', 'Piece')",
          "INSERT INTO unit_conversions (server_id, from_unit_id, to_unit_id, conversion_factor) VALUES ('5001', 'u-box', 'u-piece', 12)"},
         "u-box-u-piece",
         "SELECT COUNT(*) FROM unit_conversions",
         1},
    };
    return all;
}

const HeldCase &caseNamed(const QString &name)
{
    for (const HeldCase &c : cases()) {
        if (name == QLatin1String(c.name))
            return c;
    }
    qFatal("no such case");
}

Json deletionOf(const HeldCase &c)
{
    return Json{{"entity_type", c.type}, {"entity_id", kServerId.toStdString()}};
}

} // namespace

class ServerDeletionsTest : public QObject {
    Q_OBJECT

    PullFixture _f;
    const HeldCase *_case = nullptr;

    int rows() { return _f.column(QString::fromLatin1(_case->count)).value(0).toInt(); }
    QStringList entry() { return _f.column(QStringLiteral("SELECT status FROM sync_queue WHERE entity_id = ?"), {QString::fromLatin1(_case->queued)}); }
    void answerFeedWith(Json deletions, const char *serverTime)
    {
        const Json answer{{"deletions", std::move(deletions)}, {"server_time", serverTime}};
        _f.tenant().route("GET", QStringLiteral("/sync/deletions"), [answer](const RecordedRequest &) { return ScriptedResponse::json(200, answer); });
    }

    void prepare(const QString &name)
    {
        _case = &caseNamed(name);
        QVERIFY(_f.start());
        for (const char *sql : _case->setup)
            _f.exec(QString::fromLatin1(sql));
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                               "VALUES ('x', ?, 'update', '{}', '/x', 'POST', 'pending')"),
                {QString::fromLatin1(_case->queued)});
        QCOMPARE(rows(), _case->rows);
    }

    // The deletion of the record, as the path given brings it.
    void deliver(const QString &path)
    {
        if (path == u"feed") {
            answerFeedWith(Json::array({deletionOf(*_case)}), "t1");
            _f.pull(_f.service()->syncDeletions(nullptr));
        } else if (path == u"unified") {
            _f.pull(_f.service()->_applyDeletions({deletionOf(*_case)}));
        } else {
            _f.pull(_f.service()->deleteLocalByServerId(QString::fromLatin1(_case->type), kServerId, nullptr));
        }
    }

private Q_SLOTS:
    void cleanup() { _f.stop(); }

    void heldUntilTheChangeIsAccepted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path"); // "feed", "unified" or "live"
        for (const HeldCase &c : cases()) {
            for (const char *path : {"feed", "unified", "live"}) {
                const QByteArray row = QByteArray(c.name) + ", " + path;
                QTest::newRow(row.constData()) << QString::fromLatin1(c.name) << QString::fromLatin1(path);
            }
        }
    }
    void heldUntilTheChangeIsAccepted()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        prepare(name);
        DebugLogCapture capture;
        deliver(path);
        QCOMPARE(rows(), _case->rows);
        QCOMPARE(entry(), QStringList{"pending"});
        bool noted = false;
        for (const QString &line : capture.lines())
            noted = noted || line.startsWith(QStringLiteral("DataSyncService: held back server_id=5001 (local "));
        QVERIFY2(noted, qPrintable(capture.lines().join(QLatin1Char('\n'))));
        if (path == u"feed")
            QCOMPARE(_f.cursor(QStringLiteral("deletions")), std::optional<QString>(QStringLiteral("t1")));

        // Still owed: a run of the feed that lists nothing new keeps it.
        answerFeedWith(Json::array(), "t2");
        _f.pull(_f.service()->syncDeletions(nullptr));
        QCOMPARE(rows(), _case->rows);

        _f.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        _f.pull(_f.service()->syncDeletions(nullptr));
        QCOMPARE(rows(), 0);
        QVERIFY(!PreferenceStore::instance().contains(SyncTimestamps::kHeldDeletionsKey));
    }

    // Given up (its entry archived), the change no longer holds the deletion: the next full pull
    // applies it, and a record the deletion did not concern is left alone.
    void appliedAtTheFullPullOnceTheChangeIsGivenUp()
    {
        prepare(QStringLiteral("a product"));
        _f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-2', '5002', 'Rice', 4)"));
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, retry_count) "
                               "VALUES ('product', 'p-2', 'update', '{}', '/x', 'POST', 'failed', 9)"));
        _f.pull(_f.service()->deleteLocalByServerId(QStringLiteral("products"), kServerId, nullptr));
        QCOMPARE(rows(), 1);

        _f.exec(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = 'p-1'"));
        const auto pulled = outcome(_f.service()->syncAll(std::nullopt, nullptr));
        QVERIFY2(!pulled.failed(), qPrintable(pulled.message));
        QCOMPARE(rows(), 0);
        QCOMPARE(_f.column(QStringLiteral("SELECT id FROM products")), QStringList{"p-2"});
    }
};

VELMORA_TEST_GUILESS_MAIN(ServerDeletionsTest)

#include "tst_server_deletions.moc"
