// A create the server never got, its queue entry lost, is made again by the fix-all: each kind of
// record is made through its own store on a device of a small shop pulled from the fake tenant on
// 127.0.0.1 (offline, so the create waits in the queue), its queued create taken and its entry
// dropped; the rebuilt create must be that one, member by member and under the same key, and the
// tenant must then take it.
#include "core/db/database_test_support.h"
#include "features/accounts/data/account_repository.h"
#include "features/contacts/data/contact_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// One create as it stands in sync_queue. It is held by value, so the copy taken before the row is
// deleted can still be compared with the rebuilt one.
struct QueuedCreate {
    Json payload;
    // The idempotency key. It has to survive the rebuild, because a repeated create under a new
    // key would look to a server like a second record.
    QString key;
    QString endpoint;
};

// Builds the divergence by hand instead of finding it with a scan, so the test reaches the
// re-enqueue step directly. The table name serves as the entity, and the local id fills id,
// localUuid and title alike; no server id is set, as the record has none yet.
Divergence lostCreate(const QString &table, const QString &localId)
{
    Divergence d;
    d.entity = table;
    d.id = localId;
    d.localUuid = localId;
    d.title = localId;
    d.category = DivergenceCategory::unsyncedLocal;
    d.cause = DivergenceCause::pendingPush;
    d.suggestedFix = DivergenceFixAction::pushToServer;
    d.severity = DivergenceSeverity::needsConfirm;
    return d;
}

// Every member that is missing, added or holds another value (its JSON text compared, so a server
// id sent as a number is not taken for one sent as a text).
QStringList memberDifferences(const Json &rebuilt, const Json &original)
{
    // An empty list means both payloads agree. With original {"a":1,"b":2} and rebuilt
    // {"a":"1","c":3} it holds three entries: a differs (text against number), b is missing, c is
    // added.
    QStringList out;
    for (auto it = original.begin(); it != original.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const auto found = rebuilt.find(it.key());
        // A nested object or array is compared whole as one text, so a difference deep inside it
        // is reported once, under its top-level key.
        if (found == rebuilt.end())
            out << key + QStringLiteral(": missing (the create sends ") + toJsonText(it.value()) + QLatin1Char(')');
        else if (toJsonText(*found) != toJsonText(it.value()))
            out << key + QStringLiteral(": ") + toJsonText(*found) + QStringLiteral(" where the create sends ") + toJsonText(it.value());
    }
    // The first pass walks only the original's keys and cannot see additions. Keys present in both
    // were compared there, so here absence is the only thing to look for.
    for (auto it = rebuilt.begin(); it != rebuilt.end(); ++it) {
        if (!original.contains(it.key()))
            out << QString::fromStdString(it.key()) + QStringLiteral(": ") + toJsonText(it.value())
                       + QStringLiteral(" which the create does not send");
    }
    return out;
}

} // namespace

