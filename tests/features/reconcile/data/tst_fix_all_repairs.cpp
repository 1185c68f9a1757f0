// The three repairs only the fix-all makes, on a migrated database with the real queue and engine
// of a device signed in to the fake tenant on 127.0.0.1: the reference walk over a payload (check
// only and rewriting), the create rebuilt from a local row and queued, the queue or archived entry
// revived with its references turned into server ids, and the local row deleted under the server's
// authority with its lines and queue entries.
#include "core/db/database_test_support.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/fix_all_plan.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Device-made ids of the rows the tests write.
const QString kContactSynced = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString kContactUnsynced = QStringLiteral("c0000000-0000-4000-8000-000000000002");
const QString kAccountA = QStringLiteral("a0000000-0000-4000-8000-00000000000a");
const QString kAccountB = QStringLiteral("a0000000-0000-4000-8000-00000000000b");
const QString kAccountUnsynced = QStringLiteral("a0000000-0000-4000-8000-00000000000c");
const QString kProductSynced = QStringLiteral("p0000000-0000-4000-8000-000000000001");
const QString kMissing = QStringLiteral("f0000000-0000-4000-8000-00000000dead");
const QString kVoucher = QStringLiteral("v0000000-0000-4000-8000-000000000001");

Divergence unsynced(const QString &entity, const QString &localId)
{
    Divergence d;
    d.entity = entity;
    d.id = localId;
    d.localUuid = localId;
    d.title = localId;
    d.category = DivergenceCategory::unsyncedLocal;
    d.cause = DivergenceCause::pendingPush;
    d.suggestedFix = DivergenceFixAction::pushToServer;
    d.severity = DivergenceSeverity::needsConfirm;
    return d;
}

Divergence onlyLocal(const QString &entity, const QString &localId)
{
    Divergence d = unsynced(entity, localId);
    d.id = QStringLiteral("9999");
    d.category = DivergenceCategory::onlyLocal;
    d.cause = DivergenceCause::serverDeletedMissedLocally;
    return d;
}

QString arabicRefused(const QString &reference)
{
    return QStringLiteral("لا يمكن الحذف — توجد مراجع محلية إلزامية مرتبطة بهذا الصف (") + reference
           + QStringLiteral("). راجع البيانات المرتبطة أولاً.");
}

} // namespace

class FixAllRepairsTest : public QObject {
    Q_OBJECT

    SyncFixture f;

    std::shared_ptr<DivergenceReconciler> reconciler() { return f.scope().read(divergenceReconcilerProvider); }
    std::shared_ptr<AppDatabase> db() { return f.db(); }
    // The first column of the first row as text: "<null>" for NULL, "<none>" without a row.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    int count(const QString &sql, SqlArgs args = {}) { return value(sql, std::move(args)).toInt(); }

