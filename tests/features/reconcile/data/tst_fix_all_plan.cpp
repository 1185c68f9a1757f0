// The fix-all plan on a migrated database with a real queue and archive: which action each kind of
// divergence gets (and the re-graded copy the batch runner will dispatch on), the reasons of the
// manual items, that a scan which may have missed the server's record never plans a local delete,
// and the plan's counts.
#include "core/db/database_test_support.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/fix_all_plan.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The local id of the row under test. It also serves as a reference that cannot resolve, because
// no contact, product or account is stored under it unless a test does so itself.
const QString kRow = QStringLiteral("r0000000-0000-4000-8000-000000000001");
// init() stores this contact with server id 77, so a payload that refers to it can be sent.
const QString kSyncedContact = QStringLiteral("c0000000-0000-4000-8000-000000000077");
// This contact exists locally but has no server id. A reference to it counts as unresolved, just
// like one to a row that does not exist.
const QString kUnsyncedContact = QStringLiteral("c0000000-0000-4000-8000-000000000078");

// The expected reason wherever a delete is held back because the scan may not have seen the whole
// list.
const QString kIncomplete = QStringLiteral("الفحص غير مكتمل لهذا الكيان — لن يُحذف أي صف محلي. أعد المسح بعد استقرار الشبكة.");

// Builds the divergence as a scan would hand it over. With a local id, both id and localUuid are
// kRow; without one, the id is the server id "42" and localUuid stays empty.
Divergence divergence(const QString &entity, DivergenceCategory category, DivergenceCause cause, DivergenceFixAction fix,
                      bool withLocalId)
{
    Divergence d;
    d.entity = entity;
    d.id = withLocalId ? kRow : QStringLiteral("42");
    if (withLocalId)
        d.localUuid = kRow;
    d.title = d.id;
    d.category = category;
    d.cause = cause;
    d.suggestedFix = fix;
    // The severity always starts as manual, so a grade the plan sets to "safe" or "needsConfirm"
    // can be told from one it left alone.
    d.severity = DivergenceSeverity::manual;
    return d;
}

// The enumerations as the data table carries them.
struct C {
    // Plain integers can go through a QTest column as they are, while an enumeration would first
    // have to be known to Qt's meta-type system. The test casts them back.
    static constexpr int onlyLocal = int(DivergenceCategory::onlyLocal), onlyServer = int(DivergenceCategory::onlyServer),
                         modifiedDiffers = int(DivergenceCategory::modifiedDiffers),
                         duplicateLocal = int(DivergenceCategory::duplicateLocal),
                         unsyncedLocal = int(DivergenceCategory::unsyncedLocal);
};
struct K {
    static constexpr int pendingPush = int(DivergenceCause::pendingPush),
                         missingFromPull = int(DivergenceCause::missingFromPull),
                         serverDeletedMissedLocally = int(DivergenceCause::serverDeletedMissedLocally),
                         orphanClaimDuplicate = int(DivergenceCause::orphanClaimDuplicate),
                         pushResponseMissingServerId = int(DivergenceCause::pushResponseMissingServerId),
                         concurrentEdit = int(DivergenceCause::concurrentEdit),
                         fkNeverResolved = int(DivergenceCause::fkNeverResolved),
                         corruptPayload = int(DivergenceCause::corruptPayload), unknown = int(DivergenceCause::unknown);
};
// pullFromServer and overwriteFromServer are absent because no row starts with them; they appear
// only in the grade column, as what the plan puts in place of manual.
struct X {
    static constexpr int pushToServer = int(DivergenceFixAction::pushToServer),
                         mergeDuplicates = int(DivergenceFixAction::mergeDuplicates),
                         rollbackRejected = int(DivergenceFixAction::rollbackRejected),
                         retryWithParent = int(DivergenceFixAction::retryWithParent),
                         abandonQueueItem = int(DivergenceFixAction::abandonQueueItem),
                         manual = int(DivergenceFixAction::manual);
};

} // namespace

// Each test hands divergences built by hand to planFixAll and reads the plan it returns. No scan
// runs here: the database holds just the queue, archive and entity rows the plan looks up, and the
// summary stands for how complete the scan was.
class FixAllPlanTest : public QObject {
    Q_OBJECT

    PullFixture f;