// Each data row runs between its own init and cleanup. The helpers all go through _f, so making,
// reading and reconciling happen on the same device.
class FixAllRebuildTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

    SyncFixture &a() { return _f.a(); }
    // The shop knows its records by server id while the stores are given local ids, so each
    // reference is translated through the device's own table.
    QString local(const char *table, qint64 serverId) { return a().localIdOf(QString::fromLatin1(table), serverId); }
    std::shared_ptr<AppDatabase> db() { return a().db(); }

    // Reads the one create queued for a record. Other operations on the same record are left out
    // by the query.
    std::optional<QueuedCreate> queuedCreate(const QString &id)
    {
        const auto rows = result(db()->customSelect(QStringLiteral("SELECT payload, idempotency_key, endpoint FROM sync_queue "
                                                                  "WHERE entity_id = ? AND operation = 'create'"),
                                                    {id})
                                     .get());
        // No row means nothing is queued and two mean a duplicate; both come back as nullopt and
        // fail the caller's QVERIFY.
        if (rows.size() != 1)
            return std::nullopt;
        return QueuedCreate{parseJson(rows.front().readNullable<QString>(u"payload").value_or(QString())).value_or(Json()),
                            rows.front().readNullable<QString>(u"idempotency_key").value_or(QString()),
                            rows.front().readNullable<QString>(u"endpoint").value_or(QString())};
    }

    // The record of the row's kind, made through its store with every field its form offers.
    QString make(const QString &kind)
    {
        // Returns the new record's local id. Each if handles one kind; "journal" matches none of
        // them and falls through to the last return.
        const FieldShop &s = _f.shop();
        if (kind == QLatin1String("contact")) {
            return result(a().scope().read(contactRepositoryProvider)
                              ->create({.name = QStringLiteral("مؤسسة النور"),
                                        .phone = QStringLiteral("+96550001122"),
                                        .address = QStringLiteral("Souq Al-Mubarakiya"),
                                        .taxNumber = QStringLiteral("TX-3301"),
                                        .isCustomer = true,
                                        .isSupplier = true}));
        }
        // The numbers all differ (1.25, 0.875, 12, 5, 0.1 and so on), so a rebuild that swaps two
        // of these fields cannot yield an equal payload by chance.
        if (kind == QLatin1String("product")) {
            // No code, opening stock (which goes to the shop's warehouse) and a price in dollars.
            return result(a().scope().read(productRepositoryProvider)
                              ->create(std::nullopt, QStringLiteral("Green tea"), QStringLiteral("شاي أخضر"), 1.25,
                                       {.purchasePrice = 0.875,
                                        .quantity = 12,
                                        .tax = 5,
                                        .discount = 0.1,
                                        .categoryId = local("categories", s.drinks),
                                        .brandId = local("brands", s.acme),
                                        .unitId = local("units", s.box),
                                        .reorderLevel = 3,
                                        .expiryDate = QDateTime(QDate(2027, 6, 30), QTime(0, 0)),
                                        .expiryAlertDays = 14,
                                        .multiUnitEnabled = true,
                                        .pricingCurrencyId = local("currencies", s.usd),
                                        .priceInPricingCurrency = 4.05}));
        }
        if (kind == QLatin1String("account")) {
            // The parent is an account pulled with the shop, so this create refers to a record
            // that already has a server id.
            return result(a().scope().read(accountRepositoryProvider)
                              ->create({.code = QStringLiteral("1109"),
                                        .name = QStringLiteral("Petty cash"),
                                        .nameAr = QStringLiteral("العهدة النثرية"),
                                        .nature = QStringLiteral("debit"),
                                        .parentId = local("accounts", s.cash),
                                        .subType = QStringLiteral("asset_cash"),
                                        .type = QStringLiteral("asset"),
                                        .openingBalance = Money::fromDouble(15.5, 3),
                                        .reconcile = true}));
        }
        auto vouchers = a().scope().read(voucherRepositoryProvider);
        // Both voucher kinds share this fixed moment. It is not midnight, so a time of day lost in
        // the rebuild shows up wherever the payload carries one.
        const QDateTime day(QDate(2024, 3, 5), QTime(10, 0));
        if (kind == QLatin1String("receipt")) {
            // From a customer made on this device, whose server id the push has yet to learn.
            const QString walkIn = result(a().scope().read(contactRepositoryProvider)->create({.name = QStringLiteral("Walk-in"), .isCustomer = true}));
            // Cash is debited 40.125 and the receivable credited 40.125, so the voucher balances;
            // three decimals keep the last digit. The lines leave description and cost centre
            // unset. The customer's own create has another entity id, so deleting the voucher's
            // queue entry leaves it waiting.
            return result(vouchers->create(walkIn, QStringLiteral("دفعة على الحساب"), std::nullopt, std::nullopt,
                                           {VoucherItemInput{.accountId = local("accounts", s.cash),
                                                             .debit = Money::fromDouble(40.125, 3),
                                                             .credit = Money::zero(3)},
                                            VoucherItemInput{.accountId = local("accounts", s.receivable),
                                                             .debit = Money::zero(3),
                                                             .credit = Money::fromDouble(40.125, 3)}},
                                           QStringLiteral("RV"), day));
        }
        // Balances at 412.125 on each side. The first line has a description and a cost centre,
        // the second a description only, so set and unset optional fields meet in one voucher.
        return result(vouchers->create(local("contacts", s.supplier), QStringLiteral("إيجار شهر مارس"), std::nullopt, std::nullopt,
                                       {VoucherItemInput{.accountId = local("accounts", s.rent),
                                                         .debit = Money::fromDouble(412.125, 3),
                                                         .credit = Money::zero(3),
                                                         .description = QStringLiteral("إيجار المحل"),
                                                         .costCenterId = local("cost_centers", s.salesCentre)},
                                        VoucherItemInput{.accountId = local("accounts", s.cash),
                                                         .debit = Money::zero(3),
                                                         .credit = Money::fromDouble(412.125, 3),
                                                         .description = QStringLiteral("Paid from the till")}},
                                       QStringLiteral("JV"), day));
    }