    void contact(const QString &id, std::optional<QString> serverId, const QString &name = QStringLiteral("Contact"),
                 std::optional<QString> key = std::nullopt)
    {
        f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer, phone, email, idempotency_key) "
                              "VALUES (?, ?, ?, 1, '0100', '', ?)"),
               {id, SqlValue(serverId), name, SqlValue(key)});
    }
    void account(const QString &id, std::optional<QString> serverId, std::optional<QString> parent = std::nullopt)
    {
        f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, parent_id) "
                              "VALUES (?, ?, ?, 'Cash', 'asset', 'debit', ?)"),
               {id, SqlValue(serverId), id.right(4), SqlValue(parent)});
    }
    void voucher(const QString &id, const QString &type, const std::vector<std::tuple<QString, double, double>> &lines)
    {
        f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, status, description) "
                              "VALUES (?, 'V-1', ?, ?, 'approved', 'Rent')"),
               {id, type, qint64(1767268800)}); // 2026-01-01 12:00 UTC
        int n = 0;
        for (const auto &[accountId, debit, credit] : lines)
            f.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                                  "VALUES (?, ?, ?, '', ?, ?)"),
                   {QString(id + QStringLiteral("-l") + QString::number(n++)), id, accountId, debit, credit});
    }
    void queueEntry(const QString &entityType, const QString &entityId, const QString &payload,
                    const QString &status = QStringLiteral("failed"))
    {
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, "
                              "retry_count, error_message, idempotency_key, next_attempt_at) VALUES (?, ?, 'create', ?, '/x', 'POST', ?, 3, "
                              "'boom', 'entry-key', 4102444800)"),
               {entityType, entityId, payload, status});
    }
    void archiveEntry(const QString &entityType, const QString &entityId, const QString &payload)
    {
        f.exec(QStringLiteral("INSERT INTO sync_archive (entity_type, entity_id, operation, payload, endpoint, method, "
                              "error_message, retry_count, error_code, original_created_at) VALUES (?, ?, 'create', ?, '/x', "
                              "'POST', 'gone', 5, 'FK', 1700000000)"),
               {entityType, entityId, payload});
    }
    Json queuedPayload(const QString &entityId)
    {
        return parseJson(value(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_id = ?"), {entityId})).value_or(Json());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.start());
        contact(kContactSynced, QStringLiteral("77"));
        contact(kContactUnsynced, std::nullopt);
        account(kAccountA, QStringLiteral("501"));
        account(kAccountB, QStringLiteral("ACC-9"));
        account(kAccountUnsynced, std::nullopt);
        f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES (?, '31', 'Tea', 2)"),
               {kProductSynced});
    }
    void cleanup() { f.stop(); }

    void theWalkReportsOnlyLocalIdsThatDoNotResolve_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("rewritten");
        const QString noDash = QString(36, QLatin1Char('x'));
        QTest::newRow("36 characters without a dash") << "order" << "{\"contact_id\":\"" + noDash + "\"}" << QStringList()
                                                      << "{\"contact_id\":\"" + noDash + "\"}";
        QTest::newRow("an integer id") << "order" << "{\"contact_id\":1005}" << QStringList() << "{\"contact_id\":1005}";
        QTest::newRow("an unsynced contact") << "order" << "{\"customer_id\":\"" + kContactUnsynced + "\"}"
                                             << QStringList{"customer_id"} << "{\"customer_id\":\"" + kContactUnsynced + "\"}";
        QTest::newRow("a synced contact becomes its integer id")
            << "order" << "{\"contact_id\":\"" + kContactSynced + "\"}" << QStringList() << "{\"contact_id\":77}";
        QTest::newRow("a text server id stays text")
            << "voucher" << "{\"account_id\":\"" + kAccountB + "\"}" << QStringList() << "{\"account_id\":\"ACC-9\"}";
        QTest::newRow("a missing line reference")
            << "order"
            << "{\"items\":[{\"product_id\":\"" + kProductSynced + "\"},{\"product_id\":\"" + kMissing + "\"},\"text\"]}"
            << QStringList{"items[1].product_id"}
            << "{\"items\":[{\"product_id\":31},{\"product_id\":\"" + kMissing + "\"},\"text\"]}";
        QTest::newRow("an account's parent") << "account" << "{\"parent_id\":\"" + kAccountUnsynced + "\"}"
                                             << QStringList{"parent_id"} << "{\"parent_id\":\"" + kAccountUnsynced + "\"}";
        QTest::newRow("a contact has no parent reference")
            << "contact" << "{\"parent_id\":\"" + kAccountUnsynced + "\"}" << QStringList()
            << "{\"parent_id\":\"" + kAccountUnsynced + "\"}";
        QTest::newRow("keys in their order, lines last")
            << "order"
            << "{\"items\":[{\"unit_id\":\"" + kMissing + "\"}],\"account_id\":\"" + kMissing + "\",\"contact_id\":\"" + kMissing
                   + "\"}"
            << QStringList{"contact_id", "account_id", "items[0].unit_id"}
            << "{\"items\":[{\"unit_id\":\"" + kMissing + "\"}],\"account_id\":\"" + kMissing + "\",\"contact_id\":\"" + kMissing
                   + "\"}";
    }
    void theWalkReportsOnlyLocalIdsThatDoNotResolve()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, payload);
        QFETCH(QStringList, missing);
        QFETCH(QString, rewritten);
        auto checked = std::make_shared<Json>(*parseJson(payload));
        QCOMPARE(result(DivergenceReconciler::_walkPayloadFksMap(*db(), entityType, checked, false)), missing);
        QCOMPARE(toJsonText(*checked), payload);
        auto changed = std::make_shared<Json>(*parseJson(payload));
        QCOMPARE(result(DivergenceReconciler::_walkPayloadFksMap(*db(), entityType, changed, true)), missing);
        QCOMPARE(toJsonText(*changed), rewritten);
    }

    void aVoucherIsRebuiltWithTheAccountsOfItsType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("contra");
        QTest::addColumn<double>("amount");
        QTest::newRow("payment: the credited account first") << "PV" << "\"ACC-9\"" << "501" << 100.0;
        QTest::newRow("receipt: the debited account first") << "RV" << "501" << "\"ACC-9\"" << 100.0;
        QTest::newRow("expense") << "EV" << "501" << "\"ACC-9\"" << 100.0;
        // A three-place shop's amount goes with its third place, not taken to the cent.
        QTest::newRow("three places") << "PV" << "\"ACC-9\"" << "501" << 1.005;
    }
    void aVoucherIsRebuiltWithTheAccountsOfItsType()
    {
        QFETCH(QString, type);
        QFETCH(QString, account);
        QFETCH(QString, contra);
        QFETCH(double, amount);
        // A three-place shop; the counter accounts are a payable and a receivable, so a payment
        // and a receipt go as the two-sided vouchers their create sends.
        f.exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                              "VALUES ('kwd', 'KWD', 'KD', 1, 1, 3)"));
        f.exec(QStringLiteral("UPDATE accounts SET sub_type = 'liability_payable' WHERE id = ?"), {kAccountA});
        f.exec(QStringLiteral("UPDATE accounts SET sub_type = 'asset_receivable' WHERE id = ?"), {kAccountB});
        voucher(kVoucher, type, {{kAccountA, amount, 0.0}, {kAccountB, 0.0, amount}});
        QCOMPARE(result(reconciler()->_reEnqueueForPush(unsynced(QStringLiteral("vouchers"), kVoucher))).outcome,
                 ReconcileOutcome::success);
        const Json payload = queuedPayload(kVoucher);
        QCOMPARE(toJsonText(payload.value("amount", Json())), toJsonText(Json(amount)));
        QVERIFY(payload["amount"].is_number_float());
        QCOMPARE(QString::fromStdString(payload["account_id"].dump()), account);
        QCOMPARE(QString::fromStdString(payload["contra_account_id"].dump()), contra);
        QVERIFY(!payload.contains("items"));
        QCOMPARE(toJsonText(payload.value("voucher_date", Json())), toJsonText(Json("2026-01-01")));
        QCOMPARE(toJsonText(payload.value("auto_approve", Json())), toJsonText(Json(true)));
        const QString key = value(QStringLiteral("SELECT idempotency_key FROM vouchers WHERE id = ?"), {kVoucher});
        QVERIFY(!key.isEmpty() && key != QLatin1String("<null>"));
        QCOMPARE(toJsonText(payload.value("idempotency_key", Json())), toJsonText(Json(key.toStdString())));
        QCOMPARE(value(QStringLiteral("SELECT idempotency_key || ' ' || endpoint || ' ' || entity_type || ' ' || priority "
                                      "FROM sync_queue WHERE entity_id = ?"),
                       {kVoucher}),
                 key + QStringLiteral(" /vouchers voucher 1"));
    }

    void aJournalVoucherSendsItsLines()
    {
        voucher(kVoucher, QStringLiteral("JV"), {{kAccountA, 40.5, 0.0}, {kAccountUnsynced, 0.0, 40.5}});
        QCOMPARE(result(reconciler()->_reEnqueueForPush(unsynced(QStringLiteral("vouchers"), kVoucher))).outcome,
                 ReconcileOutcome::success);
        const Json payload = queuedPayload(kVoucher);
        QVERIFY(!payload.contains("amount"));
        QCOMPARE(payload["items"].size(), size_t(2));
        QCOMPARE(toJsonText(payload["items"][0]["account_id"]), toJsonText(Json(501)));
        // An account the server does not know yet keeps its local id for the engine to replace.
        QCOMPARE(toJsonText(payload["items"][1]["account_id"]), toJsonText(Json(kAccountUnsynced.toStdString())));
        QCOMPARE(toJsonText(payload["items"][1]["credit"]), toJsonText(Json(40.5)));
    }

    void aVoucherWithoutLinesIsNotQueued()
    {
        voucher(kVoucher, QStringLiteral("PV"), {});
        const ReconcileResult r = result(reconciler()->_reEnqueueForPush(unsynced(QStringLiteral("vouchers"), kVoucher)));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("تعذّر إعادة بناء حمولة الرفع — الصفوف المرجعية ناقصة."));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), 0);
    }

    void aQueuedRecordIsResetNeverDoubled()
    {
        queueEntry(QStringLiteral("contact"), kContactUnsynced, QStringLiteral("{}"));
        QCOMPARE(result(reconciler()->_reEnqueueForPush(unsynced(QStringLiteral("contacts"), kContactUnsynced))).outcome,
                 ReconcileOutcome::success);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) || ' ' || status || ' ' || retry_count || ' ' || IFNULL(error_message, '-') "
                                      "|| ' ' || IFNULL(next_attempt_at, 'due') FROM sync_queue WHERE entity_id = ?"),
                       {kContactUnsynced}),
                 QStringLiteral("1 pending 0 - due"));
    }

    // As the contact's create sends it: the name under both names, an empty e-mail not at all,
    // then the kind and the row's key.
    void aContactIsRebuiltFromItsRow()
    {
        f.exec(QStringLiteral("UPDATE contacts SET name = ?, idempotency_key = 'contact-key' WHERE id = ?"),
               {QStringLiteral("سالم"), kContactUnsynced});
        QCOMPARE(result(reconciler()->_reEnqueueForPush(unsynced(QStringLiteral("contacts"), kContactUnsynced))).outcome,
                 ReconcileOutcome::success);
        QCOMPARE(toJsonText(queuedPayload(kContactUnsynced)),
                 QStringLiteral("{\"name_ar\":\"سالم\",\"name_en\":\"سالم\",\"is_customer\":true,\"is_supplier\":false,"
                                "\"is_employee\":false,\"phone\":\"0100\",\"contact_type\":\"individual\","
                                "\"idempotency_key\":\"contact-key\"}"));
        QCOMPARE(value(QStringLiteral("SELECT idempotency_key || ' ' || endpoint || ' ' || operation FROM sync_queue")),
                 QStringLiteral("contact-key /contacts create"));
    }

    // A product without a code goes as its create sends one: "code" null, never an empty text; a
    // category the server does not know yet keeps its local id for the push to swap.
    void aProductWithoutACodeIsRebuiltAsItsCreateSendsIt()
    {
        const QString id = QStringLiteral("p0000000-0000-4000-8000-000000000002");
        f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, category_id, code) VALUES (?, ?, 3.5, ?, NULL)"),
               {id, QStringLiteral("شاي"), kMissing});
        QCOMPARE(result(reconciler()->_reEnqueueForPush(unsynced(QStringLiteral("products"), id))).outcome,
                 ReconcileOutcome::success);
        const Json payload = queuedPayload(id);
        QCOMPARE(toJsonText(payload["local_id"]), toJsonText(Json(id.toStdString())));
        QCOMPARE(toJsonText(payload["name"]), toJsonText(Json("شاي")));
        QVERIFY(payload.contains("code"));
        QVERIFY(payload["code"].is_null());
        QCOMPARE(toJsonText(payload["selling_price"]), toJsonText(Json(3.5)));
        QCOMPARE(toJsonText(payload["discount_type"]), toJsonText(Json("flat")));
        QCOMPARE(toJsonText(payload["category_id"]), toJsonText(Json(kMissing.toStdString())));
        QCOMPARE(toJsonText(payload["unit_type"]), toJsonText(Json("piece")));
        // Left out while it holds nothing, as the create leaves it.
        QVERIFY(!payload.contains("pricing_currency_id"));
        QCOMPARE(value(QStringLiteral("SELECT idempotency_key || ' ' || endpoint FROM sync_queue")),
                 QStringLiteral("create-product-") + id + QStringLiteral(" /product/store"));
    }

    void anArchivedEntryIsRevivedWithServerIdsAndTheRowsKey_data()
    {
        QTest::addColumn<bool>("rowHasKey");
        QTest::newRow("the row's key") << true;
        QTest::newRow("a new key when the row has none") << false;
    }
    void anArchivedEntryIsRevivedWithServerIdsAndTheRowsKey()
    {
        QFETCH(bool, rowHasKey);
        const QString id = QStringLiteral("c0000000-0000-4000-8000-000000000003");
        contact(id, std::nullopt, QStringLiteral("Late"), rowHasKey ? std::optional<QString>(QStringLiteral("row-key")) : std::nullopt);
        archiveEntry(QStringLiteral("contact"), id, "{\"name\":\"Late\",\"account_id\":\"" + kAccountA + "\"}");
        const ReconcileResult r = result(reconciler()->_fkReResolveAndRevive(unsynced(QStringLiteral("contacts"), id)));
        QCOMPARE(r.outcome, ReconcileOutcome::success);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_archive")), 0);
        QCOMPARE(value(QStringLiteral("SELECT status || ' ' || retry_count || ' ' || priority || ' ' || created_at FROM sync_queue "
                                      "WHERE entity_id = ?"),
                       {id}),
                 QStringLiteral("pending 0 1 1700000000"));
        QCOMPARE(toJsonText(queuedPayload(id)), QStringLiteral("{\"name\":\"Late\",\"account_id\":501}"));
        const QString key = value(QStringLiteral("SELECT idempotency_key FROM sync_queue WHERE entity_id = ?"), {id});
        if (rowHasKey)
            QCOMPARE(key, QStringLiteral("row-key"));
        else
            QCOMPARE(key.size(), 36);
    }

    void aRevivalThatStillMissesAParentKeepsTheEntry_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error");
        const QString unresolved = "{\"contact_id\":\"" + kContactUnsynced + "\",\"items\":[{\"account_id\":\"" + kAccountUnsynced + "\"}]}";
        const QString missingText = QStringLiteral("المرجع الأب (contact_id، items[0].account_id) ما زال غير متوفر — يتطلب مراجعة يدوية.");
        QTest::newRow("queued, unresolved") << false << unresolved << missingText;
        QTest::newRow("archived, unresolved") << true << unresolved << missingText;
        QTest::newRow("queued, not JSON") << false << "{not json" << QStringLiteral("المرجع الأب (payload) ما زال غير متوفر — يتطلب مراجعة يدوية.");
    }
    void aRevivalThatStillMissesAParentKeepsTheEntry()
    {
        QFETCH(bool, archived);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        if (archived)
            archiveEntry(QStringLiteral("order"), kVoucher, payload);
        else
            queueEntry(QStringLiteral("order"), kVoucher, payload);
        const ReconcileResult r = result(reconciler()->_fkReResolveAndRevive(unsynced(QStringLiteral("orders"), kVoucher)));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error.value_or(QString()), error);
        QCOMPARE(value(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_id = ?"), {kVoucher}), payload);
        QCOMPARE(value(QStringLiteral("SELECT status FROM sync_queue WHERE entity_id = ?"), {kVoucher}),
                 archived ? QStringLiteral("pending") : QStringLiteral("failed"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_archive")), 0);
    }

    void aRevivalWithoutAnyEntryFails()
    {
        const ReconcileResult r = result(reconciler()->_fkReResolveAndRevive(unsynced(QStringLiteral("orders"), kVoucher)));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("لا يوجد صف في قائمة الرفع أو الأرشيف لهذا العنصر."));
    }

    void aQueuedEntryIsRewrittenAndSetPending()
    {
        queueEntry(QStringLiteral("order"), kVoucher, "{\"customer_id\":\"" + kContactSynced + "\"}");
        QCOMPARE(result(reconciler()->_fkReResolveAndRevive(unsynced(QStringLiteral("orders"), kVoucher))).outcome,
                 ReconcileOutcome::success);
        QCOMPARE(value(QStringLiteral("SELECT payload || ' ' || status || ' ' || retry_count || ' ' || IFNULL(error_message, '-') "
                                      "|| ' ' || idempotency_key || ' ' || IFNULL(next_attempt_at, 'due') FROM sync_queue")),
                 QStringLiteral("{\"customer_id\":77} pending 0 - entry-key due"));
    }

    void aVoucherGoesWithItsLinesAndQueueEntries()
    {
        voucher(kVoucher, QStringLiteral("JV"), {{kAccountA, 1, 0}, {kAccountB, 0, 0.5}, {kAccountB, 0, 0.5}});
        // A draft: one approved here moved balances and stays (moneyCompletedHereIsNeverDeleted).
        f.exec(QStringLiteral("UPDATE vouchers SET status = 'draft' WHERE id = ?"), {kVoucher});
        queueEntry(QStringLiteral("voucher"), kVoucher, QStringLiteral("{}"), QStringLiteral("pending"));
        archiveEntry(QStringLiteral("voucher"), kVoucher, QStringLiteral("{}"));
        const ReconcileResult r = result(reconciler()->_deleteLocalServerAuthority(onlyLocal(QStringLiteral("vouchers"), kVoucher)));
        QCOMPARE(r.outcome, ReconcileOutcome::success);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM voucher_items")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_archive")), 1);
        // Gone already: nothing to do, and that is a success.
        QCOMPARE(result(reconciler()->_deleteLocalServerAuthority(onlyLocal(QStringLiteral("vouchers"), kVoucher))).outcome,
                 ReconcileOutcome::success);
    }

    // No deletion under the server's authority takes a document whose money was completed on this
    // device: it is left to a person, told why, with its rows and queue entries; a draft goes.
    void moneyCompletedHereIsNeverDeleted_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("insert"); // the row, its one ? the id
        QTest::addColumn<bool>("kept");
        QTest::newRow("a cash sale") << "orders"
                                     << "INSERT INTO orders (id, order_amount, order_status, paid_amount, server_id) "
                                        "VALUES (?, 20, 'completed', 20, '9')"
                                     << true;
        QTest::newRow("a supplier payment") << "supplier_payments"
                                            << "INSERT INTO supplier_payments (id, supplier_id, payment_account_id, amount, "
                                               "payment_method, payment_date, server_id) VALUES (?, 's', 'a', 30, 'cash', 0, '9')"
                                            << true;
        QTest::newRow("an approved voucher") << "vouchers"
                                             << "INSERT INTO vouchers (id, voucher_number, type, voucher_date, status, server_id) "
                                                "VALUES (?, 'V-9', 'RV', 0, 'approved', '9')"
                                             << true;
        QTest::newRow("an approved sales return") << "sales_returns"
                                                  << "INSERT INTO sales_returns (id, return_number, return_date, status, server_id) "
                                                     "VALUES (?, 'SR-9', 0, 'approved', '9')"
                                                  << true;
        QTest::newRow("a purchase invoice") << "purchase_invoices"
                                            << "INSERT INTO purchase_invoices (id, invoice_number, invoice_date, status, total, server_id) "
                                               "VALUES (?, 'PI-9', 0, 'approved', 50, '9')"
                                            << true;
        QTest::newRow("a draft voucher") << "vouchers"
                                         << "INSERT INTO vouchers (id, voucher_number, type, voucher_date, status, server_id) "
                                            "VALUES (?, 'V-9', 'RV', 0, 'draft', '9')"
                                         << false;
        QTest::newRow("a draft sales return") << "sales_returns"
                                              << "INSERT INTO sales_returns (id, return_number, return_date, status, server_id) "
                                                 "VALUES (?, 'SR-9', 0, 'draft', '9')"
                                              << false;
    }
    void moneyCompletedHereIsNeverDeleted()
    {
        QFETCH(QString, table);
        QFETCH(QString, insert);
        QFETCH(bool, kept);
        const QString id = QStringLiteral("d0000000-0000-4000-8000-00000000000d");
        f.exec(insert, {id});
        queueEntry(DivergenceReconciler::_entityPluralToSingular(table), id, QStringLiteral("{}"));
        const ReconcileResult r = result(reconciler()->_deleteLocalServerAuthority(onlyLocal(table, id)));
        QCOMPARE(r.outcome, kept ? ReconcileOutcome::skippedManualOnly : ReconcileOutcome::success);
        QCOMPARE(r.error.has_value(), kept);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ") + table), kept ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), kept ? 1 : 0);
    }

    void aParentCategoryIsDetachedFromChildrenAndProducts()
    {
        const QString parent = QStringLiteral("k0000000-0000-4000-8000-000000000001");
        f.exec(QStringLiteral("INSERT INTO categories (id, server_id, name) VALUES (?, '5', 'Drinks')"), {parent});
        f.exec(QStringLiteral("INSERT INTO categories (id, name, parent_id) VALUES ('child-1', 'Tea', ?), ('child-2', 'Juice', ?)"),
               {parent, parent});
        f.exec(QStringLiteral("UPDATE products SET category_id = ? WHERE id = ?"), {parent, kProductSynced});
        QCOMPARE(result(reconciler()->_deleteLocalServerAuthority(onlyLocal(QStringLiteral("categories"), parent))).outcome,
                 ReconcileOutcome::success);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE parent_id IS NULL")), 2);
        QCOMPARE(value(QStringLiteral("SELECT category_id FROM products WHERE id = ?"), {kProductSynced}), QStringLiteral("<null>"));
    }

    void aMandatoryReferenceRefusesTheWholeDelete()
    {
        // accounts.parent_id (nullable) comes before voucher_items.account_id (NOT NULL).
        account(QStringLiteral("child-account"), std::nullopt, kAccountA);
        voucher(kVoucher, QStringLiteral("JV"), {{kAccountA, 1, 0}});
        const ReconcileResult r = result(reconciler()->_deleteLocalServerAuthority(onlyLocal(QStringLiteral("accounts"), kAccountA)));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error.value_or(QString()), arabicRefused(QStringLiteral("voucher_items.account_id")));
        QCOMPARE(value(QStringLiteral("SELECT parent_id FROM accounts WHERE id = 'child-account'")), kAccountA);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE id = ?"), {kAccountA}), 1);
    }

    void aDeleteWithoutLocalIdFails()
    {
        Divergence d = onlyLocal(QStringLiteral("contacts"), kContactSynced);
        d.localUuid.reset();
        const ReconcileResult r = result(reconciler()->_deleteLocalServerAuthority(d));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("no localUuid to delete"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 2);
    }
};

VELMORA_TEST_GUILESS_MAIN(FixAllRepairsTest)
#include "tst_fix_all_repairs.moc"
