// What a user types for an account, a currency and its rate is what the tenant and every device
// hold, field by field; and the shop's cost centre the server gives is active on every device.
// Each saved on device A, pushed, pulled on a fresh device B and compared there and on the tenant
// with the typed values.
#include "core/db/database_test_support.h"
#include "features/accounts/data/account_repository.h"
#include "features/currency/data/currency_repository.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

class LedgerFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // An account typed on the account form, every flag it has set, and its edit.
    void account_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("made") << false;
        QTest::newRow("its opening balance edited") << true;
    }
    void account()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        auto accounts = a.scope().read(accountRepositoryProvider);
        const QString kwd = a.localIdOf(QStringLiteral("currencies"), _f.shop().kwd);
        const QString id = result(accounts->create({.code = QStringLiteral("1109"),
                                                    .name = QStringLiteral("Petty cash"),
                                                    .nameAr = QStringLiteral("النثرية"),
                                                    .nature = QStringLiteral("debit"),
                                                    .subType = QStringLiteral("asset_cash"),
                                                    .type = QStringLiteral("asset"),
                                                    .currencyId = kwd,
                                                    .defaultFor = QStringLiteral("petty_cash"),
                                                    .deprecated = true,
                                                    .isParent = true,
                                                    .openingBalance = Money::fromDouble(250.125, 3),
                                                    .reconcile = true}));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"code", "1109"},        {"name", "Petty cash"},          {"name_ar", "النثرية"},
                                    {"type", "asset"},       {"nature", "debit"},             {"is_parent", "true"},
                                    {"default_for", "petty_cash"}, {"sub_type", "asset_cash"}, {"reconcile", "true"},
                                    {"deprecated", "true"},  {"currency_id", QString::number(_f.shop().kwd)},
                                    {"opening_balance", "250.125"}};
        if (edited) {
            finish(accounts->update(id, {.code = QStringLiteral("1109"),
                                         .name = QStringLiteral("Petty cash"),
                                         .nameAr = QStringLiteral("النثرية"),
                                         .type = QStringLiteral("asset"),
                                         .nature = QStringLiteral("debit"),
                                         .isParent = true,
                                         .defaultFor = QStringLiteral("petty_cash"),
                                         .subType = QStringLiteral("asset_cash"),
                                         .reconcile = true,
                                         .deprecated = true,
                                         .openingBalance = Money::fromDouble(300.5, 3)}));
            a.syncOnce();
            typed.back().second = QStringLiteral("300.5");
        }
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("account"), typed, {"parent_id"}), QStringList());
        expectNone(_f.differences(QStringLiteral("account"), id, typed));
    }

    // A currency added with three places and its rate changed.
    void currency()
    {
        SyncFixture &a = _f.a();
        auto currencies = a.scope().notifier(currencyRepositoryProvider);
        const QString id = result(currencies->add(QStringLiteral("OMR"), QStringLiteral("Omani Rial"), QStringLiteral("ريال عماني"),
                                                  QStringLiteral("ر.ع"), 0.798, 3));
        finish(currencies->persisted());
        a.syncOnce();
        finish(currencies->updateRateOnline(id, 0.8005));
        a.syncOnce();
        const FieldRoundTrip::Typed typed{{"currency_code", "OMR"}, {"currency_symbol", "ر.ع"}, {"name", "Omani Rial"},
                                          {"name_ar", "ريال عماني"}, {"exchange_rate", "0.8005"}, {"decimal_places", "3"}};
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("currency"), typed, {"country"}), QStringList());
        expectNone(_f.differences(QStringLiteral("currency"), id, typed));
    }

    // The shop's cost centre as the server lists it: active on every device.
    void costCentre()
    {
        const QString id = _f.a().localIdOf(QStringLiteral("cost_centers"), _f.shop().salesCentre);
        expectNone(_f.differences(QStringLiteral("cost_center"), id,
                                  {{"name", "Sales floor"}, {"name_ar", "صالة المبيعات"}, {"code", "CC-01"}, {"is_active", "true"}}));
    }
};

VELMORA_TEST_GUILESS_MAIN(LedgerFieldsTest)

#include "tst_ledger_fields.moc"
