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

// Runs the repository, sync and a fake tenant end to end: each data row begins with a newly
// started fixture whose tenant already holds one asset, changes data through the repository as a
// form would, syncs, and lets the fixture compare the results. The seeded asset is known by its
// server id, which each device translates to its own local id before touching the row. One test
// covers a single device writing, the other two devices editing the same asset. Expected values
// are column names paired with text, so numbers and dates are compared in written form.
class FixedAssetFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;
    // Server id of the seeded asset, set by the callback in init(). It is not a local id: the
    // tests pass it to localIdOf() on the device concerned and check that the answer is not empty.
    qint64 _desks = 0;

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each data row, so an edit made in one row cannot leak into
        // the next and _desks is set anew each time.
        QVERIFY(_f.start([this](FakeTenant &t) {
            // The figures agree with each other: 4800.5 less 1500.5 of depreciation is the current
            // value 3300.0. The tests below repeat these values as literals, so a change here has
            // to be made there too.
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
    // Both branches only prepare id and typed; the sync and the comparison at the end are shared.
    // The id is the local one on device A in either case.
    void asset()
    {
        QFETCH(bool, madeHere);
        SyncFixture &a = _f.a();
        auto assets = a.scope().read(fixedAssetRepositoryProvider);
        FieldRoundTrip::Typed typed;
        QString id;
        if (madeHere) {
            // No code or category is given here, which is why the expected code comes from the
            // tenant. The prices 12500.125 and 1250.5 are exact in binary, so their text form does
            // not depend on rounding.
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
            // Guards the expectation itself: a field left out of typed would otherwise go
            // unchecked. Category is named as the exception because the create above gives none.
            QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("fixed_asset"), typed, {"category"}), QStringList());
        } else {
            id = a.localIdOf(QStringLiteral("fixed_assets"), _desks);
            QVERIFY(!id.isEmpty());
            // Only the location differs from the seeded asset; the other values are typed again
            // unchanged, since the form saves them all.
            finish(assets->update(id, {.depreciationMethod = DepreciationMethod::straightLine,
                                       .location = QStringLiteral("المخزن الخلفي"),
                                       .name = QStringLiteral("Office desks"),
                                       .nameAr = QStringLiteral("مكاتب"),
                                       .notes = QStringLiteral("Two desks"),
                                       .salvageValue = 300.25,
                                       .usefulLifeMonths = 48}));
            // Code, category, purchase price and purchase date are not part of the update call, so
            // listing them checks that an edit leaves them as the server had them.
            typed = {{"name", "Office desks"}, {"location", "المخزن الخلفي"}, {"asset_code", "FA-SRV-1"}, {"category", "Furniture"},
                     {"salvage_value", "300.25"}, {"useful_life_months", "48"}, {"purchase_price", "4800.5"},
                     {"purchase_date", "2023-02-01"}};
        }
        // The repository call only changes device A and queues the change; the tenant has to
        // receive it before anything can be compared.
        a.syncOnce();
        const QStringList wrong = _f.differences(QStringLiteral("fixed_asset"), id, typed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Device A edits one field of the server's asset on its form while offline, device B another
    // and sends it first: A's update, made on the version before B's, is merged with B's, so both
    // edits stand on the tenant and on both devices. Where both edited the same field, A's value,
    // sent last, stands and A's user is told which it replaced.
    void editedOnBothDevices_data()
    {
        // onA and onB hold column names of fixed_assets, because the save step matches them
        // against the columns it reads. The values are text and are converted to numbers where the
        // field needs it.
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the location, B the notes") << "location" << "المخزن الخلفي" << "notes" << "Two desks, one chair";
        QTest::newRow("A the salvage value, B the name") << "salvage_value" << "450.75" << "name" << "Office desks (2)";
        QTest::newRow("both the location") << "location" << "المخزن الخلفي" << "location" << "Front office";
    }
    void editedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        const QString id = a.localIdOf(QStringLiteral("fixed_assets"), _desks);
        QVERIFY(!id.isEmpty());
        SyncFixture &b = _f.b();
        const QString onDeviceB = b.localIdOf(QStringLiteral("fixed_assets"), _desks);
        QVERIFY(!onDeviceB.isEmpty());

        // The form opens with the asset as the device holds it and saves every field it shows.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            // Gives the new value for the edited column and the device's stored value for any
            // other, so a save carries unchanged fields as well. A stored null arrives as the text
            // "<null>" and becomes an absent value.
            const auto field = [&](const char *name) -> std::optional<QString> {
                if (column == QLatin1String(name))
                    return value;
                // A column name cannot be bound as an SQL parameter, so it is joined into the
                // text; the names are the literals used below. The id is bound.
                const QString held = device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name)
                                                       + QStringLiteral(" FROM fixed_assets WHERE id = ?"),
                                                   {localId})
                                         .value(0);
                return held == QLatin1String("<null>") ? std::nullopt : std::optional<QString>(held);
            };
            // Name, salvage value and useful life are dereferenced without a check, so the asset
            // must hold them, as the seeded one does. A method other than declining_balance is
            // saved as straight line.
            finish(device.scope().read(fixedAssetRepositoryProvider)
                       ->update(localId, {.depreciationMethod = field("depreciation_method") == QStringLiteral("declining_balance")
                                                                    ? DepreciationMethod::decliningBalance
                                                                    : DepreciationMethod::straightLine,
                                          .location = field("location"),
                                          .name = *field("name"),
                                          .nameAr = field("name_ar"),
                                          .notes = field("notes"),
                                          .salvageValue = field("salvage_value")->toDouble(),
                                          .usefulLifeMonths = field("useful_life_months")->toInt()}));
        };
        // Each lambda uses its own device's local id. In the second row A saves 450.75 together
        // with the old name "Office desks", yet B's "Office desks (2)" must survive: an unchanged
        // field in A's save must not count as an edit.
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        // The list is the asset as seeded, before either edit; the edited columns and their new
        // values are passed separately.
        _f.expectBothEdits(QStringLiteral("fixed_asset"), id,
                           {{"name", "Office desks"}, {"name_ar", "مكاتب"}, {"location", "Back office"}, {"notes", "Two desks"},
                            {"asset_code", "FA-SRV-1"}, {"category", "Furniture"}, {"salvage_value", "300.25"},
                            {"useful_life_months", "48"}, {"depreciation_method", "straight_line"}, {"purchase_price", "4800.5"},
                            {"purchase_date", "2023-02-01"}},
                           onA, valueA, onB, valueB);
        _f.expectTheTenantsVersion(QStringLiteral("fixed_asset"), id);
    }
};

VELMORA_TEST_GUILESS_MAIN(FixedAssetFieldsTest)

#include "tst_fixed_asset_fields.moc"
