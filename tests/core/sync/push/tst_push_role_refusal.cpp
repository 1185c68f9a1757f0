// A change the server refuses for the signed-in user's role (403): whether it was queued (an edit
// made offline) or sent at once (a voucher made online), the user's work stays on the device, the
// entry is parked with the server's reason and never sent again by itself, the sync log names the
// refusal in words, and a document says on itself why the server did not take it.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/contacts/data/contact_repository.h"
#include "features/settings/providers/sync_log_providers.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/fake_tenant.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// A role that opens the counter and the customers: no contacts module, no vouchers.
Json cashierProfile()
{
    return Json{{"id", 7},
                {"f_name", "Reem"},
                {"email", "cashier@shop.test"},
                {"role_id", 3},
                {"role", Json{{"id", 3}, {"name", "Cashier"}, {"modules", Json::array({"pos_section", "order_section", "customer_section"})}}}};
}

} // namespace

class PushRoleRefusalTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    QString value(const QString &sql, SqlArgs args = {})
    {
        const QStringList values = _f.column(sql, std::move(args));
        return values.isEmpty() ? QStringLiteral("<none>") : values.front();
    }
    int sent(const QString &pattern) { return int(_f.tenant().requestsMatching(QStringLiteral("/api/v1") + pattern).size()); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.serve = [](FakeTenant &t) { t.reserveNoNumbers(); }}));
        _f.tenant().setProfile(cashierProfile());
    }
    void cleanup() { _f.stop(); }

    // An edit queued while offline goes out once: the server refuses the role, the entry is
    // parked (failed for good, then archived with its payload and reason) and the edit stays.
    void aQueuedEditRefusedForTheRoleIsParkedWithItsReason()
    {
        const qint64 serverId = _f.tenant().store(QStringLiteral("contacts")).create({{"name", "Huda"}, {"type", "customer"}, {"phone", "+966 1"}})["id"].get<qint64>();
        _f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, is_customer, synced) VALUES ('c-1', ?, 'Huda', '+966 1', 1, 1)"),
                {QString::number(serverId)});
        _f.setOnline(false);
        finish(_f.scope().read(contactRepositoryProvider)
                   ->update(QStringLiteral("c-1"), ContactFields{.name = QStringLiteral("Huda"), .phone = QStringLiteral("+966 55 777"), .isCustomer = true}));
        _f.setOnline(true);

        _f.push();
        QCOMPARE(sent(QStringLiteral("/contacts/*")), 1);
        QCOMPARE(value(QStringLiteral("SELECT status || ' ' || retry_count || ' ' || error_message FROM sync_queue WHERE entity_type = 'contact'")),
                 QStringLiteral("failed 10 HTTP 403 (permanent)"));
        QCOMPARE(SyncLog::friendlyError(QStringLiteral("HTTP 403 (permanent)"), false), QStringLiteral("Permission denied"));
        QCOMPARE(SyncLog::friendlyError(QStringLiteral("HTTP 403 (permanent)"), true), QStringLiteral("ليس لديك صلاحية"));
        QCOMPARE(value(QStringLiteral("SELECT phone FROM contacts WHERE id = 'c-1'")), QStringLiteral("+966 55 777"));
        QCOMPARE(_f.tenant().store(QStringLiteral("contacts")).find(serverId)->value("phone", std::string()), std::string("+966 1"));

        // Later pushes leave it be: no second request, and the next one's upkeep archives it whole.
        _f.push();
        _f.push();
        QCOMPARE(sent(QStringLiteral("/contacts/*")), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'in_progress') "
                                      "OR (status = 'failed' AND retry_count < 10)")),
                 QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT entity_type || ' ' || entity_id || ' ' || operation || ' ' || error_message FROM sync_archive")),
                 QStringLiteral("contact c-1 update HTTP 403 (permanent)"));
        QVERIFY(value(QStringLiteral("SELECT payload FROM sync_archive")).contains(QStringLiteral("+966 55 777")));
        QCOMPARE(value(QStringLiteral("SELECT phone FROM contacts WHERE id = 'c-1'")), QStringLiteral("+966 55 777"));
    }

    // A voucher made online is sent at once and refused for the role; the push then tries its
    // entry once and gives up for good: the voucher stays, marked rejected with the server's own
    // words, and no third request follows.
    void aDirectSendRefusedForTheRoleLeavesTheDocumentRejectedWithItsReason()
    {
        for (const auto &[id, server, nature] : {std::tuple{"cash", "11", "debit"}, std::tuple{"rent", "12", "debit"}}) {
            _f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, current_balance, opening_balance, synced) "
                                   "VALUES (?, ?, ?, ?, 'asset', ?, 0, 0, 1)"),
                    {QString::fromLatin1(id), QString::fromLatin1(server), QString::fromLatin1(server), QString::fromLatin1(id), QString::fromLatin1(nature)});
        }
        auto vouchers = _f.scope().read(voucherRepositoryProvider);
        const QString id = result(vouchers->create(std::nullopt, QStringLiteral("Rent"), std::nullopt, std::nullopt,
                                                   {VoucherItemInput{QStringLiteral("rent"), QStringLiteral("Rent"), Money::fromMinor(5000, 2), Money::fromMinor(0, 2)},
                                                    VoucherItemInput{QStringLiteral("cash"), QStringLiteral("Cash"), Money::fromMinor(0, 2), Money::fromMinor(5000, 2)}},
                                                   VoucherType::journal, QDateTime(QDate(2026, 3, 7), QTime(10, 0))));
        QCOMPARE(sent(QStringLiteral("/vouchers")), 1);
        QCOMPARE(_f.tenant().store(QStringLiteral("vouchers")).size(), 0);

        _f.push();
        _f.push();
        QCOMPARE(sent(QStringLiteral("/vouchers")), 2);
        QCOMPARE(value(QStringLiteral("SELECT description FROM vouchers WHERE id = ?"), {id}), QStringLiteral("Rent"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM voucher_items WHERE voucher_id = ?"), {id}), QStringLiteral("2"));
        QCOMPARE(value(QStringLiteral("SELECT rejection_reason FROM vouchers WHERE id = ? AND rejected_at IS NOT NULL"), {id}),
                 QStringLiteral("HTTP 403: This action is unauthorized."));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'in_progress') "
                                      "OR (status = 'failed' AND retry_count < 10)")),
                 QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT error_message FROM sync_archive WHERE entity_id = ? UNION ALL "
                                      "SELECT error_message FROM sync_queue WHERE entity_id = ?"),
                       {id, id}),
                 QStringLiteral("HTTP 403 (permanent)"));
        QCOMPARE(_f.tenant().store(QStringLiteral("vouchers")).size(), 0);
    }
};

VELMORA_TEST_GUILESS_MAIN(PushRoleRefusalTest)
#include "tst_push_role_refusal.moc"
