// Vouchers entered on the device: what create, approval, reversal, deletion and resync store, what
// they send the fake tenant on 127.0.0.1 or queue, and what the real sync engine later pushes.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/db/sqlite_library.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/accounts/data/account_repository.h"
#include "features/currency/providers/currency_providers.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

using VoucherStoreLines = std::vector<VoucherItemInput>;
Q_DECLARE_METATYPE(VoucherStoreLines)

namespace {

VoucherItemInput voucherStoreLine(const QString &account, double debit, double credit)
{
    return {account, QStringLiteral("Account ") + account, Money::fromDoubleKeepingPlaces(debit), Money::fromDoubleKeepingPlaces(credit)};
}

} // namespace

class VoucherStoreTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    FakeTenant *_tenant = nullptr;
    ManualClock *_clock = nullptr;
    ConnectivityMonitor *_monitor = nullptr;
    std::shared_ptr<RecordingPull> _pull;
    ProviderScope *_scope = nullptr;
    // The answer of the next approve request; the store's own record is approved on a 2xx.
    std::optional<ScriptedResponse> _approveAnswer;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<VoucherRepository> vouchers() { return _scope->read(voucherRepositoryProvider); }

    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // The entries that still owe the server a call (a create sent at once is queued with its rows
    // and completed by the answer); allEntries(): every one.
    std::vector<QueryRow> queue() { return rows(QStringLiteral("SELECT * FROM sync_queue WHERE status <> 'completed' ORDER BY id")); }
    std::vector<QueryRow> allEntries() { return rows(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")); }
    QueryRow voucherRow(const QString &id) { return rows(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id}).at(0); }
    double balance(const QString &account)
    {
        return rows(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {account}).at(0).read<double>(u"current_balance");
    }

    void addAccount(const QString &id, const QString &type, const QString &nature, std::optional<QString> serverId,
                    AccountsCompanion rest = {})
    {
        rest.serverId = serverId;
        rest.synced = true;
        finish([](std::shared_ptr<AppDatabase> db, AccountsCompanion row) -> QCoro::Task<void> {
            auto insert = db->into(db->accounts()).insert(row);
            co_await insert;
        }(db(), AccountsCompanion::insert(id, id.toUpper(), QStringLiteral("Account ") + id, type, nature, rest)));
    }
    // Cash (server 11), revenue (40), expense (42), receivable (12) and an expense the server
    // does not have yet.
    void addChart()
    {
        addAccount("cash", AccountType::asset, AccountNature::debit, QStringLiteral("11"));
        addAccount("revenue", AccountType::revenue, AccountNature::credit, QStringLiteral("40"));
        addAccount("expense", AccountType::expense, AccountNature::debit, QStringLiteral("42"));
        addAccount("receivable", AccountType::asset, AccountNature::debit, QStringLiteral("12"),
                   {.defaultFor = std::optional<QString>(AccountRole::accountsReceivable)});
        addAccount("newexpense", AccountType::expense, AccountNature::debit, std::nullopt);
    }

    QString create(VoucherStoreLines lines, QString type, std::optional<QString> contact = std::nullopt)
    {
        return result(vouchers()->create(contact, QStringLiteral("Note"), std::nullopt, std::nullopt, std::move(lines), type,
                                         QDateTime(QDate(2026, 3, 7), QTime(10, 0))));
    }
    // A receipt of 100 the server holds (direct create), approved there too.
    QString serverKnownReceipt(bool approved)
    {
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt);
        if (approved)
            finish(vouchers()->approveVoucher(id));
        return id;
    }
    void push()
    {
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }
    Json lastBody(const QString &pattern)
    {
        const auto sent = _tenant->requestsMatching(QStringLiteral("/api/v1") + pattern);
        return sent.isEmpty() ? Json() : sent.last().json().value_or(Json());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.realPull = false, .serve = [](FakeTenant &t) { t.reserveNoNumbers(); }}));
        _tenant = &_f.tenant();
        _clock = &_f.clock();
        _monitor = &_f.monitor();
        _scope = &_f.scope();
        _pull = _f.recordingPull();
        _tenant->addEntity({.store = "vouchers", .path = "/vouchers", .listKey = "data", .entityTypes = {"voucher"}});
        _tenant->addEntity({.store = "accounts", .path = "/accounts", .listKey = "data", .entityTypes = {"account"}});
        _tenant->route("POST", QStringLiteral("/vouchers/{id}/approve"), [this](const RecordedRequest &r) {
            if (_approveAnswer && (_approveAnswer->status < 200 || _approveAnswer->status > 299))
                return *_approveAnswer;
            const auto record = _tenant->store("vouchers").update(r.params.value("id").toLongLong(), Json{{"status", "approved"}});
            return record ? ScriptedResponse::json(200, Json{{"success", true}, {"data", *record}})
                          : ScriptedResponse::json(404, Json{{"message", "Not found"}});
        });
        _tenant->route("POST", QStringLiteral("/vouchers/{id}/reverse"), [this](const RecordedRequest &r) {
            const qint64 id = r.params.value("id").toLongLong();
            const auto original = _tenant->store("vouchers").update(id, Json{{"status", "cancelled"}});
            if (!original)
                return ScriptedResponse::json(404, Json{{"message", "Not found"}});
            const Json reversal = _tenant->store("vouchers").create(Json{{"reverse_of", id}, {"status", "approved"}});
            return ScriptedResponse::json(
                200, Json{{"original", {{"status", "cancelled"}, {"reversed_by_voucher_id", reversal["id"]}}}, {"data", reversal}});
        });
        _tenant->route("POST", QStringLiteral("/vouchers/{id}/cancel"), [this](const RecordedRequest &r) {
            _tenant->store("vouchers").update(r.params.value("id").toLongLong(), Json{{"status", "cancelled"}});
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        _approveAnswer.reset();
        addChart();
    }

    void cleanup()
    {
        _f.stop();
        _scope = nullptr;
        _pull.reset();
        _monitor = nullptr;
        _clock = nullptr;
        _tenant = nullptr;
    }

    void createRefusesUnbalancedAndTakesCents_data()
    {
        QTest::addColumn<VoucherStoreLines>("lines");
        QTest::addColumn<int>("places"); // the base currency's decimal places; -1: no currency stored
        QTest::addColumn<QString>("error");
        QTest::newRow("100 against 99.98") << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 99.98)}
                                           << -1 << "VoucherUnbalancedException: debit=100.0, credit=99.98";
        QTest::newRow("100 against 99.995") << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 99.995)}
                                            << -1 << "";
        QTest::newRow("all zero") << VoucherStoreLines{voucherStoreLine("cash", 0, 0), voucherStoreLine("revenue", 0, 0)}
                                  << -1 << "VoucherValidationException: Voucher total amount must be > 0";
        // A base currency of three places counts the thousandth that cents would round away.
        QTest::newRow("three places: 100 against 99.995")
            << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 99.995)} << 3
            << "VoucherUnbalancedException: debit=100.0, credit=99.995";
        QTest::newRow("three places: 100 against 99.9995")
            << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 99.9995)} << 3 << "";
        // With no stored account to read the places beside, they are read by themselves.
        QTest::newRow("three places, on accounts not stored: 100 against 99.995")
            << VoucherStoreLines{voucherStoreLine("gone-a", 100, 0), voucherStoreLine("gone-b", 0, 99.995)} << 3
            << "VoucherUnbalancedException: debit=100.0, credit=99.995";
        QTest::newRow("no places: 100 against 99.5")
            << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 99.5)} << 0 << "";
    }
    void createRefusesUnbalancedAndTakesCents()
    {
        QFETCH(VoucherStoreLines, lines);
        QFETCH(int, places);
        QFETCH(QString, error);
        if (places >= 0) {
            exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                                "VALUES ('cur-base', 'KWD', 'KD', 1, 1, ?)"),
                 {qint64(places)});
            QVERIFY(QTest::qWaitFor([this] { return _scope->read(activeCurrenciesProvider).size() == 1; }));
        }
        _monitor->setOnline(false);
        const auto o = outcome(vouchers()->create(std::nullopt, std::nullopt, std::nullopt, std::nullopt, lines, VoucherType::journal,
                                                  QDateTime::currentDateTime()));
        if (!error.isEmpty()) {
            QVERIFY(o.failed());
            QCOMPARE(o.message, error);
            QVERIFY(rows(QStringLiteral("SELECT id FROM vouchers")).empty());
            QVERIFY(queue().empty());
            return;
        }
        QVERIFY2(!o.failed(), qPrintable(o.message));
        // Stored and sent to the cent, so the two sides are equal, not merely close.
        const auto items = rows(QStringLiteral("SELECT SUM(debit) AS d, SUM(credit) AS c FROM voucher_items"));
        QCOMPARE(items[0].read<double>(u"d"), 100.0);
        QCOMPARE(items[0].read<double>(u"c"), 100.0);
        const Json payload = *parseJson(queue().at(0).read<QString>(u"payload"));
        QCOMPARE(toJsonText(payload["items"][1]["credit"]), QStringLiteral("100.0"));
    }

    // What the server is sent for each kind of voucher when every account is known to it.
    void directCreateWireForm_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<VoucherStoreLines>("lines");
        QTest::addColumn<QString>("expected"); // the payload after the header
        QTest::newRow("receipt to revenue goes as JV with both lines")
            << VoucherType::receipt << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}
            << R"({"type":"JV","amount":100.0,"items":[{"account_id":11,"debit":100.0,"credit":0.0,"description":null},)"
               R"({"account_id":40,"debit":0.0,"credit":100.0,"description":null}]})";
        QTest::newRow("payment to expense 42 goes as EV")
            << VoucherType::payment << VoucherStoreLines{voucherStoreLine("expense", 25, 0), voucherStoreLine("cash", 0, 25)}
            << R"({"type":"EV","amount":25.0,"account_id":11,"expense_account_id":42})";
        QTest::newRow("receipt from a receivable stays RV")
            << VoucherType::receipt << VoucherStoreLines{voucherStoreLine("cash", 60, 0), voucherStoreLine("receivable", 0, 60)}
            << R"({"type":"RV","amount":60.0,"account_id":11,"contra_account_id":12})";
    }
    void directCreateWireForm()
    {
        QFETCH(QString, type);
        QFETCH(VoucherStoreLines, lines);
        QFETCH(QString, expected);
        const QString id = create(lines, type);
        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1/vouchers"));
        QCOMPARE(sent.size(), 1);
        Json body = *sent[0].json();
        const QueryRow row = voucherRow(id);
        // One key for the row, the payload and the request.
        QCOMPARE(QString::fromUtf8(sent[0].header("Idempotency-Key")), row.read<QString>(u"idempotency_key"));
        QCOMPARE(jsonString(body["idempotency_key"]), row.read<QString>(u"idempotency_key"));
        QCOMPARE(jsonString(body["voucher_date"]), QStringLiteral("2026-03-07"));
        QCOMPARE(jsonString(body["description"]), QStringLiteral("Note"));
        for (const char *header : {"voucher_date", "description", "idempotency_key"})
            body.erase(header);
        const Json wanted = *parseJson(expected);
        QCOMPARE(toJsonText(body), toJsonText(wanted));
        // The row keeps its own type; the server's id is stored.
        QCOMPARE(row.read<QString>(u"type"), type);
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(row.read<QString>(u"server_id"), QStringLiteral("1000"));
        QVERIFY(queue().empty());
        // Queued with the rows under the same key, and settled by the answer.
        const auto entries = allEntries();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].read<QString>(u"status"), QStringLiteral("completed"));
        QCOMPARE(entries[0].read<QString>(u"idempotency_key"), row.read<QString>(u"idempotency_key"));
    }

    // While a voucher's create or approval is on the wire its entry is already stored with the rows,
    // claimed for the send: a process stopped then leaves it for the push, under the same key.
    void directRequestsAreQueuedBeforeTheyAreSent()
    {
        _tenant->holdReplies(QStringLiteral("/api/v1/vouchers"));
        auto creating = vouchers()->create(std::nullopt, QStringLiteral("Note"), std::nullopt, std::nullopt,
                                           {voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::journal,
                                           QDateTime(QDate(2026, 3, 7), QTime(10, 0)));
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/vouchers")));
        auto onTheWire = allEntries();
        QCOMPARE(onTheWire.size(), size_t(1));
        QCOMPARE(onTheWire[0].read<QString>(u"status"), QStringLiteral("in_progress"));
        QCOMPARE(onTheWire[0].read<QString>(u"idempotency_key"),
                 QString::fromUtf8(_tenant->requestsTo(QStringLiteral("/api/v1/vouchers"))[0].header("Idempotency-Key")));
        _tenant->stopHolding();
        _tenant->releaseAll();
        const QString id = result(std::move(creating));

        _tenant->holdReplies(QStringLiteral("/api/v1/vouchers/{id}/approve"));
        auto approving = vouchers()->approveVoucher(id);
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/vouchers/{id}/approve")));
        onTheWire = queue();
        QCOMPARE(onTheWire.size(), size_t(1));
        QCOMPARE(onTheWire[0].read<QString>(u"status"), QStringLiteral("in_progress"));
        QCOMPARE(onTheWire[0].read<QString>(u"idempotency_key"), QStringLiteral("approve-voucher-") + id);
        _tenant->stopHolding();
        _tenant->releaseAll();
        finish(std::move(approving));
        QVERIFY(queue().empty());
        QCOMPARE(voucherRow(id).read<qint64>(u"synced"), qint64(1));
    }

    // The server stored the create but its answer was lost: an approval made then is not folded into
    // the create, which the server answers again from what it stored under the key, a draft. It goes
    // as a request of its own, once the replayed create has named the voucher.
    void anApprovalAfterALostAnswerIsSentOnItsOwn()
    {
        // The direct create: the server stores it, the answer never arrives.
        _tenant->failNext(InjectedFailure::dropAfterHandling(), QStringLiteral("/api/v1/vouchers"));
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::journal);
        QCOMPARE(_tenant->store("vouchers").size(), qsizetype(1));
        QVERIFY(!voucherRow(id).readNullable<QString>(u"server_id"));

        finish(vouchers()->approveVoucher(id));
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(2));
        QVERIFY(!parseJson(queued[0].read<QString>(u"payload"))->contains("auto_approve"));
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/vouchers/%LOCAL_") + id + QStringLiteral("%/approve"));

        push();
        push();
        QCOMPARE(_tenant->store("vouchers").size(), qsizetype(1));
        QCOMPARE(jsonString(_tenant->store("vouchers").records().front()["status"]), QStringLiteral("approved"));
        QVERIFY(queue().empty());
    }

    // Currency references never keep a voucher off the direct road; a currency the server does not
    // have yet is sent by its local id for the push to resolve. A line's cost centre goes as the
    // server knows it.
    void currencyReferencesAreSentAsTheyStand()
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, server_id) VALUES "
                            "('cur-usd', 'USD', '$', '12'), ('cur-eur', 'EUR', '€', NULL)"));
        exec(QStringLiteral("INSERT INTO cost_centers (id, server_id, name, code) VALUES ('cc-1', '31', 'Sales', 'CC-1')"));
        VoucherStoreLines lines{voucherStoreLine("expense", 37.5, 0), voucherStoreLine("cash", 0, 37.5)};
        lines[0].costCenterId = QStringLiteral("cc-1");
        lines[0].currencyId = QStringLiteral("cur-eur");
        lines[0].exchangeRate = 4.1;
        lines[0].amountCurrency = Money::fromDouble(9.15, 2);
        result(vouchers()->create(std::nullopt, std::nullopt, QStringLiteral("cur-usd"), 3.75, lines, VoucherType::journal,
                                  QDateTime(QDate(2026, 1, 2), QTime(9, 0))));
        const Json body = lastBody(QStringLiteral("/vouchers"));
        QVERIFY(body.is_object());
        QCOMPARE(toJsonText(body["currency_id"]), QStringLiteral("12"));
        QCOMPARE(toJsonText(body["exchange_rate"]), QStringLiteral("3.75"));
        QCOMPARE(jsonString(body["voucher_date"]), QStringLiteral("2026-01-02"));
        QVERIFY(body["description"].is_null());
        const Json line = body["items"][0];
        QCOMPARE(toJsonText(line["cost_center_id"]), QStringLiteral("31"));
        QCOMPARE(jsonString(line["currency_id"]), QStringLiteral("cur-eur"));
        QCOMPARE(toJsonText(line["amount_currency"]), QStringLiteral("9.15"));
        QVERIFY(!body["items"][1].contains("currency_id"));
        QVERIFY(queue().empty());
    }

    // A voucher entered while amounts are shown in another currency carries that currency, unless
    // the caller names one.
    void displayCurrencyStampsAVoucherWithoutOne()
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, server_id, is_base, exchange_rate) VALUES "
                            "('cur-syp', 'SYP', 'ل.س', '1', 1, 1), ('cur-usd', 'USD', '$', '12', 0, 13000)"));
        QVERIFY(QTest::qWaitFor([this] { return _scope->read(activeCurrenciesProvider).size() == 2; }));
        finish(_scope->notifier(displayCurrencyProvider)->setCurrency(QStringLiteral("cur-usd")));
        QVERIFY(_scope->read(displayMoneyProvider).displayCurrency());
        _monitor->setOnline(false);
        const VoucherStoreLines lines{voucherStoreLine("cash", 10, 0), voucherStoreLine("revenue", 0, 10)};
        result(vouchers()->create(std::nullopt, std::nullopt, std::nullopt, std::nullopt, lines, VoucherType::journal,
                                  QDateTime::currentDateTime()));
        result(vouchers()->create(std::nullopt, std::nullopt, QStringLiteral("cur-syp"), std::nullopt, lines, VoucherType::journal,
                                  QDateTime::currentDateTime()));
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(2));
        const Json stamped = *parseJson(queued[0].read<QString>(u"payload"));
        QCOMPARE(toJsonText(stamped["currency_id"]), QStringLiteral("12"));
        QCOMPARE(toJsonText(stamped["exchange_rate"]), QStringLiteral("13000.0"));
        const Json named = *parseJson(queued[1].read<QString>(u"payload"));
        QCOMPARE(toJsonText(named["currency_id"]), QStringLiteral("1"));
        QVERIFY(!named.contains("exchange_rate")); // no rate given with it
    }

    // What keeps a voucher off the direct road: an account or contact the server cannot be named
    // by number, or no network. It is queued with its rows, under its own key.
    void createQueuedWhenNotSendable_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("contactServerId"); // empty: no contact
        QTest::addColumn<QString>("counterAccount");
        QTest::addColumn<QString>("wireType");
        QTest::newRow("offline") << false << "" << "expense" << "EV";
        QTest::newRow("contact with a text server id") << true << "C-9" << "expense" << "EV";
        QTest::newRow("expense without server id goes as JV") << true << "" << "newexpense" << "JV";
    }
    void createQueuedWhenNotSendable()
    {
        QFETCH(bool, online);
        QFETCH(QString, contactServerId);
        QFETCH(QString, counterAccount);
        QFETCH(QString, wireType);
        _monitor->setOnline(online);
        std::optional<QString> contact;
        if (!contactServerId.isEmpty()) {
            exec(QStringLiteral("INSERT INTO contacts (id, name, server_id) VALUES ('contact-1', 'Ann', ?)"), {contactServerId});
            contact = QStringLiteral("contact-1");
        }
        const QString id = create({voucherStoreLine(counterAccount, 25, 0), voucherStoreLine("cash", 0, 25)}, VoucherType::payment, contact);
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/vouchers")).isEmpty());
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/vouchers"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), voucherRow(id).read<QString>(u"idempotency_key"));
        const Json payload = *parseJson(queued[0].read<QString>(u"payload"));
        QCOMPARE(jsonString(payload["type"]), wireType);
        if (contact)
            QCOMPARE(toJsonText(payload["contact_id"]), toJsonText(Json(contactServerId.toStdString())));
        if (wireType == u"JV") {
            QCOMPARE(jsonString(payload["items"][0]["account_id"]), counterAccount); // the local id, for the push to resolve
            QVERIFY(!payload.contains("account_id") && !payload.contains("contra_account_id"));
        }
        // With no number from the pool, a placeholder of the type.
        QVERIFY(QRegularExpression(QStringLiteral("^PV-DRAFT-[0-9A-F]{8}$")).match(voucherRow(id).read<QString>(u"voucher_number")).hasMatch());
        QCOMPARE(voucherRow(id).read<qint64>(u"synced"), qint64(0));
    }

    // However the direct send goes wrong, the stored voucher is queued under its key, and after
    // the push the server holds it once.
    void failedDirectCreateIsQueuedOnce_data()
    {
        QTest::addColumn<InjectedFailure>("failure");
        QTest::newRow("500, nothing stored") << InjectedFailure::withStatus(500);
        QTest::newRow("stored, connection lost") << InjectedFailure::dropAfterHandling();
        QTest::newRow("stored, id of another type") << InjectedFailure::wrongType("/data/id");
        QTest::newRow("stored, body not JSON") << InjectedFailure::malformedBody();
    }
    void failedDirectCreateIsQueuedOnce()
    {
        QFETCH(InjectedFailure, failure);
        _tenant->failNext(failure, QStringLiteral("/api/v1/vouchers"));
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("receivable", 0, 100)}, VoucherType::receipt);
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/vouchers")).size(), 1);
        QueryRow row = voucherRow(id);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QVERIFY(row.readNullable<QString>(u"server_id") == std::nullopt);
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), row.read<QString>(u"idempotency_key"));

        push();
        QCOMPARE(_tenant->store("vouchers").size(), qsizetype(1));
        row = voucherRow(id);
        QCOMPARE(row.read<QString>(u"server_id"), QString::number(_tenant->store("vouchers").records().front()["id"].get<qint64>()));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
    }

    void offlineApprovalFoldsIntoPendingCreate()
    {
        _monitor->setOnline(false);
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt);
        finish(vouchers()->approveVoucher(id));
        QCOMPARE(voucherRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(balance("cash"), 100.0);
        QCOMPARE(balance("revenue"), 100.0);
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        const Json payload = *parseJson(queued[0].read<QString>(u"payload"));
        QVERIFY(payload["auto_approve"] == Json(true));
        // Approved twice is refused.
        const auto again = outcome(vouchers()->approveVoucher(id));
        QCOMPARE(again.message, QStringLiteral("VoucherValidationException: Only draft vouchers can be approved"));

        push();
        QCOMPARE(_tenant->store("vouchers").size(), qsizetype(1));
        QVERIFY(_tenant->store("vouchers").records().front()["auto_approve"] == Json(true));
    }

    // An approval reads its lines with their accounts' balances and moves them line by line: a line
    // on an account an earlier line moved starts where that line left it, from the stored balance;
    // a line whose account is not stored moves nothing.
    void approvalMovesEveryLineFromWhereTheOneBeforeLeftIt_data()
    {
        QTest::addColumn<VoucherStoreLines>("lines");
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("revenue");
        QTest::newRow("two debits on one account")
            << VoucherStoreLines{voucherStoreLine("cash", 60, 0), voucherStoreLine("cash", 40, 0), voucherStoreLine("revenue", 0, 100)}
            << 110.5 << 100.0;
        QTest::newRow("a debit and a credit on one account")
            << VoucherStoreLines{voucherStoreLine("cash", 100, 0), voucherStoreLine("cash", 0, 30), voucherStoreLine("revenue", 0, 70)}
            << 80.5 << 70.0;
        QTest::newRow("an account not stored")
            << VoucherStoreLines{voucherStoreLine("cash", 25.25, 0), voucherStoreLine("gone", 0, 25.25)} << 35.75 << 0.0;
    }
    void approvalMovesEveryLineFromWhereTheOneBeforeLeftIt()
    {
        QFETCH(VoucherStoreLines, lines);
        QFETCH(double, cash);
        QFETCH(double, revenue);
        _monitor->setOnline(false);
        exec(QStringLiteral("UPDATE accounts SET current_balance = 10.5 WHERE id = 'cash'"));
        const QString id = create(lines, VoucherType::journal);
        finish(vouchers()->approveVoucher(id));
        QCOMPARE(voucherRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(balance("cash"), cash);
        QCOMPARE(balance("revenue"), revenue);
        QCOMPARE(rows(QStringLiteral("SELECT id FROM accounts WHERE id = 'gone'")).size(), size_t(0));
    }

    // The approval folds into the queued create in one statement where the engine has its JSON
    // functions, else by reading and writing the payload here: the same text either way, and a
    // payload that is no object is left as it is, the approval queued on its own.
    void bothWaysOfFoldingAnApprovalWriteTheSame_data()
    {
        QTest::addColumn<bool>("withoutJson");
        QTest::addColumn<QString>("storedPayload"); // empty: the create's own
        QTest::newRow("by the engine") << false << QString();
        QTest::newRow("read and written") << true << QString();
        QTest::newRow("no object, by the engine") << false << QStringLiteral("[1,2]");
        QTest::newRow("no object, read and written") << true << QStringLiteral("[1,2]");
        QTest::newRow("not JSON, by the engine") << false << QStringLiteral("{\"type\":");
    }
    void bothWaysOfFoldingAnApprovalWriteTheSame()
    {
        QFETCH(bool, withoutJson);
        QFETCH(QString, storedPayload);
        pretendSqliteWithoutJson(withoutJson);
        const auto restore = qScopeGuard([] { pretendSqliteWithoutJson(false); });
        _monitor->setOnline(false);
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt,
                                  QStringLiteral("c-\u00e9"));
        if (!storedPayload.isEmpty())
            exec(QStringLiteral("UPDATE sync_queue SET payload = ?"), {storedPayload});
        const QString before = queue().at(0).read<QString>(u"payload");
        finish(vouchers()->approveVoucher(id));
        const auto queued = queue();
        if (!storedPayload.isEmpty()) {
            QCOMPARE(queued.size(), size_t(2));
            QCOMPARE(queued[0].read<QString>(u"payload"), storedPayload);
            QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/vouchers/%LOCAL_") + id + QStringLiteral("%/approve"));
            return;
        }
        QCOMPARE(queued.size(), size_t(1));
        Json expected = *parseJson(before);
        expected["auto_approve"] = true;
        QCOMPARE(queued[0].read<QString>(u"payload"), toJsonText(expected));
    }

    // What decides a voucher's writes (the base currency's scale, inactive accounts, the payload's
    // server ids, the draft's status and lines) is read inside the write transaction of its job:
    // none of it runs as a transaction of its own, so no other writer comes between a read and
    // what it decides, and the file is locked once per action. Offline and online, with a contact
    // and a stamped currency, the create and the approval each.
    void createAndApprovalReadInsideTheirTransaction_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online, sent at once") << true;
    }
    void createAndApprovalReadInsideTheirTransaction()
    {
        QFETCH(bool, online);
        _monitor->setOnline(online);
        exec(QStringLiteral("INSERT INTO contacts (id, name, server_id) VALUES ('c-1', 'Customer', '77')"));
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, server_id) "
                            "VALUES ('cur-usd', 'USD', '$', 3.75, 0, '5')"));
        const auto &connection = db()->connection();
        const auto aloneIn = [&connection] {
            return connection->jobRunsOutsideTransactions(QStringLiteral("VoucherRepository.create"))
                   + connection->jobRunsOutsideTransactions(QStringLiteral("VoucherRepository.approveVoucher"));
        };
        const quint64 before = aloneIn();
        const QString id = result(vouchers()->create(QStringLiteral("c-1"), QStringLiteral("Note"), QStringLiteral("cur-usd"), 3.75,
                                                     {voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)},
                                                     VoucherType::receipt, QDateTime(QDate(2026, 3, 7), QTime(10, 0))));
        QCOMPARE(aloneIn() - before, quint64(0));
        finish(vouchers()->approveVoucher(id));
        QCOMPARE(aloneIn() - before, quint64(0));
        QCOMPARE(voucherRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(balance("cash"), 100.0);
        // Refused in its transaction, before anything is written.
        const auto again = outcome(vouchers()->approveVoucher(id));
        QCOMPARE(again.message, QStringLiteral("VoucherValidationException: Only draft vouchers can be approved"));
        QCOMPARE(balance("cash"), 100.0);
    }

    void approvalWhileCreateIsBeingSent()
    {
        _monitor->setOnline(false);
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt);
        exec(QStringLiteral("UPDATE sync_queue SET status = 'in_progress'"));
        finish(vouchers()->approveVoucher(id));
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(2));
        QVERIFY(!parseJson(queued[0].read<QString>(u"payload"))->contains("auto_approve"));
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/vouchers/%LOCAL_") + id + QStringLiteral("%/approve"));
        QCOMPARE(queued[1].read<QString>(u"operation"), QStringLiteral("update"));
        QCOMPARE(queued[1].read<QString>(u"idempotency_key"), QStringLiteral("approve-voucher-") + id);
        QCOMPARE(queued[1].read<QString>(u"payload"), toJsonText(Json{{"status", "approved"}}));
    }

    // The server's answer to the approval of a voucher it holds: a refusal (400, 422) undoes it and
    // reports the server's message; anything else leaves it approved, queued when not accepted.
    void directApprovalAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error"); // empty: the approval stands
        QTest::newRow("accepted") << 200 << "" << "";
        QTest::newRow("400 with message") << 400 << R"({"message":"X"})" << "VoucherValidationException: X";
        QTest::newRow("422 with message") << 422 << R"({"message":"X"})" << "VoucherValidationException: X";
        QTest::newRow("422 without message") << 422 << R"({"errors":{}})" << "VoucherValidationException: Server rejected approval";
        QTest::newRow("500") << 500 << R"({"message":"boom"})" << "";
    }
    void directApprovalAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        exec(QStringLiteral("UPDATE accounts SET current_balance = 7"));
        const QString id = serverKnownReceipt(false);
        if (status != 200)
            _approveAnswer = ScriptedResponse::json(status, *parseJson(body));
        const auto o = outcome(vouchers()->approveVoucher(id));
        QCOMPARE(_tenant->requestsMatching(QStringLiteral("/api/v1/vouchers/1000/approve")).size(), 1);
        const QueryRow row = voucherRow(id);
        if (!error.isEmpty()) {
            QCOMPARE(o.message, error);
            QCOMPARE(row.read<QString>(u"status"), QStringLiteral("draft"));
            QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
            QCOMPARE(balance("cash"), 7.0);
            QCOMPARE(balance("revenue"), 7.0);
            QVERIFY(queue().empty());
            return;
        }
        QVERIFY2(!o.failed(), qPrintable(o.message));
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(balance("cash"), 107.0);
        QCOMPARE(balance("revenue"), 107.0);
        const auto queued = queue();
        if (status == 200) {
            QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
            QVERIFY(queued.empty());
            return;
        }
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/vouchers/1000/approve"));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), QStringLiteral("approve-voucher-") + id);
    }

    void reversalMirrorsTheLinesAndRestoresBalances()
    {
        _monitor->setOnline(false);
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt);
        finish(vouchers()->approveVoucher(id));
        const QString number = voucherRow(id).read<QString>(u"voucher_number");
        const QString reversal = result(vouchers()->reverseVoucher(id));

        QCOMPARE(balance("cash"), 0.0);
        QCOMPARE(balance("revenue"), 0.0);
        const QueryRow original = voucherRow(id);
        QCOMPARE(original.read<QString>(u"status"), QStringLiteral("cancelled"));
        QCOMPARE(original.read<QString>(u"reversed_by_voucher_id"), reversal);
        const QueryRow r = voucherRow(reversal);
        QCOMPARE(r.read<QString>(u"description"), QStringLiteral("Reversal of ") + number);
        QCOMPARE(r.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(r.read<QString>(u"type"), VoucherType::receipt);
        QCOMPARE(r.read<QString>(u"reverse_of_id"), id);
        QCOMPARE(r.read<QString>(u"idempotency_key"), QStringLiteral("reverse-voucher-") + id);
        const auto lines = result(vouchers()->getVoucherItems(reversal));
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].accountId, QStringLiteral("cash"));
        QCOMPARE(lines[0].credit, 100.0);
        QCOMPARE(lines[1].accountId, QStringLiteral("revenue"));
        QCOMPARE(lines[1].debit, 100.0);

        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(2)); // the create (auto-approving) and the reversal
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/vouchers/%LOCAL_") + id + QStringLiteral("%/reverse"));
        QCOMPARE(queued[1].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[1].read<QString>(u"idempotency_key"), QStringLiteral("reverse-voucher-") + id);
        const Json payload = *parseJson(queued[1].read<QString>(u"payload"));
        QCOMPARE(jsonString(payload["status"]), QStringLiteral("cancelled"));
        QCOMPARE(jsonString(payload["local_reversal_id"]), reversal);
        QCOMPARE(jsonString(payload["idempotency_key"]), QStringLiteral("reverse-voucher-") + id);
        QVERIFY(payload["reversed_at"].is_string());

        // At most once, never of a reversal, never of a draft.
        QCOMPARE(outcome(vouchers()->reverseVoucher(id)).message,
                 QStringLiteral("VoucherValidationException: Only approved vouchers can be reversed"));
        exec(QStringLiteral("UPDATE vouchers SET status = 'approved' WHERE id = ?"), {id}); // as a pull may leave it
        QCOMPARE(outcome(vouchers()->reverseVoucher(id)).message, QStringLiteral("VoucherValidationException: Voucher already reversed"));
        QCOMPARE(balance("cash"), 0.0);
        QCOMPARE(outcome(vouchers()->reverseVoucher(reversal)).message,
                 QStringLiteral("VoucherValidationException: Cannot reverse a reversal voucher"));
        const QString draft = create({voucherStoreLine("cash", 5, 0), voucherStoreLine("revenue", 0, 5)}, VoucherType::receipt);
        QCOMPARE(outcome(vouchers()->reverseVoucher(draft)).message,
                 QStringLiteral("VoucherValidationException: Only approved vouchers can be reversed"));
    }

    void directReversalTakesTheServersIds()
    {
        const QString id = serverKnownReceipt(true);
        const QString reversal = result(vouchers()->reverseVoucher(id));
        QCOMPARE(jsonString(lastBody(QStringLiteral("/vouchers/1000/reverse"))["idempotency_key"]), QStringLiteral("reverse-voucher-") + id);
        QCOMPARE(voucherRow(id).read<QString>(u"reversed_by_voucher_id"), QStringLiteral("1001"));
        QCOMPARE(voucherRow(id).read<qint64>(u"synced"), qint64(1));
        QCOMPARE(voucherRow(reversal).read<QString>(u"server_id"), QStringLiteral("1001"));
        QVERIFY(queue().empty());
        QCOMPARE(result(vouchers()->resync(reversal)).outcome, VoucherResyncOutcome::alreadySynced);
    }

    // The approval of a voucher the server holds failed and waits in the queue; a reversal made
    // meanwhile must not reach the server before it (a server reverses only what it holds
    // approved). It waits too, and the push sends both in the order they were made.
    void aReversalWaitsBehindItsQueuedApproval()
    {
        const QString id = serverKnownReceipt(false);
        _approveAnswer = ScriptedResponse::json(500, Json{{"message", "boom"}});
        finish(vouchers()->approveVoucher(id));
        _approveAnswer.reset();
        result(vouchers()->reverseVoucher(id));
        QVERIFY(_tenant->requestsMatching(QStringLiteral("/api/v1/vouchers/1000/reverse")).isEmpty());
        QCOMPARE(queue().size(), size_t(2));

        push();
        QStringList sent;
        for (const RecordedRequest &r : _tenant->requests()) {
            if (r.path.startsWith(QStringLiteral("/api/v1/vouchers/1000/")))
                sent << r.path.mid(QStringLiteral("/api/v1/vouchers/1000/").size());
        }
        QCOMPARE(sent, (QStringList{"approve", "approve", "reverse"}));
        QCOMPARE(jsonString(_tenant->store("vouchers").find(1000)->value("status", Json())), QStringLiteral("cancelled"));
        QCOMPARE(voucherRow(id).read<QString>(u"status"), QStringLiteral("cancelled"));
        QVERIFY(queue().empty());
    }

    void deleteOfDrafts_data()
    {
        QTest::addColumn<bool>("serverHasIt");
        QTest::newRow("never sent") << false;
        QTest::newRow("held by the server") << true;
    }
    void deleteOfDrafts()
    {
        QFETCH(bool, serverHasIt);
        _monitor->setOnline(serverHasIt);
        const QString id = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt);
        _monitor->setOnline(true);
        _tenant->clearRequests();
        finish(vouchers()->deleteVoucher(id));
        QVERIFY(!result(vouchers()->getById(id)));
        QVERIFY(rows(QStringLiteral("SELECT id FROM voucher_items")).empty());
        QVERIFY(_tenant->requests().isEmpty()); // nothing is sent at once
        const auto queued = queue();
        if (!serverHasIt) {
            QVERIFY(queued.empty());
            return;
        }
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/vouchers/1000/cancel"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("delete"));
        QCOMPARE(queued[0].read<QString>(u"payload"), toJsonText(Json{{"server_id", "1000"}}));
        QCOMPARE(outcome(vouchers()->deleteVoucher(id)).message, QStringLiteral("VoucherValidationException: Voucher not found"));
    }

    void resyncOutcomes()
    {
        QCOMPARE(result(vouchers()->resync(QStringLiteral("missing"))).outcome, VoucherResyncOutcome::notFound);
        QCOMPARE(voucherResyncOutcomeText(VoucherResyncOutcome::alreadySynced), QStringLiteral("VoucherResyncOutcome.alreadySynced"));

        const QString known = serverKnownReceipt(false);
        QCOMPARE(result(vouchers()->resync(known)).outcome, VoucherResyncOutcome::alreadySynced);

        // A failed entry is put back at pending, nothing more.
        _monitor->setOnline(false);
        const QString failed = create({voucherStoreLine("cash", 100, 0), voucherStoreLine("revenue", 0, 100)}, VoucherType::receipt);
        exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 4, error_message = 'boom' WHERE status <> 'completed'"));
        QCOMPARE(result(vouchers()->resync(failed)).outcome, VoucherResyncOutcome::requeued);
        auto queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"status"), QStringLiteral("pending"));
        QCOMPARE(queued[0].read<qint64>(u"retry_count"), qint64(0));
        QVERIFY(queued[0].readNullable<QString>(u"error_message") == std::nullopt);

        // With nothing queued, the create is rebuilt from the rows under the voucher's own key. The
        // key may have reached the server with the draft, which a repeated create only echoes: the
        // approval goes as a request of its own, once the create has named the voucher.
        const QString payloadBefore = queued[0].read<QString>(u"payload");
        finish(vouchers()->approveVoucher(failed));
        exec(QStringLiteral("DELETE FROM sync_queue"));
        QCOMPARE(result(vouchers()->resync(failed)).outcome, VoucherResyncOutcome::requeued);
        queued = queue();
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), voucherRow(failed).read<QString>(u"idempotency_key"));
        QCOMPARE(queued[0].read<QString>(u"payload"), payloadBefore);
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/vouchers/%LOCAL_") + failed + QStringLiteral("%/approve"));
        QCOMPARE(queued[1].read<QString>(u"idempotency_key"), QStringLiteral("approve-voucher-") + failed);
    }

    // With nothing left in the queue, a voucher the server holds is told its state again: an
    // approval, or its status; the server id is one path segment, whatever it holds.
    void rebuiltPushOfAVoucherTheServerHolds_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("payload");
        QTest::newRow("approved") << true << "/vouchers/V%2F9/approve" << "POST" << R"({"status":"approved"})";
        QTest::newRow("draft") << false << "/vouchers/V%2F9" << "PUT" << R"({"status":"draft"})";
    }
    void rebuiltPushOfAVoucherTheServerHolds()
    {
        QFETCH(bool, approved);
        QFETCH(QString, endpoint);
        QFETCH(QString, method);
        QFETCH(QString, payload);
        const QString id = serverKnownReceipt(approved);
        exec(QStringLiteral("UPDATE vouchers SET server_id = 'V/9', synced = 0 WHERE id = ?"), {id});
        QCOMPARE(result(vouchers()->resync(id)).outcome, VoucherResyncOutcome::requeued);
        const auto queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), endpoint);
        QCOMPARE(queued[0].read<QString>(u"method"), method);
        QCOMPARE(queued[0].read<QString>(u"payload"), payload);
        if (approved)
            QCOMPARE(queued[0].read<QString>(u"idempotency_key"), QStringLiteral("approve-voucher-") + id);
    }

    // A reversal whose push went astray is brought back through its original's reverse entry, never
    // as a create of its own: after the push the server holds one voucher per local one.
    void resyncOfReversalNeverCreatesIt()
    {
        const QString id = serverKnownReceipt(true);
        _monitor->setOnline(false);
        const QString reversal = result(vouchers()->reverseVoucher(id));
        QCOMPARE(queue().size(), size_t(1));
        exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 9 WHERE status <> 'completed'"));
        QCOMPARE(result(vouchers()->resync(reversal)).outcome, VoucherResyncOutcome::requeued);
        auto queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"status"), QStringLiteral("pending"));

        // The entry lost altogether: queued again under the same key.
        exec(QStringLiteral("DELETE FROM sync_queue"));
        QCOMPARE(result(vouchers()->resync(reversal)).outcome, VoucherResyncOutcome::requeued);
        queued = queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("update"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/vouchers/1000/reverse"));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), QStringLiteral("reverse-voucher-") + id);

        _monitor->setOnline(true);
        push();
        QCOMPARE(_tenant->store("vouchers").size(), qsizetype(2));
        // Once more: the server answers the same key once.
        QCOMPARE(result(vouchers()->resync(reversal)).outcome, VoucherResyncOutcome::requeued);
        push();
        QCOMPARE(_tenant->store("vouchers").size(), qsizetype(2));
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/vouchers")).size() == 1);
    }

    // An account deleted before the server ever had it never reaches the server.
    void deletedUnsentAccountNeverReachesTheServer()
    {
        auto accounts = _scope->read(accountRepositoryProvider);
        NewAccount a;
        a.code = QStringLiteral("1190");
        a.name = QStringLiteral("Spare");
        a.nature = AccountNature::debit;
        a.type = AccountType::asset;
        const QString gone = result(accounts->create(a));
        a.code = QStringLiteral("1191");
        const QString kept = result(accounts->create(a));
        finish(accounts->remove(gone));
        push();
        QCOMPARE(_tenant->store("accounts").size(), qsizetype(1));
        QCOMPARE(jsonString(_tenant->store("accounts").records().front()["code"]), QStringLiteral("1191"));
        QVERIFY(result(accounts->getById(kept))->serverId.has_value());
        QVERIFY(queue().empty());
    }
};

VELMORA_TEST_GUILESS_MAIN(VoucherStoreTest)
#include "tst_voucher_store.moc"