    std::shared_ptr<DivergenceReconciler> reconciler() { return f.scope().read(divergenceReconcilerProvider); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.start());
        // One synced and one unsynced contact are there for every test, as targets for the
        // references in the payloads. This must follow start(), which opens the database.
        f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name) VALUES (?, '77', 'Known'), (?, NULL, 'New')"),
               {kSyncedContact, kUnsyncedContact});
    }
    void cleanup() { f.stop(); }

    void eachDivergenceGetsOneAction_data()
    {
        QTest::addColumn<QString>("entity");
        // The enumerations travel as their values.
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("fix");
        QTest::addColumn<bool>("withLocalId");
        QTest::addColumn<QStringList>("setup");   // SQL run first; "?" is the row's local id
        QTest::addColumn<QString>("scan");        // "partial", "flagged" or ""
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");      // empty: none
        QTest::addColumn<QString>("grade");       // "severity fix" of the item's divergence; empty: unchanged

        // The %1 takes the payload through arg(), and the ? is bound to kRow when the statement
        // runs. The entity type is a mere 'x', so these rows also show that an entry is found by
        // its entity_id and that the type comes from the divergence.
        const QString entry = QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                                             "VALUES ('x', ?, 'create', '%1', '/x', 'POST')");
        // The same entry in the archive, for records whose push has already left the queue.
        const QString archived = QStringLiteral("INSERT INTO sync_archive (entity_type, entity_id, operation, payload, endpoint, "
                                                "method, original_created_at) VALUES ('x', ?, 'create', '%1', '/x', 'POST', 0)");
        // %1 is the synced flag and %2 the order id. Both go in as raw SQL, so a text value has to
        // bring its own quotes, as "'order-1'" does, and NULL comes without them.
        const QString voucher = QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, synced, order_id) "
                                               "VALUES (?, 'V', 'PV', 0, %1, %2)");
        // Here the ? is the voucher's id, so the statement gives the voucher under test its single
        // line.
        const QString line = QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name) VALUES ('l1', ?, 'a', '')");
        // A reference inside a line is named with its position, counted from 0:
        // items[0].product_id.
        const QString unresolvedText = QStringLiteral("المرجع الأب (contact_id، items[0].product_id) غير موجود محلياً أو لم يُرفع "
                                                      "للخادم بعد — أنشئ المرجع أو صحّحه ثم أعد المسح.");
        const QStringList none;

        // The merge is safe since another row for the same record stays. The divergence came in as
        // manual and must leave as safe, because the batch runner acts on the copy in the plan.
        QTest::newRow("a duplicate is merged") << "products" << C::duplicateLocal << K::orphanClaimDuplicate << X::mergeDuplicates
                                               << true << none << "" << "merge" << "" << "safe mergeDuplicates";
        // The scan suggested manual, but the category decides: the server's version replaces the
        // local one. Local edits are lost by that, so the grade asks for confirmation.
        QTest::newRow("a changed record is overwritten") << "contacts" << C::modifiedDiffers << K::concurrentEdit << X::manual
                                                         << true << none << "" << "overwrite" << ""
                                                         << "needsConfirm overwriteFromServer";
        // Nothing local is touched, so a pull needs no local id and no confirmation.
        QTest::newRow("a server record is pulled") << "brands" << C::onlyServer << K::missingFromPull << X::manual << false
                                                   << none << "" << "pull" << "" << "safe pullFromServer";
        // A refused record is onlyLocal too, so its cause has to be looked at before the rule that
        // deletes local-only rows.
        QTest::newRow("a refused record is rolled back, never deleted")
            << "orders" << C::onlyLocal << K::concurrentEdit << X::rollbackRejected << true << none << "" << "rollback" << ""
            << "needsConfirm rollbackRejected";
        // A sale that is already completed and paid on this device, with status "completed" and 20
        // of 20 paid.
        const QString completedSale = QStringLiteral("INSERT INTO orders (id, order_amount, order_status, paid_amount) "
                                                     "VALUES (?, 20, 'completed', 20)");
        const QString approvedVoucher = QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, status) "
                                                       "VALUES (?, 'V', 'RV', 0, 'approved')");
        const QString saleStays = QStringLiteral("بيع مكتمل على هذا الجهاز — لا يُحذف ولا يُتراجع عنه تلقائياً، فمبلغه ومخزونه "
                                                 "باقيان. أعد مزامنته أو أعد إنشاءه من شاشة الطلب.");
        const QString voucherStays = QStringLiteral("سند معتمد على هذا الجهاز حرّك أرصدة الحسابات — لا يُحذف تلقائياً. أعد "
                                                    "مزامنته أو اعكسه من شاشة السندات.");
        // Compared with the row above, only the stored order differs. The check comes after the
        // grading, so the copy is graded "needsConfirm rollbackRejected" although the action ends
        // as manual.
        QTest::newRow("a refused sale completed here is left to a person")
            << "orders" << C::onlyLocal << K::concurrentEdit << X::rollbackRejected << true << QStringList{completedSale} << ""
            << "manual" << saleStays << "needsConfirm rollbackRejected";
        // The payload is corrupt and would be abandoned, but the entry belongs to a completed
        // sale, so the same protection applies to dropping the entry as to rolling the order back.
        QTest::newRow("a completed sale's entry is never dropped")
            << "orders" << C::unsyncedLocal << K::corruptPayload << X::abandonQueueItem << true << QStringList{completedSale} << ""
            << "manual" << saleStays << "needsConfirm abandonQueueItem";
        // The cause alone would lead to a delete. The status "approved" stops it, and the
        // divergence passes through unchanged because this path sets no grade.
        QTest::newRow("an approved voucher the server lacks stays")
            << "vouchers" << C::onlyLocal << K::serverDeletedMissedLocally << X::manual << true << QStringList{approvedVoucher} << ""
            << "manual" << voucherStays << "";
        // A delete is planned only when three things hold: the cause says that the server deleted
        // the record, the scan was complete for this entity, and there is a local id. The rows
        // that follow take these away one at a time.
        QTest::newRow("a record the server deleted goes") << "brands" << C::onlyLocal << K::serverDeletedMissedLocally << X::manual
                                                          << true << none << "" << "deleteLocal" << "" << "";
        QTest::newRow("a local-only row without a local id")
            << "brands" << C::onlyLocal << K::serverDeletedMissedLocally << X::manual << false << none << "" << "manual"
            << "لا يوجد معرّف محلي لهذا الصف — يتعذّر الحذف الآمن." << "";
        // The scan as a whole is complete here; the unknown cause is enough to hold back the
        // delete.
        QTest::newRow("no delete when the cause is unknown") << "brands" << C::onlyLocal << K::unknown << X::manual << true << none
                                                             << "" << "manual" << kIncomplete << "";
        // The partial flag holds for every entity, even when none is named as incomplete.
        QTest::newRow("no delete from a partial report") << "brands" << C::onlyLocal << K::serverDeletedMissedLocally << X::manual
                                                         << true << none << "partial" << "manual" << kIncomplete << "";
        // The summary is not marked partial here. Naming the entity among the incomplete ones must
        // be enough on its own.
        QTest::newRow("no delete of an entity the scan flagged")
            << "brands" << C::onlyLocal << K::serverDeletedMissedLocally << X::manual << true << none << "flagged" << "manual"
            << kIncomplete << "";
        // Without a local id there is no way to find the queue entry, so the row is left to a
        // person before any payload is read.
        QTest::newRow("an unsynced row without a local id") << "brands" << C::unsyncedLocal << K::pendingPush << X::pushToServer
                                                            << false << none << "" << "manual" << "لا يوجد معرّف محلي لهذا الصف."
                                                            << "";
        // There is no queue entry in the database: the cause reported by the scan is enough to
        // abandon.
        QTest::newRow("a corrupt payload is abandoned") << "orders" << C::unsyncedLocal << K::corruptPayload << X::abandonQueueItem
                                                        << true << none << "" << "abandon" << ""
                                                        << "needsConfirm abandonQueueItem";
        // An empty payload is not taken for broken JSON. There is nothing in it to resolve, so the
        // entry is pushed as it stands.
        QTest::newRow("an empty payload is pushed") << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
                                                    << QStringList{entry.arg("")} << "" << "pushQueued" << ""
                                                    << "needsConfirm pushToServer";
        // The same payload and cause as above, but the entry is in the archive. It has to be
        // brought back first, so the action is fkRetry and not pushQueued.
        QTest::newRow("an archived empty payload is revived") << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer
                                                              << true << QStringList{archived.arg("")} << "" << "fkRetry" << ""
                                                              << "";
        // The contact in the payload has a server id by now, so a retry can succeed. The cause
        // selects fkRetry even though the entry is still in the queue.
        QTest::newRow("a reference that never resolved is revived")
            << "orders" << C::unsyncedLocal << K::fkNeverResolved << X::retryWithParent << true
            << QStringList{entry.arg("{\"contact_id\":\"" + kSyncedContact + "\"}")} << "" << "fkRetry" << "" << "";
        // The cause is pendingPush and the scan suggested a push, but the plan parses the payload
        // itself. One that cannot be parsed is abandoned, and the grade changes along with the
        // action.
        QTest::newRow("a payload that is not JSON is abandoned")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true << QStringList{entry.arg("{oops")} << ""
            << "abandon" << "" << "needsConfirm abandonQueueItem";
        // It is valid JSON but not an object, so there are no keys to look for references in. That
        // is not treated as corrupt.
        QTest::newRow("a payload that is a JSON list has nothing unresolved")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true << QStringList{entry.arg("[1]")} << ""
            << "pushQueued" << "" << "needsConfirm pushToServer";
        // The contact lacks a server id and the product does not exist. Both are named in one
        // reason, so a person can settle them together instead of finding the second after the
        // next scan.
        QTest::newRow("unresolved references are named")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{entry.arg("{\"contact_id\":\"" + kUnsyncedContact + "\",\"items\":[{\"product_id\":\"" + kRow + "\"}]}")}
            << "" << "manual" << unresolvedText << "";
        // The only reference is the contact with server id 77, so nothing stands in the way of the
        // push.
        QTest::newRow("resolved references are pushed")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{entry.arg("{\"contact_id\":\"" + kSyncedContact + "\"}")} << "" << "pushQueued" << ""
            << "needsConfirm pushToServer";
        // The payload is written as a blob cast to TEXT, because a QString bound as a value would
        // be stored as valid UTF-8. The bad byte must not get the entry abandoned: read as text,
        // the payload still parses.
        QTest::newRow("invalid UTF-8 is read as the row's text reads it")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                                          "VALUES ('x', ?, 'create', CAST(X'7B2261223A22FF227D' AS TEXT), '/x', 'POST')")}
            << "" << "pushQueued" << "" << "needsConfirm pushToServer";
        // Here the payload does not parse even after it is read as text, so it goes the same way
        // as "{oops".
        QTest::newRow("invalid UTF-8 that is no JSON either is abandoned")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                                          "VALUES ('x', ?, 'create', CAST(X'7BFF' AS TEXT), '/x', 'POST')")}
            << "" << "abandon" << "" << "needsConfirm abandonQueueItem";
        // The payload lists items, parent_id and contact_id in that order, while the reason names
        // contact_id, parent_id and then the line. The order comes from the plan's own walk and
        // not from the payload.
        QTest::newRow("an account's parent is named between its top keys and its lines")
            << "accounts" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{entry.arg("{\"items\":[{\"product_id\":\"" + kRow + "\"}],\"parent_id\":\"" + kRow
                                     + "\",\"contact_id\":\"" + kUnsyncedContact + "\"}")}
            << "" << "manual"
            << QStringLiteral("المرجع الأب (contact_id، parent_id، items[0].product_id) غير موجود محلياً أو لم يُرفع للخادم بعد — "
                              "أنشئ المرجع أو صحّحه ثم أعد المسح.")
            << "";
        // The parent_id points at nothing, as in the row above, yet the order is pushed: that key
        // is a reference for accounts only and is not looked at here.
        QTest::newRow("an order has no parent reference")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{entry.arg("{\"parent_id\":\"" + kRow + "\",\"contact_id\":\"" + kSyncedContact + "\"}")} << ""
            << "pushQueued" << "" << "needsConfirm pushToServer";
        // The archived payload is broken and would be abandoned if it were read. The entry in the
        // queue is the current one, so its "{}" decides.
        QTest::newRow("the queue entry wins over the archived one")
            << "orders" << C::unsyncedLocal << K::pendingPush << X::pushToServer << true
            << QStringList{archived.arg("{bad"), entry.arg("{}")} << "" << "pushQueued" << "" << "needsConfirm pushToServer";
        // There is no entry to push or revive. The voucher 'v' holds this contact's id, so
        // deleting the contact would leave the voucher without it; the contact is queued again
        // instead.
        QTest::newRow("an unsynced contact referred to is queued again")
            << "contacts" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual << true
            << QStringList{"INSERT INTO vouchers (id, voucher_number, type, voucher_date, contact_id) VALUES ('v', 'V', 'JV', 0, ?)"}
            << "" << "reEnqueue" << "" << "";
        // The same contact with no voucher pointing at it may be deleted.
        QTest::newRow("an unsynced contact nobody refers to goes")
            << "contacts" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual << true << none << "" << "deleteLocal"
            << "" << "";
        QTest::newRow("but not from a partial report") << "contacts" << C::unsyncedLocal << K::pushResponseMissingServerId
                                                       << X::manual << true << none << "partial" << "manual" << kIncomplete << "";
        // No queue entry, no server id and a complete scan: for a brand this is enough to delete
        // the local row.
        QTest::newRow("an unsynced brand goes") << "brands" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual
                                                << true << none << "" << "deleteLocal" << "" << "";
        // An order is a document and not a mere name in a list, so the lack of a queue entry never
        // leads to a delete, not even after a complete scan.
        QTest::newRow("an unsynced order is never deleted")
            << "orders" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual << true << none << "" << "manual"
            << "لا يوجد طلب رفع محفوظ لهذا المستند ويتعذّر إعادة بناء حمولته تلقائياً — افتح المستند من شاشته الأصلية وأعد حفظه "
               "ليُعاد رفعه للخادم. لن يُحذف أي مستند محلي."
            << "";
        // The payload is built anew from the voucher and its lines. That needs at least one line,
        // no order id and a synced flag of 0; each of the next rows breaks one of these.
        QTest::newRow("a voucher with lines is rebuilt") << "vouchers" << C::unsyncedLocal << K::pushResponseMissingServerId
                                                         << X::manual << true << QStringList{voucher.arg("0", "NULL"), line} << ""
                                                         << "reEnqueue" << "" << "";
        QTest::newRow("a voucher without lines") << "vouchers" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual
                                                 << true << QStringList{voucher.arg("0", "NULL")} << "" << "manual"
                                                 << "تعذّر إعادة بناء حمولة الرفع — بنود السند مفقودة محلياً. أعد إنشاء السند من "
                                                    "شاشة السندات."
                                                 << "";
        // The voucher has a line and could be rebuilt, but it belongs to an order. The server
        // makes its own voucher when that order is pushed, so sending this one would book the
        // amount twice.
        QTest::newRow("a voucher of a sale") << "vouchers" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual << true
                                             << QStringList{voucher.arg("0", "'order-1'"), line} << "" << "manual"
                                             << "سند مرتبط بطلب نقطة البيع — الخادم يُنشئه تلقائياً عند رفع الطلب ولا يُرفع "
                                                "مستقلاً (منع القيد المزدوج)."
                                             << "";
        // The order id is empty text here, which counts as no order, so it is the synced flag of 1
        // without a server id that marks the voucher as meant to stay local.
        QTest::newRow("a voucher kept local on purpose") << "vouchers" << C::unsyncedLocal << K::pushResponseMissingServerId
                                                         << X::manual << true << QStringList{voucher.arg("1", "''"), line} << ""
                                                         << "manual"
                                                         << "سند محلي مقصود (الخادم يُنشئ نظيره تلقائياً من المستند الأصل) — لا "
                                                            "يُرفع مستقلاً لمنع القيد المزدوج."
                                                         << "";
        // No voucher is stored under the id. The plan has to tell this from a voucher without
        // lines, as the advice is to scan again and not to create it anew.
        QTest::newRow("a voucher gone meanwhile") << "vouchers" << C::unsyncedLocal << K::pushResponseMissingServerId << X::manual
                                                  << true << none << "" << "manual"
                                                  << "صف السند المحلي لم يعد موجوداً — أعد المسح." << "";
    }
    void eachDivergenceGetsOneAction()
    {
        QFETCH(QString, entity);
        QFETCH(int, category);
        QFETCH(int, cause);
        QFETCH(int, fix);
        QFETCH(bool, withLocalId);
        QFETCH(QStringList, setup);
        QFETCH(QString, scan);
        QFETCH(QString, action);
        QFETCH(QString, reason);
        QFETCH(QString, grade);
        // Only one value is bound, so a setup statement may hold one "?" at most. The list runs in
        // order, which matters where a row needs both a voucher and its line.
        for (const QString &sql : setup)
            f.exec(sql, sql.contains(QLatin1Char('?')) ? SqlArgs{kRow} : SqlArgs{});
        DivergenceSummary summary = DivergenceSummary::empty();
        summary.partial = scan == QLatin1String("partial");
        // The partial flag stays false here, so this tests the entity list by itself.
        if (scan == QLatin1String("flagged"))
            summary.incompleteEntities = QStringList{entity};
        const Divergence d = divergence(entity, DivergenceCategory(category), DivergenceCause(cause), DivergenceFixAction(fix),
                                        withLocalId);

        const FixAllPlan plan = result(reconciler()->planFixAll({d}, summary));
        // One divergence gives exactly one item, also when nothing can be done for it.
        QCOMPARE(plan.items.size(), size_t(1));
        const FixAllItem &item = plan.items.front();
        QCOMPARE(fixAllName(item.action), action);
        QCOMPARE(item.reason.value_or(QString()), reason);
        // value_or above cannot tell an absent reason from an empty one. An item that acts must
        // have none at all, so that is checked separately.
        QCOMPARE(item.reason.has_value(), !reason.isEmpty());
        if (grade.isEmpty()) {
            // The whole divergence is compared, so any field changed without a grade in the table
            // fails here.
            QCOMPARE(item.divergence, d);
        } else {
            QCOMPARE(divergenceName(item.divergence.severity) + QLatin1Char(' ') + divergenceName(item.divergence.suggestedFix), grade);
            // The grading may change the severity and the suggested action only; the record's id
            // and cause must come through as they were.
            QCOMPARE(item.divergence.id, d.id);
            QCOMPARE(item.divergence.cause, d.cause);
        }
    }

    // A record named by several divergences gets one action: one the plan sends to the server is
    // not also deleted or rolled back, and no record is acted on twice.
    void eachRecordGetsOneAction()
    {
        // With this entry the record can be pushed, and its "{}" payload holds nothing unresolved.
        // The push is what the other two divergences have to give way to.
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                              "VALUES ('brand', ?, 'create', '{}', '/brand/store', 'POST')"),
               {kRow});
        // All three name kRow in brands. Taken alone, the first would be a delete and the other
        // two would each be a push.
        const FixAllPlan plan = result(reconciler()->planFixAll({
            divergence(QStringLiteral("brands"), DivergenceCategory::onlyLocal, DivergenceCause::serverDeletedMissedLocally,
                       DivergenceFixAction::manual, true),
            divergence(QStringLiteral("brands"), DivergenceCategory::unsyncedLocal, DivergenceCause::pendingPush,
                       DivergenceFixAction::pushToServer, true),
            divergence(QStringLiteral("brands"), DivergenceCategory::unsyncedLocal, DivergenceCause::pendingPush,
                       DivergenceFixAction::pushToServer, true),
        }));
        QCOMPARE(plan.items.size(), size_t(3));
        // The delete is first in the list and the push second, yet the push wins. An item can thus
        // be settled only after the whole list is classified, not as the list is walked.
        QCOMPARE(fixAllName(plan.items[0].action), QStringLiteral("manual"));
        QCOMPARE(plan.items[0].reason.value_or(QString()),
                 QStringLiteral("لهذا السجل بند آخر في الخطة يرفعه للخادم — لا يُحذف ولا يُتراجع عنه في التشغيل نفسه."));
        // Of two equal actions on one record the first one stands, and the repeat is turned into a
        // manual item with a reason of its own.
        QCOMPARE(fixAllName(plan.items[1].action), QStringLiteral("pushQueued"));
        QCOMPARE(fixAllName(plan.items[2].action), QStringLiteral("manual"));
        QCOMPARE(plan.items[2].reason.value_or(QString()), QStringLiteral("لهذا السجل بند آخر في الخطة نفسها — يُعالج مرة واحدة."));
        // The delete was turned into a manual item, so the plan as a whole no longer counts as
        // destructive.
        QVERIFY(!plan.hasDestructive());
    }

    void theCountsFollowTheActions()
    {
        // No divergences give an empty plan and no failure.
        const FixAllPlan empty = result(reconciler()->planFixAll({}));
        QVERIFY(empty.items.empty());
        QCOMPARE(empty.actionableCount(), 0);
        QCOMPARE(empty.pushCount() + empty.deleteCount() + empty.abandonCount() + empty.manualCount(), 0);
        QVERIFY(!empty.hasDestructive());

        using C = DivergenceCategory;
        using K = DivergenceCause;
        using X = DivergenceFixAction;
        // An unsynced row without a local id always ends as manual, which makes it a handy item
        // that can't be acted on.
        const Divergence noId = divergence(QStringLiteral("brands"), C::unsyncedLocal, K::pendingPush, X::pushToServer, false);
        const FixAllPlan manual = result(reconciler()->planFixAll({noId, noId}));
        QCOMPARE(manual.manualCount(), 2);
        // Manual items are left out of actionableCount, so a plan made of them alone has nothing
        // to run.
        QCOMPARE(manual.actionableCount(), 0);
        QVERIFY(!manual.hasDestructive());

        // Two records of the orders: the plan gives each record one action.
        Divergence rejected = divergence(QStringLiteral("orders"), C::onlyLocal, K::concurrentEdit, X::rollbackRejected, true);
        // Sets both ids at once. With kRow kept, this would be the same order as the corrupt one
        // below, and one of the two would become manual.
        rejected.localUuid = rejected.id = QStringLiteral("o0000000-0000-4000-8000-0000000000aa");
        const FixAllPlan mixed = result(reconciler()->planFixAll({
            // The five come out as pull, abandon, rollback, deleteLocal and manual. The order and
            // the contact both use kRow, but they are different records because their entities
            // differ.
            divergence(QStringLiteral("brands"), C::onlyServer, K::missingFromPull, X::manual, false),
            divergence(QStringLiteral("orders"), C::unsyncedLocal, K::corruptPayload, X::manual, true),
            rejected,
            divergence(QStringLiteral("contacts"), C::unsyncedLocal, K::pushResponseMissingServerId, X::manual, true),
            noId,
        }));
        QCOMPARE(mixed.items.size(), size_t(5));
        QCOMPARE(mixed.pullCount(), 1);
        // The rollback is counted together with the abandoned entry, hence 2 and not 1.
        QCOMPARE(mixed.abandonCount(), 2);
        QCOMPARE(mixed.deleteCount(), 1);
        QCOMPARE(mixed.manualCount(), 1);
        // The five items less the manual one: 1 pull, 2 abandoned or rolled back, and 1 delete.
        QCOMPARE(mixed.actionableCount(), 4);
        QVERIFY(mixed.hasDestructive());
        // fixAllText puts the name of the enumeration in front, where fixAllName would give only
        // "rollback".
        QCOMPARE(fixAllText(mixed.items[2].action), QStringLiteral("FixAllAction.rollback"));
    }

    // The queue is read once for all divergences: two divergences of one record share its entry,
    // and each walks it for its own entity type.
    void oneEntryServesEveryDivergenceOfItsRecord()
    {
        using C = DivergenceCategory;
        // The id in parent_id belongs to a contact and no account has it, so for an account the
        // reference is unresolved.
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                              "VALUES ('account', ?, 'create', ?, '/accounts', 'POST')"),
               {kRow, QString("{\"parent_id\":\"" + kUnsyncedContact + "\"}")});
        const Divergence account = divergence(QStringLiteral("accounts"), C::unsyncedLocal, DivergenceCause::pendingPush,
                                              DivergenceFixAction::pushToServer, true);
        // Same row id as the account but another entity, so it is another record and may get an
        // action of its own.
        const Divergence order = divergence(QStringLiteral("orders"), C::unsyncedLocal, DivergenceCause::pendingPush,
                                            DivergenceFixAction::pushToServer, true);
        const FixAllPlan plan = result(reconciler()->planFixAll({account, order, account}));
        QCOMPARE(plan.items.size(), size_t(3));
        // The one payload gives two answers: the account is stopped by its parent_id, and the
        // order is pushed because that key is no reference for it.
        QCOMPARE(plan.items[0].action, FixAllAction::manual);
        QVERIFY2(plan.items[0].reason->startsWith(QStringLiteral("المرجع الأب (parent_id)")), qPrintable(*plan.items[0].reason));
        QCOMPARE(plan.items[1].action, FixAllAction::pushQueued);
        QCOMPARE(plan.items[1].divergence.entity, QStringLiteral("orders"));
        // The repeat keeps the reason about its parent. Neither of the two account items acts on
        // the record, so there is no first action for the second to give way to.
        QCOMPARE(plan.items[2], plan.items[0]);
    }

    // Many distinct references are resolved together, a few hundred ids a read: each must still
    // get its own answer.
    void everyReferenceGetsItsOwnAnswerAmongMany()
    {
        using C = DivergenceCategory;
        // Enough references to need several reads. A mix-up between those reads would give some
        // order the answer of another one's contact.
        constexpr int kCount = 1'203;
        const auto idOf = [](char kind, int n) -> QString {
            // idOf('k', 5) gives "k0000000-0000-4000-8000-000000000005". The same number under 'o'
            // is the order that refers to this contact, which ties each expected answer to its
            // index.
            return QString(QLatin1Char(kind)) + QStringLiteral("0000000-0000-4000-8000-") + QString::number(n).rightJustified(12, QLatin1Char('0'));
        };
        std::vector<Divergence> divergences;
        for (int i = 0; i < kCount; ++i) {
            // Every 100th contact has no server id yet.
            f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name) VALUES (?, ?, 'C')"),
                   {idOf('k', i), i % 100 == 99 ? SqlValue() : SqlValue(QString::number(1000 + i))});
            // The product_id is the number 7 and not a local id. It must not count as unresolved,
            // or no order here would be pushed.
            f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                                  "VALUES ('order', ?, 'create', ?, '/order/store', 'POST')"),
                   {idOf('o', i), QString("{\"customer_id\":\"" + idOf('k', i) + "\",\"items\":[{\"product_id\":7}]}")});
            Divergence d = divergence(QStringLiteral("orders"), C::unsyncedLocal, DivergenceCause::pendingPush,
                                      DivergenceFixAction::pushToServer, true);
            // Each order needs an id of its own, otherwise the rule of one action per record would
            // turn nearly all of them into manual items.
            d.id = idOf('o', i);
            d.localUuid = d.id;
            divergences.push_back(d);
        }
        const FixAllPlan plan = result(reconciler()->planFixAll(divergences));
        QCOMPARE(plan.items.size(), size_t(kCount));
        for (int i = 0; i < kCount; ++i) {
            const FixAllItem &item = plan.items[size_t(i)];
            // The items must keep the order of the divergences, however the lookups were grouped.
            QCOMPARE(item.divergence.id, idOf('o', i));
            // The unsynced contacts are those at 99, 199 and so on up to 1199, and only their
            // orders may be held back.
            QCOMPARE(item.action, i % 100 == 99 ? FixAllAction::manual : FixAllAction::pushQueued);
        }
        // 1203 / 100 is 12 in whole numbers, the same as the count of indexes from 99 to 1199.
        QCOMPARE(plan.manualCount(), kCount / 100);
    }

    void aClassificationThatFailsBecomesManualAndPlanningGoesOn()
    {
        using C = DivergenceCategory;
        // The voucher itself must exist, or the plan would stop at "gone meanwhile" and never read
        // the lines.
        f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date) VALUES (?, 'V', 'PV', 0)"), {kRow});
        // Without the table the read of the lines fails, which makes the classification of this
        // one divergence fail.
        f.exec(QStringLiteral("DROP TABLE voucher_items"));
        const Divergence orphan = divergence(QStringLiteral("vouchers"), C::unsyncedLocal,
                                             DivergenceCause::pushResponseMissingServerId, DivergenceFixAction::manual, true);
        const Divergence good = divergence(QStringLiteral("brands"), C::onlyServer, DivergenceCause::missingFromPull,
                                           DivergenceFixAction::manual, false);
        // The failing divergence comes first, so the second one shows that planning went on after
        // it.
        const FixAllPlan plan = result(reconciler()->planFixAll({orphan, good}));
        QCOMPARE(plan.items.size(), size_t(2));
        QCOMPARE(plan.items[0].action, FixAllAction::manual);
        QVERIFY2(plan.items[0].reason->startsWith(QStringLiteral("تعذّر تصنيف هذا الفرق تلقائياً: ")), qPrintable(*plan.items[0].reason));
        // The database's own message is carried into the reason, so a person can see what went
        // wrong with the item.
        QVERIFY2(plan.items[0].reason->contains(QStringLiteral("voucher_items")), qPrintable(*plan.items[0].reason));
        QCOMPARE(plan.items[1].action, FixAllAction::pull);
    }
};

// As the class with Q_OBJECT stands in this .cpp, moc's output is included after it.
VELMORA_TEST_GUILESS_MAIN(FixAllPlanTest)
#include "tst_fix_all_plan.moc"
