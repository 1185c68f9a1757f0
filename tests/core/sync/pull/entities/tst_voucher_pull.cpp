// The voucher pull against the fake tenant on 127.0.0.1: one pull at a time, the sale placeholders
// it adopts, supersedes or sweeps (and the queued multi-currency receipt it leaves to its push),
// the lines and the cursor they hold back, the paging, the purges.
#include "core/db/stock_in_flight.h"
#include "core/platform/preference_store.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/document_pull_fixture.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kListPath = QStringLiteral("/api/v1/vouchers");
const QString kStored = QStringLiteral("2025-12-01T00:00:00.000000Z");

// The server's receipt of a sale: 100 into the cash account, out of sales.
Json saleVoucher(const QString &orderServerId)
{
    return Json{{"voucher_no", "RV-9"},
                {"type", "RV"},
                {"order_id", orderServerId.toStdString()},
                {"amount", 100},
                {"voucher_items",
                 {{{"account_id", "11"}, {"debit", 100}, {"credit", 0}},
                  {{"account", {{"id", 12}, {"name", {{"en", "Sales"}, {"ar", "مبيعات"}}}}}, {"debit", 0}, {"credit", 100}}}}};
}

} // namespace

class VoucherPullTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;

    EntityStore &vouchers() { return _f.tenant->store(QStringLiteral("vouchers")); }
    QString serverVoucher(Json fields) { return QString::number(vouchers().create(std::move(fields))["id"].get<qint64>()); }
    QString timeOf(const QString &serverId)
    {
        return QString::fromStdString(vouchers().find(serverId.toLongLong()).value()["updated_at"].get<std::string>());
    }
    double balance(const QString &account)
    {
        return _f.single(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {account}).read<double>(u"current_balance");
    }
    qint64 skippedLines() { return PreferenceStore::instance().integer(QStringLiteral("sync_skipped_voucher_lines")).value_or(-1); }
    Outcome<bool> pull() { return outcome(_f.service->syncVouchers()); }

    void addOrder(const QString &id, std::optional<QString> serverId)
    {
        _f.exec(QStringLiteral("INSERT INTO orders (id, server_id, order_amount, synced) VALUES (?, ?, 100, 0)"), {id, SqlValue(serverId)});
    }
    // A local approved voucher as the device books it: 100 into cash out of sales, balances moved.
    void bookLocal(const QString &id, const QString &linkColumn, const QString &link, const QString &type = QStringLiteral("RV"))
    {
        // The column names come from the test itself.
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, synced, ") + linkColumn
                    + QStringLiteral(") VALUES (?, ?, ?, 'approved', 0, 1, ?)"),
                {id, QString(QStringLiteral("LOCAL-") + id), type, link});
        addLine(id, QStringLiteral("a-cash"), 100, 0);
        addLine(id, QStringLiteral("a-sales"), 0, 100);
        _f.exec(QStringLiteral("UPDATE accounts SET current_balance = current_balance + 100 WHERE id IN ('a-cash', 'a-sales')"));
    }
    void addLine(const QString &voucherId, const QString &account, double debit, double credit)
    {
        _f.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES (?, ?, ?, '', ?, ?)"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces), voucherId, account, debit, credit});
    }
    void queue(const QString &type, const QString &entityId, const QString &status = QStringLiteral("pending"))
    {
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                               "VALUES (?, ?, 'create', '{}', '/x', 'POST', ?)"),
                {type, entityId, status});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.endpoints = {{.store = QStringLiteral("vouchers"), .path = QStringLiteral("/vouchers"),
                                         .listKey = QStringLiteral("vouchers"), .entityTypes = {QStringLiteral("voucher")}}}}));
        _f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, synced) "
                               "VALUES ('a-cash', '11', '1111', 'Cash', 'asset', 'debit', 1)"));
        _f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, synced) "
                               "VALUES ('a-sales', '12', '4100', 'Sales', 'revenue', 'credit', 1)"));
    }

    void cleanup() { _f.stop(); }

    // A second pull asked for while one runs waits for it, then reads the whole list itself.
    void secondPullWaitsAndRunsWhole()
    {
        serverVoucher({{"voucher_no", "JV-1"}});
        _f.tenant->holdReplies(kListPath);
        auto first = _f.service->syncVouchers();
        QVERIFY(_f.tenant->waitForRequests(kListPath, 1));
        auto second = _f.service->syncVouchers();
        QCoreApplication::processEvents();
        QCOMPARE(_f.tenant->requestsTo(kListPath).size(), 1);

        QVERIFY(_f.tenant->releaseNext());
        QVERIFY(_f.tenant->waitForRequests(kListPath, 2));
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        const auto firstDone = outcome(std::move(first));
        const auto secondDone = outcome(std::move(second));
        QVERIFY2(!firstDone.failed(), qPrintable(firstDone.message));
        QVERIFY2(!secondDone.failed(), qPrintable(secondDone.message));
        const QList<RecordedRequest> asked = _f.tenant->requestsTo(kListPath);
        QCOMPARE(asked.size(), 2);
        for (const RecordedRequest &r : asked)
            QCOMPARE(r.query.queryItemValue(QStringLiteral("offset")), QStringLiteral("1"));
        // The second run read the cursor the first one stored.
        QVERIFY(!asked[0].query.hasQueryItem(QStringLiteral("updated_since")));
        QVERIFY(asked[1].query.hasQueryItem(QStringLiteral("updated_since")));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(1));
    }

    // The device's own receipt of a sale ("p1", "p2") meets the server's voucher for that sale: the
    // first is adopted in place, a second is taken back and deleted; once the sale has its server
    // id and no server voucher adopted it, it is swept. One a pending, running or failed push
    // still names ("*", "~", "!": the multi-currency receipt) is left to its push.
    void salePlaceholders_data()
    {
        QTest::addColumn<bool>("orderSynced");     // the local order carries server id "S1"
        QTest::addColumn<bool>("serverVoucher");   // the server lists a voucher for "S1"
        QTest::addColumn<QStringList>("booked");   // local placeholders, "*" for one a push names
        QTest::addColumn<QString>("adopted");      // the placeholder that became the server's, or none
        QTest::addColumn<QStringList>("left");     // placeholders still without server id
        QTest::addColumn<double>("cash");          // the cash account's balance after the pull

        QTest::newRow("adopted in place") << true << true << QStringList{"p1"} << "p1" << QStringList{} << 100.0;
        QTest::newRow("a second one superseded") << true << true << QStringList{"p1", "p2"} << "p1" << QStringList{} << 100.0;
        QTest::newRow("swept once the sale is synced") << true << false << QStringList{"p1"} << "" << QStringList{} << 0.0;
        QTest::newRow("kept while the sale is not synced") << false << false << QStringList{"p1"} << "" << QStringList{"p1"} << 100.0;
        QTest::newRow("queued receipt not adopted") << true << true << QStringList{"p1*"} << "" << QStringList{"p1"} << 100.0;
        QTest::newRow("queued receipt not swept") << true << false << QStringList{"p1*"} << "" << QStringList{"p1"} << 100.0;
        QTest::newRow("failed push keeps its receipt") << true << false << QStringList{"p1!"} << "" << QStringList{"p1"} << 100.0;
        // A sale the server took at once: its receipt's push is on its way while the pull runs.
        QTest::newRow("receipt being sent not swept") << true << false << QStringList{"p1~"} << "" << QStringList{"p1"} << 100.0;
        QTest::newRow("receipt being sent beside the sale's not superseded")
            << true << true << QStringList{"p1", "p2~"} << "p1" << QStringList{"p2"} << 200.0;
        QTest::newRow("queued receipt beside the sale's not superseded")
            << true << true << QStringList{"p1", "p2*"} << "p1" << QStringList{"p2"} << 200.0;
    }
    void salePlaceholders()
    {
        QFETCH(bool, orderSynced);
        QFETCH(bool, serverVoucher);
        QFETCH(QStringList, booked);
        QFETCH(QString, adopted);
        QFETCH(QStringList, left);
        QFETCH(double, cash);

        addOrder(QStringLiteral("o-1"), orderSynced ? std::optional<QString>(QStringLiteral("S1")) : std::nullopt);
        for (QString id : booked) {
            const bool pending = id.endsWith(u'*');
            const bool failed = id.endsWith(u'!');
            const bool sending = id.endsWith(u'~');
            if (pending || failed || sending)
                id.chop(1);
            bookLocal(id, QStringLiteral("order_id"), QStringLiteral("o-1"));
            if (pending)
                queue(QStringLiteral("mc_receipt"), id);
            if (failed)
                queue(QStringLiteral("mc_receipt"), id, QStringLiteral("failed"));
            if (sending)
                queue(QStringLiteral("mc_receipt"), id, QStringLiteral("in_progress"));
        }
        const QString serverId = serverVoucher ? this->serverVoucher(saleVoucher(QStringLiteral("S1"))) : QString();
        _f.setCursor(QStringLiteral("vouchers"), kStored);

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QStringList unlinked;
        for (const QueryRow &row : _f.rows(QStringLiteral("SELECT id FROM vouchers WHERE server_id IS NULL ORDER BY id")))
            unlinked << row.read<QString>(u"id");
        QCOMPARE(unlinked, left);
        if (serverVoucher) {
            const QueryRow mine = _f.single(QStringLiteral("SELECT * FROM vouchers WHERE server_id = ?"), {serverId});
            if (!adopted.isEmpty())
                QCOMPARE(mine.read<QString>(u"id"), adopted);
            else
                QVERIFY(!booked.join(u',').contains(mine.read<QString>(u"id")));
            QCOMPARE(mine.read<QString>(u"voucher_number"), QStringLiteral("RV-9"));
            QCOMPARE(mine.readNullable<QString>(u"order_id"), std::optional<QString>(QStringLiteral("o-1")));
            const std::vector<QueryRow> lines =
                _f.rows(QStringLiteral("SELECT account_id, account_name, debit, credit FROM voucher_items WHERE voucher_id = ? ORDER BY account_id"),
                        {mine.read<QString>(u"id")});
            QCOMPARE(lines.size(), size_t(2));
            QCOMPARE(lines[0].read<QString>(u"account_id"), QStringLiteral("a-cash"));
            QCOMPARE(lines[1].read<QString>(u"account_name"), QStringLiteral("Sales"));
            QCOMPARE(lines[1].read<double>(u"credit"), 100.0);
        }
        // Nothing the server sends moves a balance; only a placeholder taken back does.
        QCOMPARE(balance(QStringLiteral("a-cash")), cash);
        QCOMPARE(balance(QStringLiteral("a-sales")), cash);
        const qint64 unsynced = _f.single(QStringLiteral("SELECT COUNT(*) AS n FROM accounts WHERE synced = 0")).read<qint64>(u"n");
        QCOMPARE(unsynced, qint64(cash < 100.0 * booked.size() ? 2 : 0));
    }

    // The server's voucher of a sale the till is still sending (the server took it, its answer is
    // lost): the sale's placeholder is booked only once the sale is stored, so the voucher is read
    // again by a later pull, which ties it to the sale and lets the placeholder go.
    void aVoucherOfASaleStillOnItsWayIsReadAgain()
    {
        const QString serverId = serverVoucher(saleVoucher(QStringLiteral("S1")));
        _f.setCursor(QStringLiteral("vouchers"), kStored);
        {
            const StockInFlight::Claim sale = _f.db()->stockInFlight().claim({QStringLiteral("k-till")});
            const auto done = pull();
            QVERIFY2(!done.failed(), qPrintable(done.message));
            addOrder(QStringLiteral("o-1"), std::nullopt);
            bookLocal(QStringLiteral("p1"), QStringLiteral("order_id"), QStringLiteral("o-1"));
        }
        // The sale's push writes the server's id back.
        _f.exec(QStringLiteral("UPDATE orders SET server_id = 'S1', synced = 1 WHERE id = 'o-1'"));
        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.count(QStringLiteral("vouchers WHERE server_id IS NULL")), qint64(0));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(1));
        const QueryRow mine = _f.single(QStringLiteral("SELECT * FROM vouchers WHERE server_id = ?"), {serverId});
        QCOMPARE(mine.readNullable<QString>(u"order_id"), std::optional<QString>(QStringLiteral("o-1")));
        // The sale is booked once: by the server's voucher, the placeholder's moves taken back.
        QCOMPARE(balance(QStringLiteral("a-cash")), 0.0);
    }

    // A pulled line keeps the server's figures as sent and names its currency by its local id;
    // what the server leaves out (or a currency the device does not hold) is stored empty.
    void aPulledLineKeepsTheServersFigures_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("stored"); // debit|credit|description|currency|rate|amount in it; "-" for none

        QTest::newRow("in another currency")
            << QByteArray(R"({"account_id": "11", "debit": 12.345678, "description": "fx", "currency_id": 7, "exchange_rate": 3.25, )"
                          R"("amount_currency": 3.7986701})")
            << "12.345678|0.0|fx|c-usd|3.25|3.7986701";
        QTest::newRow("a currency not held")
            << QByteArray(R"({"account": {"id": 11}, "credit": 4, "currency_id": "99", "exchange_rate": 2})") << "0.0|4.0|-|-|2.0|-";
        QTest::newRow("the amounts alone") << QByteArray(R"({"account_id": "11", "debit": 5})") << "5.0|0.0|-|-|-|-";
    }
    void aPulledLineKeepsTheServersFigures()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, stored);
        _f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, is_base, "
                               "synced) VALUES ('c-usd', '7', 'USD', '$', 'Dollar', 3.25, 0, 1)"));
        serverVoucher({{"voucher_no", "JV-L"}, {"voucher_items", Json::array({parseJson(QString::fromUtf8(line)).value()})}});
        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow row = _f.single(
            QStringLiteral("SELECT i.account_id, CAST(i.debit AS TEXT) || '|' || CAST(i.credit AS TEXT) || '|' || "
                           "COALESCE(i.description, '-') || '|' || COALESCE(i.currency_id, '-') || '|' || "
                           "COALESCE(CAST(i.exchange_rate AS TEXT), '-') || '|' || COALESCE(CAST(i.amount_currency AS TEXT), '-') AS stored, "
                           "i.cost_center_id FROM voucher_items i JOIN vouchers v ON v.id = i.voucher_id WHERE v.voucher_number = 'JV-L'"));
        QCOMPARE(row.read<QString>(u"account_id"), QStringLiteral("a-cash"));
        QCOMPARE(row.read<QString>(u"stored"), stored);
        QCOMPARE(row.readNullable<QString>(u"cost_center_id"), std::nullopt);
    }

    // The lines of a voucher the device holds as "v-a" (with localLines lines): the server's
    // replace them unless none of them can be stored; lines whose account is not local are
    // skipped and counted; the cursor stays below that voucher when it could not be written whole,
    // though a later voucher came (none came before it: the cursor stays where it was).
    void linesAndTheCursor_data()
    {
        QTest::addColumn<QByteArray>("fields"); // the voucher's fields besides its number
        QTest::addColumn<int>("localLines");
        QTest::addColumn<int>("linesAfter");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<bool>("pinned");

        const QByteArray known = R"({"account_id": "11", "debit": 5})";
        const QByteArray unknown = R"({"account_id": "99", "credit": 5})";
        QTest::newRow("one of three lines not local")
            << QByteArray(R"({"voucher_items": [)" + known + "," + unknown + "," + known + "]}") << 1 << 2 << 1 << true;
        QTest::newRow("no line local, local lines kept")
            << QByteArray(R"({"items": [)" + unknown + "," + unknown + "]}") << 2 << 2 << 2 << true;
        QTest::newRow("no line local, none kept") << QByteArray(R"({"lines": [)" + unknown + "]}") << 0 << 0 << 1 << true;
        QTest::newRow("an empty list keeps local lines") << QByteArray(R"({"voucher_items": []})") << 2 << 2 << 0 << true;
        QTest::newRow("an empty list without local lines") << QByteArray(R"({"voucher_items": []})") << 0 << 0 << 0 << false;
        QTest::newRow("no list keeps local lines") << QByteArray(R"({"amount": 5})") << 2 << 2 << 0 << false;
        QTest::newRow("all lines stored") << QByteArray(R"({"voucher_items": [)" + known + "]}") << 2 << 1 << 0 << false;
        QTest::newRow("a sale not local while a placeholder waits")
            << QByteArray(R"({"order_id": "S-LATER", "voucher_items": [)" + known + "]}") << 0 << 1 << 0 << true;
        QTest::newRow("order id \"null\" is no sale")
            << QByteArray(R"({"order_id": "null", "voucher_items": [)" + known + "]}") << 0 << 1 << 0 << false;
    }
    void linesAndTheCursor()
    {
        QFETCH(QByteArray, fields);
        QFETCH(int, localLines);
        QFETCH(int, linesAfter);
        QFETCH(int, skipped);
        QFETCH(bool, pinned);

        Json voucher = parseJson(QString::fromUtf8(fields)).value();
        voucher["voucher_no"] = "JV-A";
        const QString a = serverVoucher(voucher);
        const QString later = serverVoucher({{"voucher_no", "JV-B"}, {"voucher_items", Json::array()}});
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date, synced) VALUES ('v-a', ?, 'JV-A', 'JV', 0, 1)"),
                {a});
        for (int i = 0; i < localLines; ++i)
            addLine(QStringLiteral("v-a"), QStringLiteral("a-cash"), 1, 0);
        // A sale placeholder waiting for its order's server id.
        addOrder(QStringLiteral("o-wait"), std::nullopt);
        bookLocal(QStringLiteral("p-wait"), QStringLiteral("order_id"), QStringLiteral("o-wait"));
        _f.setCursor(QStringLiteral("vouchers"), kStored);

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.count(QStringLiteral("voucher_items WHERE voucher_id = 'v-a'")), qint64(linesAfter));
        QCOMPARE(skippedLines(), qint64(skipped));
        QCOMPARE(_f.cursor(QStringLiteral("vouchers")), std::optional<QString>(pinned ? kStored : timeOf(later)));
        QCOMPARE(_f.single(QStringLiteral("SELECT order_id FROM vouchers WHERE id = 'v-a'")).readNullable<QString>(u"order_id"), std::nullopt);
        QCOMPARE(_f.count(QStringLiteral("vouchers WHERE id = 'p-wait'")), qint64(1));
    }

    // The columns of a pulled voucher, and what stands in for the fields it lacks.
    void columnsAndDefaults()
    {
        _f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer) VALUES ('c-1', '31', 'Client', 1)"));
        const QString reversed = serverVoucher({{"voucher_number", "JV-7"}});
        const QString full = serverVoucher({{"reference_no", "REF-1"},
                                            {"voucher_type", "PV"},
                                            {"status", "cancelled"},
                                            {"contact", {{"id", 31}}},
                                            {"notes", "rent"},
                                            {"total", "250.5"},
                                            {"date", "2026-02-03T10:00:00Z"},
                                            {"reverse_of_id", reversed.toLongLong()},
                                            {"reversed_by_voucher_id", "8888"}});
        const QString bare = serverVoucher({{"contact_id", "404"}});

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow f = _f.single(QStringLiteral("SELECT * FROM vouchers WHERE server_id = ?"), {full});
        QCOMPARE(f.read<QString>(u"voucher_number"), QStringLiteral("REF-1"));
        QCOMPARE(f.read<QString>(u"type"), QStringLiteral("PV"));
        QCOMPARE(f.read<QString>(u"status"), QStringLiteral("cancelled"));
        QCOMPARE(f.readNullable<QString>(u"contact_id"), std::optional<QString>(QStringLiteral("c-1")));
        QCOMPARE(f.readNullable<QString>(u"description"), std::optional<QString>(QStringLiteral("rent")));
        QCOMPARE(f.read<double>(u"total_amount"), 250.5);
        QCOMPARE(f.read<qint64>(u"voucher_date"), QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
        const QString reversedLocal =
            _f.single(QStringLiteral("SELECT id FROM vouchers WHERE server_id = ?"), {reversed}).read<QString>(u"id");
        QCOMPARE(f.readNullable<QString>(u"reverse_of_id"), std::optional<QString>(reversedLocal));
        QCOMPARE(f.readNullable<QString>(u"reversed_by_voucher_id"), std::optional<QString>(QStringLiteral("8888")));
        QCOMPARE(f.read<qint64>(u"synced"), qint64(1));

        const QueryRow b = _f.single(QStringLiteral("SELECT * FROM vouchers WHERE server_id = ?"), {bare});
        QCOMPARE(b.read<QString>(u"voucher_number"), bare);
        QCOMPARE(b.read<QString>(u"type"), QStringLiteral("JV"));
        QCOMPARE(b.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(b.readNullable<QString>(u"contact_id"), std::nullopt);
        QCOMPARE(b.read<double>(u"total_amount"), 0.0);
        // "created_at" stands in for the date.
        QVERIFY(b.read<qint64>(u"voucher_date") > QDateTime(QDate(2025, 12, 31), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
        QCOMPARE(skippedLines(), qint64(0));
    }

    // The voucher's customer: one stored after the run's cache was filled (a full pull empties the
    // cache under a running pull, which the next pull fills again with what it meets) is still
    // found; one the device does not hold leaves the voucher's own; one the server dropped goes.
    void theVouchersContact_data()
    {
        QTest::addColumn<QString>("held");      // the local copy's contact ("" for none, no copy)
        QTest::addColumn<QString>("named");     // the contact the server names ("" for none)
        QTest::addColumn<QString>("expected");  // the contact stored ("" for none)
        QTest::newRow("stored after the cache was filled") << "" << "32" << "c-2";
        QTest::newRow("stored after the cache was filled, copy held") << "c-1" << "32" << "c-2";
        QTest::newRow("not on the device keeps the held one") << "c-1" << "404" << "c-1";
        QTest::newRow("not on the device, nothing held") << "" << "404" << "";
        QTest::newRow("dropped by the server") << "c-1" << "" << "";
    }
    void theVouchersContact()
    {
        QFETCH(QString, held);
        QFETCH(QString, named);
        QFETCH(QString, expected);
        _f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer) VALUES ('c-1', '31', 'Huda', 1)"));
        // A first pull fills the contact cache with what the device holds then.
        const auto first = pull();
        QVERIFY2(!first.failed(), qPrintable(first.message));
        _f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer) VALUES ('c-2', '32', 'Omar', 1)"));
        Json fields{{"voucher_no", "RV-1"}, {"type", "RV"}};
        if (!named.isEmpty())
            fields["contact_id"] = named.toLongLong();
        const QString serverId = serverVoucher(fields);
        if (!held.isEmpty())
            _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, status, voucher_date, synced, contact_id) "
                                   "VALUES ('v-1', ?, 'RV-1', 'RV', 'approved', 0, 1, ?)"),
                    {serverId, held});

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(1));
        const QueryRow row = _f.single(QStringLiteral("SELECT id, contact_id FROM vouchers WHERE server_id = ?"), {serverId});
        QCOMPARE(row.readNullable<QString>(u"contact_id"), expected.isEmpty() ? std::nullopt : std::optional<QString>(expected));
        if (!held.isEmpty())
            QCOMPARE(row.read<QString>(u"id"), QStringLiteral("v-1"));
    }

    // A server marks the voucher it reverses after it makes the reversal, so the reversal comes
    // down first and names a voucher the device does not hold yet; once both are here, each names
    // the other by its local id. A link to a voucher the device never gets keeps the server's id.
    void reversalPulledBeforeItsOriginalLinksToIt()
    {
        const QString original = serverVoucher({{"voucher_number", "JV-1"}, {"status", "approved"}});
        const QString reversal = serverVoucher({{"voucher_number", "JV-2"}, {"reverse_of_id", original.toLongLong()}});
        const QString stray = serverVoucher({{"voucher_number", "JV-3"}, {"reverse_of_id", 9999}});
        vouchers().update(original.toLongLong(), {{"status", "cancelled"}, {"reversed_by_voucher_id", reversal.toLongLong()}});

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const auto localOf = [this](const QString &serverId) {
            return _f.single(QStringLiteral("SELECT id FROM vouchers WHERE server_id = ?"), {serverId}).read<QString>(u"id");
        };
        const auto linkOf = [this](const QString &serverId, const char16_t *column) {
            return _f.single(QStringLiteral("SELECT * FROM vouchers WHERE server_id = ?"), {serverId}).readNullable<QString>(column);
        };
        QCOMPARE(linkOf(reversal, u"reverse_of_id"), std::optional<QString>(localOf(original)));
        QCOMPARE(linkOf(original, u"reversed_by_voucher_id"), std::optional<QString>(localOf(reversal)));
        QCOMPARE(linkOf(stray, u"reverse_of_id"), std::optional<QString>(QStringLiteral("9999")));
    }

    // Pages follow the total, else a full page asks for one more; the rows may come under "data".
    void pagesFollowTheTotal_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("requests");
        QTest::newRow("under data: 200, 200, 50") << "nested" << 3;
        QTest::newRow("total 450") << "total" << 3;
        QTest::newRow("no total, a page of 200 then 199") << "none" << 2;
        QTest::newRow("no total, a page of 199") << "short" << 1;
    }
    void pagesFollowTheTotal()
    {
        QFETCH(QString, shape);
        QFETCH(int, requests);
        _f.tenant->route("GET", QStringLiteral("/vouchers"), [shape](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            const int size = shape == QLatin1String("short") || (shape == QLatin1String("none") && page == 2) ? 199
                             : page == 3                                                                  ? 50
                                                                                                          : 200;
            Json list = Json::array();
            for (int i = 0; i < size; ++i)
                list.push_back(Json{{"id", page * 1000 + i}, {"updated_at", "2026-01-01T00:00:00Z"}});
            Json body;
            if (shape == QLatin1String("nested"))
                body = Json{{"data", {{"vouchers", list}, {"pagination", {{"total", 450}}}}}};
            else if (shape == QLatin1String("total"))
                body = Json{{"vouchers", list}, {"total", 450}};
            else
                body = Json{{"vouchers", list}};
            return ScriptedResponse::json(200, body);
        });

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QList<RecordedRequest> asked = _f.tenant->requestsTo(kListPath);
        QCOMPARE(asked.size(), requests);
        for (int i = 0; i < asked.size(); ++i) {
            QCOMPARE(asked[i].query.queryItemValue(QStringLiteral("offset")), QString::number(i + 1));
            QCOMPARE(asked[i].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
        }
    }

    // A full pull whose list is empty deletes every pulled voucher with its lines, balances
    // untouched; a legacy purchase placeholder goes too, unless a push still names it (waiting, or
    // under way as the pull runs).
    void fullPullPurgesAndLegacyPlaceholders()
    {
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date, synced) VALUES ('v-old', '5', 'JV-5', 'JV', 0, 1)"));
        addLine(QStringLiteral("v-old"), QStringLiteral("a-cash"), 40, 0);
        _f.exec(QStringLiteral("UPDATE accounts SET current_balance = 40 WHERE id = 'a-cash'"));
        bookLocal(QStringLiteral("pv-queued"), QStringLiteral("description"), QStringLiteral("legacy"), QStringLiteral("PURCHASE_PV"));
        bookLocal(QStringLiteral("pv-sending"), QStringLiteral("description"), QStringLiteral("legacy"), QStringLiteral("PURCHASE_PV"));
        bookLocal(QStringLiteral("pv-stale"), QStringLiteral("description"), QStringLiteral("legacy"), QStringLiteral("PURCHASE_PV"));
        queue(QStringLiteral("voucher"), QStringLiteral("pv-queued"));
        queue(QStringLiteral("voucher"), QStringLiteral("pv-sending"), QStringLiteral("in_progress"));

        auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QStringList ids;
        for (const QueryRow &row : _f.rows(QStringLiteral("SELECT id FROM vouchers ORDER BY id")))
            ids << row.read<QString>(u"id");
        QCOMPARE(ids, (QStringList{QStringLiteral("pv-queued"), QStringLiteral("pv-sending")}));
        QCOMPARE(_f.count(QStringLiteral("voucher_items")), qint64(4));
        QCOMPARE(balance(QStringLiteral("a-cash")), 340.0);

        _f.exec(QStringLiteral("DELETE FROM sync_queue"));
        done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(0));
        QCOMPARE(_f.count(QStringLiteral("voucher_items")), qint64(0));
    }

    // A failing page reaches the caller and leaves the cursor and the skipped-lines count as they were.
    void failureKeepsCursorAndCount()
    {
        _f.setCursor(QStringLiteral("vouchers"), kStored);
        QVERIFY(result(PreferenceStore::instance().setInt(QStringLiteral("sync_skipped_voucher_lines"), 7)));
        serverVoucher({{"voucher_items", {{{"account_id", "99"}}}}});
        _f.tenant->failNext(InjectedFailure::withStatus(500), kListPath);

        const auto done = pull();
        QVERIFY(done.failed());
        QCOMPARE(_f.cursor(QStringLiteral("vouchers")), std::optional<QString>(kStored));
        QCOMPARE(skippedLines(), qint64(7));
        // The lock was given back: the next pull runs.
        const auto again = pull();
        QVERIFY2(!again.failed(), qPrintable(again.message));
        QCOMPARE(skippedLines(), qint64(1));
    }

    // What the server does not hold of a voucher made here stays as the device has it: the kind of
    // a quick receipt or payment (sent as a journal or an expense voucher) and a reversal's links.
    void whatTheServerDoesNotHoldIsKept_data()
    {
        QTest::addColumn<QString>("localType");
        QTest::addColumn<QString>("serverType");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a quick receipt sent as a journal") << "RV" << "JV" << "RV";
        QTest::newRow("a quick payment sent as an expense voucher") << "PV" << "EV" << "PV";
        QTest::newRow("a journal stays a journal") << "JV" << "JV" << "JV";
        QTest::newRow("a kind the server changed") << "RV" << "CN" << "CN";
    }
    void whatTheServerDoesNotHoldIsKept()
    {
        QFETCH(QString, localType);
        QFETCH(QString, serverType);
        QFETCH(QString, kept);
        const QString original = serverVoucher({{"voucher_no", "V-1"}, {"type", serverType.toStdString()}, {"status", "cancelled"}});
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, status, voucher_date, synced, "
                               "reversed_by_voucher_id, reversed_at) VALUES ('v-1', ?, 'V-1', ?, 'cancelled', 0, 1, 'v-2', 1700000000)"),
                {original, localType});
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, synced, reverse_of_id) "
                               "VALUES ('v-2', 'V-2', ?, 'approved', 0, 1, 'v-1')"),
                {localType});
        const auto o = pull();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        const QueryRow row = _f.single(QStringLiteral("SELECT type, reversed_by_voucher_id, reversed_at FROM vouchers WHERE id = 'v-1'"));
        QCOMPARE(row.read<QString>(u"type"), kept);
        QCOMPARE(row.readNullable<QString>(u"reversed_by_voucher_id"), std::optional<QString>(QStringLiteral("v-2")));
        QVERIFY(row.readNullable<qint64>(u"reversed_at").has_value());
    }

    // An expense paid on another device reaches the server as "EV", only the wire form of a
    // payment: a device that never held it stores the payment it is, as the device that made it did.
    void anExpenseVoucherComesDownAsAPayment()
    {
        const QString id = serverVoucher({{"voucher_no", "PV-9"}, {"type", "EV"}, {"status", "approved"}, {"amount", 25}});
        const auto o = pull();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        QCOMPARE(_f.single(QStringLiteral("SELECT type FROM vouchers WHERE server_id = ?"), {id}).read<QString>(u"type"),
                 QStringLiteral("PV"));
    }

    // A reversal made here and sent through its original's reverse comes back as the server's
    // own voucher: it is the mirror the device stored, adopted in place, not a second reversal
    // beside it (whose lines would count the reversal twice).
    void aReversalMadeHereIsAdoptedByTheServersVoucher()
    {
        const QString original = serverVoucher({{"voucher_no", "JV-1"}, {"type", "JV"}, {"status", "cancelled"}});
        serverVoucher({{"voucher_no", "JV-2"},
                       {"type", "JV"},
                       {"status", "approved"},
                       {"reverse_of_id", original.toLongLong()},
                       {"voucher_items", {{{"account_id", "11"}, {"debit", 0}, {"credit", 100}}, {{"account_id", "12"}, {"debit", 100}, {"credit", 0}}}}});
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, status, voucher_date, synced, reversed_by_voucher_id) "
                               "VALUES ('v-1', ?, 'JV-1', 'JV', 'cancelled', 0, 1, 'v-2')"),
                {original});
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, synced, reverse_of_id) "
                               "VALUES ('v-2', 'N-1', 'JV', 'approved', 0, 0, 'v-1')"));
        addLine(QStringLiteral("v-2"), QStringLiteral("a-cash"), 0, 100);
        addLine(QStringLiteral("v-2"), QStringLiteral("a-sales"), 100, 0);

        const auto o = pull();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(2));
        const QueryRow mirror = _f.single(QStringLiteral("SELECT server_id, voucher_number, reverse_of_id FROM vouchers WHERE id = 'v-2'"));
        QVERIFY(mirror.readNullable<QString>(u"server_id").has_value());
        QCOMPARE(mirror.read<QString>(u"voucher_number"), QStringLiteral("JV-2"));
        QCOMPARE(mirror.readNullable<QString>(u"reverse_of_id"), std::optional<QString>(QStringLiteral("v-1")));
        QCOMPARE(_f.count(QStringLiteral("voucher_items")), qint64(2));
    }
};

VELMORA_TEST_GUILESS_MAIN(VoucherPullTest)
#include "tst_voucher_pull.moc"
