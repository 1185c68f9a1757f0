// What a user types for a fixed asset is what the tenant and every device hold, field by field:
// an asset made on device A, and one the server holds with its own code and category whose
// location A edits; each compared on the tenant and on a fresh device B with what was typed.
#include "core/db/database_test_support.h"
#include "features/fixed_assets/data/fixed_asset_repository.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

class FixedAssetFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;
    qint64 _desks = 0;

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start([this](FakeTenant &t) {
            _desks = t.store(QStringLiteral("fixed_assets"))
                         .create({{"name", "Office desks"}, {"name_ar", "مكاتب"}, {"asset_code", "FA-SRV-1"}, {"category", "Furniture"},
                                  {"purchase_date", "2023-02-01"}, {"purchase_price", 4800.5}, {"salvage_value", 300.25},
                                  {"useful_life_months", 48}, {"depreciation_method", "straight_line"}, {"current_value", 3300.0},
                                  {"accumulated_depreciation", 1500.5}, {"status", "active"}, {"location", "Back office"},
                                  {"notes", "Two desks"}})["id"]
                         .get<qint64>();
        }));
    }
    void cleanup() { _f.stop(); }

    void asset_data()
    {
        QTest::addColumn<bool>("madeHere");
        QTest::newRow("made on the device") << true;
        QTest::newRow("the server's asset, its location edited") << false;
    }
    void asset()
    {
        QFETCH(bool, madeHere);
        SyncFixture &a = _f.a();
        auto assets = a.scope().read(fixedAssetRepositoryProvider);
        FieldRoundTrip::Typed typed;
        QString id;
        if (madeHere) {
            id = result(assets->create({.depreciationMethod = DepreciationMethod::decliningBalance,
                                        .location = QStringLiteral("المستودع"),
                                        .name = QStringLiteral("Delivery van"),
                                        .nameAr = QStringLiteral("شاحنة توصيل"),
                                        .notes = QStringLiteral("Bought used"),
                                        .purchaseDate = QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
                                        .purchasePrice = 12500.125,
                                        .salvageValue = 1250.5,
                                        .usefulLifeMonths = 36}));
            typed = {{"name", "Delivery van"}, {"name_ar", "شاحنة توصيل"}, {"purchase_date", "2024-03-05"},
                     {"purchase_price", "12500.125"}, {"salvage_value", "1250.5"}, {"useful_life_months", "36"},
                     {"depreciation_method", "declining_balance"}, {"location", "المستودع"}, {"notes", "Bought used"},
                     // the server's number for an asset sent without a code
                     {"asset_code", "FA-SRV-2"}};
            QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("fixed_asset"), typed, {"category"}), QStringList());
        } else {
            id = a.localIdOf(QStringLiteral("fixed_assets"), _desks);
            QVERIFY(!id.isEmpty());
            finish(assets->update(id, {.depreciationMethod = DepreciationMethod::straightLine,
                                       .location = QStringLiteral("المخزن الخلفي"),
                                       .name = QStringLiteral("Office desks"),
                                       .nameAr = QStringLiteral("مكاتب"),
                                       .notes = QStringLiteral("Two desks"),
                                       .salvageValue = 300.25,
                                       .usefulLifeMonths = 48}));
            typed = {{"name", "Office desks"}, {"location", "المخزن الخلفي"}, {"asset_code", "FA-SRV-1"}, {"category", "Furniture"},
                     {"salvage_value", "300.25"}, {"useful_life_months", "48"}, {"purchase_price", "4800.5"},
                     {"purchase_date", "2023-02-01"}};
        }
        a.syncOnce();
        const QStringList wrong = _f.differences(QStringLiteral("fixed_asset"), id, typed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

VELMORA_TEST_GUILESS_MAIN(FixedAssetFieldsTest)

#include "tst_fixed_asset_fields.moc"