private Q_SLOTS:
    // A failed start ends the row here, before the test body would use the fixture.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // The table is used twice by the test: as the divergence's entity and as the table whose
    // server_id is read at the end. Receipts and journal entries share vouchers.
    void aLostCreateIsSentAgainAsItsStoreMadeIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("table");
        QTest::newRow("a contact") << "contact" << "contacts";
        QTest::newRow("a product") << "product" << "products";
        QTest::newRow("an account") << "account" << "accounts";
        QTest::newRow("a receipt voucher") << "receipt" << "vouchers";
        QTest::newRow("a journal entry") << "journal" << "vouchers";
    }
    void aLostCreateIsSentAgainAsItsStoreMadeIt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, table);
        // Comes before make, and stays in force until both queue entries have been compared.
        a().setOnline(false);
        const QString id = make(kind);
        const std::optional<QueuedCreate> original = queuedCreate(id);
        QVERIFY(original);
        // Without this, two empty keys would pass the later comparison as equal.
        QVERIFY(!original->key.isEmpty());

        // Lost: the record is on the device and nothing brings it to the server.
        a().exec(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {id});
        // The error is compared before the outcome, so a failed rebuild reports its cause first.
        const ReconcileResult r = result(a().scope().read(divergenceReconcilerProvider)->_reEnqueueForPush(lostCreate(table, id)));
        QCOMPARE(r.error, std::nullopt);
        QCOMPARE(r.outcome, ReconcileOutcome::success);

        // The same lookup as before, so it also proves that the rebuild queued exactly one create.
        const std::optional<QueuedCreate> rebuilt = queuedCreate(id);
        QVERIFY(rebuilt);
        expectNone(memberDifferences(rebuilt->payload, original->payload));
        QCOMPARE(rebuilt->key, original->key);
        QCOMPARE(rebuilt->endpoint, original->endpoint);

        // Going online waits until the comparisons are done, since they need the rebuilt entry
        // still in the queue.
        a().setOnline(true);
        QVERIFY(FieldRoundTrip::sendAll(a()));
        // A table name cannot be bound as an SQL parameter, so it is joined in; it comes from the
        // fixed data rows above. The id is bound.
        const auto rows = result(db()->customSelect(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}).get());
        QCOMPARE(rows.size(), size_t(1));
        // A server id on the local row shows that the create was answered. NULL and an empty text
        // both count as not sent.
        QVERIFY(!rows.front().readNullable<QString>(u"server_id").value_or(QString()).isEmpty());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp, not in
// a header.
VELMORA_TEST_GUILESS_MAIN(FixAllRebuildTest)
#include "tst_fix_all_rebuild.moc"
