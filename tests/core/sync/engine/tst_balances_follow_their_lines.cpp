// Every account balance is its opening plus its booked lines, also while a sale the server refused
// stays on the till. Three cash sales are made offline, each booked by the till's own voucher (cash
// and sales, cost of sales and inventory); the server refuses one of them and books the other two
// by receipts of its own (cash and sales, cost of sales and inventory). After the sync the receipts
// stand in place of the till's vouchers of the two, the refused sale keeps its voucher, and no
// account is off its lines; nor is any once the server deletes one of its receipts.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "features/accounts/data/account_ledger_check.h"
#include "features/pos/data/order_service.h"
#include "core/platform/preference_store.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

qint64 idOf(const Json &record)
{
    return record["id"].get<qint64>();
}

struct Shop {
    qint64 tea = 0;
};

Shop seed(FakeTenant &t)
{
    Shop s;
    const qint64 kwd = idOf(t.store(QStringLiteral("currencies")).create({{"currency_code", "KWD"}, {"currency_symbol", "KD"},
                                                                          {"name", Json{{"en", "Kuwaiti Dinar"}, {"ar", "دينار"}}},
                                                                          {"exchange_rate", 1.0}, {"is_base", true},
                                                                          {"decimal_places", 3}, {"is_active", true}}));
    auto &accounts = t.store(QStringLiteral("accounts"));
    const auto account = [&](const char *code, const char *en, const char *type, const QString &role, const char *subType, double opening) {
        const bool debit = std::string(type) == "asset" || std::string(type) == "expense";
        accounts.create({{"code", code}, {"name", Json{{"en", en}, {"ar", en}}}, {"type", type}, {"nature", debit ? "debit" : "credit"},
                         {"parent_id", nullptr}, {"is_parent", false}, {"is_system", true}, {"default_for", role.toStdString()},
                         {"sub_type", subType}, {"currency_id", kwd}, {"current_balance", opening}, {"opening_balance", opening},
                         {"status", 1}});
    };
    account("1101", "Main cash", "asset", AccountRole::mainCash, kCashAccountSubType.toUtf8().constData(), 500.0);
    account("1106", "Inventory", "asset", AccountRole::inventory, "asset_current", 42000.0);
    account("4101", "Sales", "revenue", AccountRole::salesRevenue, "income", 0.0);
    account("5101", "Cost of sales", "expense", AccountRole::cogs, "expense", 0.0);
    const qint64 store = idOf(t.store(QStringLiteral("warehouses")).create({{"name", Json{{"en", "Shop"}, {"ar", "المحل"}}},
                                                                          {"code", "WH-1"}, {"is_default", true}, {"is_active", true}}));
    s.tea = idOf(t.store(QStringLiteral("products")).create({{"title", Json{{"en", "Tea"}, {"ar", "شاي"}}}, {"product_code", "TEA"},
                                                             {"selling_price", 3.25}, {"purchase_price", 1.45}, {"quantity", 50},
                                                             {"tax", 0}, {"discount", 0}, {"discount_type", "flat"}}));
    t.store(QStringLiteral("warehouse_stocks")).create({{"warehouse_id", store}, {"product_id", s.tea}, {"quantity", 50}});
    return s;
}

} // namespace

class BalancesFollowTheirLinesTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    Shop _shop;

    QStringList offTheirLines()
    {
        QStringList out;
        for (const AccountLedgerGap &gap : result(accountsOffTheirLines(*_f.db())))
            out << gap.text();
        return out;
    }

    void sellTea(double quantity)
    {
        CartItem line;
        line.productId = _f.column(QStringLiteral("SELECT id FROM products WHERE server_id = ?"), {QString::number(_shop.tea)}).value(0);
        line.productName = QStringLiteral("Tea");
        line.price = Money::fromDouble(3.25, 3);
        line.purchasePrice = Money::fromDouble(1.45, 3);
        line.quantity = quantity;
        line.maxStock = 50.0;
        const auto placed = outcome(_f.scope().read(orderServiceProvider)->placeOrder(CartState{{line}}, Money::fromDouble(3.25 * quantity, 3)));
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
    }

    // Three sales offline; the server refuses the first and books the other two by its receipts.
    void sellThreeAndHaveOneRefused()
    {
        _f.setOnline(false);
        sellTea(1);
        sellTea(2);
        sellTea(4);
        QCOMPARE(offTheirLines(), QStringList());
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE order_id IS NOT NULL AND server_id IS NULL")),
                 QStringList{"3"});

        _f.tenant().failNext(InjectedFailure::withStatus(422), QStringLiteral("/api/v1/pos/place/order"));
        _f.setOnline(true);
        _f.syncOnce();
        _f.syncOnce();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.serve = [this](FakeTenant &t) { _shop = seed(t); }}));
        _f.syncOnce();
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM accounts")), QStringList{"4"});
    }
    void cleanup() { _f.stop(); }

    void refusedSaleLeavesEveryBalanceOnItsLines()
    {
        sellThreeAndHaveOneRefused();

        QCOMPARE(_f.tenant().store(QStringLiteral("orders")).size(), qsizetype(2));
        // The refused sale keeps the till's voucher; the other two are the server's receipts now.
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE order_id IS NOT NULL AND server_id IS NULL")),
                 QStringList{"1"});
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE server_id IS NOT NULL")), QStringList{"2"});
        QCOMPARE(offTheirLines(), QStringList());
        // Every sale's cost is booked: the refused one's by the till's voucher it keeps, the other
        // two's by the server's receipts, which carry their cost lines as the till's did.
        QCOMPARE(_f.column(QStringLiteral("SELECT code || ' ' || printf('%.3f', current_balance) FROM accounts "
                                          "WHERE code IN ('1106', '5101') ORDER BY code")),
                 (QStringList{"1106 41989.850", "5101 10.150"}));
    }

    // The server deletes one of its receipts while the till still keeps its balances (the refused
    // sale's voucher holds them): the receipt leaves the balances with its lines, whether the
    // deletions feed names it or a full pull no longer lists it.
    void aVoucherTheServerDeletesLeavesTheKeptBalances_data()
    {
        QTest::addColumn<bool>("byFeed");
        QTest::newRow("named by the deletions feed") << true;
        QTest::newRow("no longer listed by a full pull") << false;
    }
    void aVoucherTheServerDeletesLeavesTheKeptBalances()
    {
        QFETCH(bool, byFeed);
        sellThreeAndHaveOneRefused();
        QCOMPARE(offTheirLines(), QStringList());
        const QString cashBefore = _f.column(QStringLiteral("SELECT printf('%.3f', current_balance) FROM accounts WHERE code = '1101'")).value(0);

        // The receipt of the sale of two: 6.50 into cash.
        FakeTenant &t = _f.tenant();
        qint64 receipt = 0;
        for (const Json &v : t.store(QStringLiteral("vouchers")).records()) {
            if (v.value("total_amount", Json()).is_number() && v["total_amount"].get<double>() == 6.5)
                receipt = v["id"].get<qint64>();
        }
        QVERIFY(receipt);
        QVERIFY(t.store(QStringLiteral("vouchers")).remove(receipt));
        if (!byFeed) {
            t.failNext(InjectedFailure::withStatus(503), QStringLiteral("/api/v1/sync/deletions"));
            result(PreferenceStore::instance().remove(SyncTimestamps::keyFor(QStringLiteral("vouchers"))));
        }
        _f.syncOnce();

        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE server_id = ?"), {QString::number(receipt)}), QStringList{"0"});
        QCOMPARE(offTheirLines(), QStringList());
        QCOMPARE(_f.column(QStringLiteral("SELECT printf('%.3f', current_balance) FROM accounts WHERE code = '1101'")),
                 QStringList{QString::number(cashBefore.toDouble() - 6.5, 'f', 3)});
    }
};

VELMORA_TEST_GUILESS_MAIN(BalancesFollowTheirLinesTest)
#include "tst_balances_follow_their_lines.moc"
