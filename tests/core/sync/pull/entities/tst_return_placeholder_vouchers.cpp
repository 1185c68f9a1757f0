// The local voucher a return booked for itself, met by the server's copy of the return: adopted
// as the server's voucher, or taken back and deleted when that voucher is already here, or left
// as it is when the server names none (or a push still names it).
#include "core/sync/pull/frames/document_pull_frame.h"
#include "support/document_pull_fixture.h"
#include "support/test_main.h"

#include <QTest>
#include <QUuid>

using namespace velmora;
using namespace velmora::test;

namespace {

// What a return pull does for one return row, inside its page transaction.
QCoro::Task<void> reconcile(Transaction tx, QString kind, QString returnId, Json row)
{
    // The parameters are taken by value, so they live in the coroutine's frame and stay valid
    // while it is suspended. The row is reduced to its voucher id before the call; a row that
    // names none is decided by that value alone.
    auto tie = reconcileReturnPlaceholder(tx, kind, returnId, returnVoucherServerId(row));
    co_await tie;
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row books its own placeholder 'ph',
// is reconciled once and is then compared with the seeded balances.
class ReturnPlaceholderTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;

    double balance(const QString &account)
    {
        return _f.single(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {account}).read<double>(u"current_balance");
    }
    // Writes just the voucher line. The account balances are not posted from it: init seeds them
    // as they stand after the booking, so the two must be kept in step by hand.
    void addLine(const QString &voucherId, const QString &account, double debit, double credit)
    {
        _f.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES (?, ?, ?, '', ?, ?)"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces), voucherId, account, debit, credit});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start());
        // A sales return's booking: 60 back out of cash (a debit account) and into sales returns.
        _f.exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, current_balance, synced) "
                               "VALUES ('a-cash', '1111', 'Cash', 'asset', 'debit', 440, 1)"));
        // Sales returns has credit nature, so a debit of 60 takes it from 0 to -60, as the credit
        // of 60 took cash from 500 to 440. Both accounts start with synced = 1, so a changed
        // account can be told by its flag.
        _f.exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, current_balance, synced) "
                               "VALUES ('a-returns', '4200', 'Returns', 'revenue', 'credit', -60, 1)"));
    }

    void cleanup() { _f.stop(); }

    // Whether server id 77 is already held here separates "superseded" from "adopted". Every
    // "unchanged" row sets alreadyPulled, so a placeholder matched by mistake would be deleted and
    // its balances moved, which the checks notice.
    void placeholderMeetsTheServerVoucher_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("ref");            // the placeholder's return_ref
        QTest::addColumn<QString>("ownServerId");    // the placeholder's server id; empty: none
        QTest::addColumn<QString>("queued");         // the status of a push that names the placeholder; empty: none
        QTest::addColumn<QByteArray>("returnRow");
        QTest::addColumn<bool>("alreadyPulled");     // a local voucher already holds server id 77
        QTest::addColumn<QString>("outcome");        // "adopted", "superseded", "unchanged"

        const QByteArray id77 = R"({"voucher_id": 77})";
        QTest::newRow("adopted") << "sales_return" << "sales_return:r-1" << "" << "" << id77 << false << "adopted";
        QTest::newRow("superseded") << "sales_return" << "sales_return:r-1" << "" << "" << id77 << true << "superseded";
        QTest::newRow("the id of a voucher object") << "sales_return" << "sales_return:r-1" << "" << ""
                                                    << QByteArray(R"({"voucher": {"id": 77}})") << false << "adopted";
        // The text "null" counts as no id, the same as a missing key.
        QTest::newRow("voucher id \"null\"") << "sales_return" << "sales_return:r-1" << "" << ""
                                             << QByteArray(R"({"voucher_id": "null"})") << true << "unchanged";
        QTest::newRow("no voucher named") << "sales_return" << "sales_return:r-1" << "" << "" << QByteArray("{}") << true
                                          << "unchanged";
        QTest::newRow("a purchase return") << "purchase_return" << "purchase_return:r-1" << "" << "" << id77 << true
                                           << "superseded";
        // The ref carries the kind as well as the return id: purchase_return with r-1 must not
        // pick up sales_return:r-1.
        QTest::newRow("the other kind's placeholder") << "purchase_return" << "sales_return:r-1" << "" << "" << id77 << true
                                                      << "unchanged";
        QTest::newRow("a placeholder with a server id") << "sales_return" << "sales_return:r-1" << "55" << "" << id77 << true
                                                        << "unchanged";
        // Pending and in_progress are both tried, since a push that is waiting and one under way
        // each still need the voucher they name.
        QTest::newRow("a placeholder a push names") << "sales_return" << "sales_return:r-1" << "" << "pending" << id77 << true
                                                    << "unchanged";
        QTest::newRow("a placeholder a push is sending") << "sales_return" << "sales_return:r-1" << "" << "in_progress" << id77
                                                         << true << "unchanged";
    }
    void placeholderMeetsTheServerVoucher()
    {
        QFETCH(QString, kind);
        QFETCH(QString, ref);
        QFETCH(QString, ownServerId);
        QFETCH(QString, queued);
        QFETCH(QByteArray, returnRow);
        QFETCH(bool, alreadyPulled);
        QFETCH(QString, outcome);

        // An empty ownServerId is stored as NULL, not as empty text; the last comparison relies on
        // that difference.
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, status, voucher_date, synced, return_ref) "
                               "VALUES ('ph', ?, 'JV-LOCAL', 'JV', 'approved', 0, 1, ?)"),
                {SqlValue(ownServerId.isEmpty() ? std::nullopt : std::optional<QString>(ownServerId)), ref});
        addLine(QStringLiteral("ph"), QStringLiteral("a-cash"), 0, 60);
        addLine(QStringLiteral("ph"), QStringLiteral("a-returns"), 60, 0);
        // This voucher has no lines and no return_ref, so any movement in the balances comes from
        // the placeholder.
        if (alreadyPulled)
            _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date, synced) VALUES ('pulled', '77', 'JV-77', 'JV', 0, 1)"));
        // The queue entry names the voucher 'ph' itself, not the return r-1.
        if (!queued.isEmpty())
            _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                                   "VALUES ('voucher', 'ph', 'create', '{}', '/x', 'POST', ?)"),
                    {queued});

        finish(_f.db()->transaction(QStringLiteral("test"), &reconcile, kind, QStringLiteral("r-1"),
                                    parseJson(QString::fromUtf8(returnRow)).value()));

        const qint64 placeholders = _f.count(QStringLiteral("vouchers WHERE id = 'ph'"));
        const qint64 lines = _f.count(QStringLiteral("voucher_items WHERE voucher_id = 'ph'"));
        const qint64 unsynced = _f.count(QStringLiteral("accounts WHERE synced = 0"));
        // Taking the booking back undoes each line by its account's nature: cash 440 + 60 = 500,
        // returns -60 + 60 = 0. Both accounts are then marked unsynced, and the pulled voucher
        // stays.
        if (outcome == QLatin1String("superseded")) {
            QCOMPARE(placeholders, qint64(0));
            QCOMPARE(lines, qint64(0));
            QCOMPARE(balance(QStringLiteral("a-cash")), 500.0);
            QCOMPARE(balance(QStringLiteral("a-returns")), 0.0);
            QCOMPARE(unsynced, qint64(2));
            QCOMPARE(_f.count(QStringLiteral("vouchers WHERE id = 'pulled'")), qint64(1));
            return;
        }
        // Adopted and unchanged share these checks: the booking remains in force, so neither
        // lines, balances nor sync flags may move.
        QCOMPARE(placeholders, qint64(1));
        QCOMPARE(lines, qint64(2));
        QCOMPARE(balance(QStringLiteral("a-cash")), 440.0);
        QCOMPARE(balance(QStringLiteral("a-returns")), -60.0);
        QCOMPARE(unsynced, qint64(0));
        const std::optional<QString> serverId =
            _f.single(QStringLiteral("SELECT server_id FROM vouchers WHERE id = 'ph'")).readNullable<QString>(u"server_id");
        // Adoption changes the server id from NULL to 77; otherwise it must still be what was
        // inserted, 55 or NULL.
        if (outcome == QLatin1String("adopted"))
            QCOMPARE(serverId, std::optional<QString>(QStringLiteral("77")));
        else
            QCOMPARE(serverId, ownServerId.isEmpty() ? std::nullopt : std::optional<QString>(ownServerId));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included after it,
// or the meta-object code would be undefined at link time.
VELMORA_TEST_GUILESS_MAIN(ReturnPlaceholderTest)
#include "tst_return_placeholder_vouchers.moc"
