// What a user types for a brand, a unit, a conversion between units and a tax is what the tenant
// and every device hold, field by field: each saved on device A (and edited there), pushed, pulled
// on a fresh device B and compared there and on the tenant with the typed values.
#include "core/db/database_test_support.h"
#include "features/brands/data/brand_repository.h"
#include "features/tax/data/tax_repository.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

class CatalogueFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // A brand made, and one edited without its Arabic name (which it keeps).
    void brand_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("made") << false;
        QTest::newRow("renamed without its Arabic name") << true;
    }
    void brand()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        auto brands = a.scope().read(brandRepositoryProvider);
        const QString id = result(brands->create(QStringLiteral("Nadia"), QStringLiteral("نادية")));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"name", "Nadia"}, {"name_ar", "نادية"}};
        if (edited) {
            finish(brands->update(id, QStringLiteral("Nadia Foods"), std::nullopt));
            a.syncOnce();
            typed[0].second = QStringLiteral("Nadia Foods");
        }
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("brand"), typed), QStringList());
        expectNone(_f.differences(QStringLiteral("brand"), id, typed));
    }

    void unit_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("made") << false;
        QTest::newRow("renamed, the short name left empty") << true;
    }
    void unit()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        auto units = a.scope().read(unitRepositoryProvider);
        const QString id = result(units->create(QStringLiteral("Crate"), QStringLiteral("صندوق"), QStringLiteral("cr")));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"name", "Crate"}, {"name_ar", "صندوق"}, {"short_name", "cr"}};
        if (edited) {
            finish(units->update(id, QStringLiteral("Crate XL"), std::nullopt, std::nullopt));
            a.syncOnce();
            typed[0].second = QStringLiteral("Crate XL");
        }
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("unit"), typed), QStringList());
        expectNone(_f.differences(QStringLiteral("unit"), id, typed));
    }

    // A box of 12.5 pieces.
    void unitConversion()
    {
        SyncFixture &a = _f.a();
        const QString piece = a.localIdOf(QStringLiteral("units"), _f.shop().piece);
        const QString box = a.localIdOf(QStringLiteral("units"), _f.shop().box);
        finish(a.scope().read(unitConversionRepositoryProvider)->create(piece, box, 12.5));
        a.syncOnce();
        const QString id = a.column(QStringLiteral("SELECT id FROM unit_conversions WHERE from_unit_id = ? AND to_unit_id = ?"), {piece, box})
                               .value(0);
        const FieldRoundTrip::Typed typed{{"from_unit_id", QString::number(_f.shop().piece)},
                                          {"to_unit_id", QString::number(_f.shop().box)},
                                          {"conversion_factor", "12.5"}};
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("unit_conversion"), typed), QStringList());
        expectNone(_f.differences(QStringLiteral("unit_conversion"), id, typed));
    }

    // Device A edits one field of a brand or a unit on its sheet while offline, device B another
    // and sends it first: A's update, made on the version before B's, is merged with B's, so both
    // edits stand on the tenant and on both devices. Where both edited the same field, A's value,
    // sent last, stands and A's user is told which it replaced.
    void editedOnBothDevices_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("a brand: A the name, B the Arabic name") << "brand" << "name" << "Nadia Foods" << "name_ar" << "نادية للأغذية";
        QTest::newRow("a brand: both the name") << "brand" << "name" << "Nadia Foods" << "name" << "Nadia & Co.";
        QTest::newRow("a unit: A the short name, B the name") << "unit" << "short_name" << "crt" << "name" << "Crate XL";
        QTest::newRow("a unit: A the Arabic name, B the short name") << "unit" << "name_ar" << "صندوق كبير" << "short_name" << "cx";
        QTest::newRow("a unit: both the short name") << "unit" << "short_name" << "crt" << "short_name" << "cr.";
    }
    void editedOnBothDevices()
    {
        QFETCH(QString, type);
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        const bool brand = type == QLatin1String("brand");
        const QString table = brand ? QStringLiteral("brands") : QStringLiteral("units");
        SyncFixture &a = _f.a();
        FieldRoundTrip::Typed typed{{"name", "Crate"}, {"name_ar", "صندوق"}};
        QString id;
        if (brand)
            id = result(a.scope().read(brandRepositoryProvider)->create(QStringLiteral("Crate"), QStringLiteral("صندوق")));
        else
            id = result(a.scope().read(unitRepositoryProvider)->create(QStringLiteral("Crate"), QStringLiteral("صندوق"), QStringLiteral("cr")));
        if (!brand)
            typed.push_back({"short_name", "cr"});
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = b.localIdOf(table, a.serverIdOf(table, id));
        QVERIFY(!onDeviceB.isEmpty());

        // The sheet opens with the record as the device holds it, and saves every field it shows.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            const auto field = [&](const char *name) -> std::optional<QString> {
                if (column == QLatin1String(name))
                    return value;
                const QString held = device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name) + QStringLiteral(" FROM ") + table
                                                       + QStringLiteral(" WHERE id = ?"),
                                                   {localId})
                                         .value(0);
                return held == QLatin1String("<null>") ? std::nullopt : std::optional<QString>(held);
            };
            if (brand)
                finish(device.scope().read(brandRepositoryProvider)->update(localId, *field("name"), field("name_ar")));
            else
                finish(device.scope().read(unitRepositoryProvider)->update(localId, *field("name"), field("name_ar"), field("short_name")));
        };
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        _f.expectBothEdits(type, id, typed, onA, valueA, onB, valueB);
    }

    // A tax typed on the tax form, its prices including it, the default; and its edit.
    void tax_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("made") << false;
        QTest::newRow("its rate edited") << true;
    }
    void tax()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        auto taxes = a.scope().notifier(taxRepositoryProvider);
        const QString id = result(taxes->add(true, QStringLiteral("VAT"), QStringLiteral("ضريبة القيمة المضافة"), 15.5, TaxType::inclusive));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"name", "VAT"}, {"name_ar", "ضريبة القيمة المضافة"}, {"type", "vat"}, {"rate", "15.5"},
                                    {"scope", "all"}, {"is_default", "true"}, {"is_active", "true"}, {"is_inclusive", "true"}};
        if (edited) {
            finish(taxes->update(id, true, QStringLiteral("VAT"), std::nullopt, 5.125, TaxType::inclusive));
            a.syncOnce();
            typed[3].second = QStringLiteral("5.125");
        }
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("tax_configuration"), typed), QStringList());
        expectNone(_f.differences(QStringLiteral("tax_configuration"), id, typed));
    }

    // Device A edits one field of a tax on its form while offline, device B another and sends it
    // first: A's update, made on the version before B's, is merged with B's, so both edits stand
    // on the tenant and on both devices. Where both edited the same field, A's value, sent last,
    // stands and A's user is told which it replaced.
    void taxEditedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the rate, B the name") << "rate" << "5.125" << "name" << "Sales tax";
        QTest::newRow("A whether prices include it, B the Arabic name") << "is_inclusive" << "false" << "name_ar" << "ضريبة المبيعات";
        QTest::newRow("both the rate") << "rate" << "5.125" << "rate" << "7.25";
    }
    void taxEditedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        const QString id = result(a.scope().notifier(taxRepositoryProvider)
                                      ->add(true, QStringLiteral("VAT"), QStringLiteral("ضريبة القيمة المضافة"), 15.5, TaxType::inclusive));
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = b.localIdOf(QStringLiteral("tax_configurations"), a.serverIdOf(QStringLiteral("tax_configurations"), id));
        QVERIFY(!onDeviceB.isEmpty());

        // The form opens with the tax as the device holds it and saves every field it shows.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            const auto field = [&](const char *name) {
                return column == QLatin1String(name)
                           ? value
                           : device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name)
                                               + QStringLiteral(" FROM tax_configurations WHERE id = ?"),
                                           {localId})
                                 .value(0);
            };
            const auto flag = [&](const char *name) { return field(name) == QLatin1String("1") || field(name) == QLatin1String("true"); };
            finish(device.scope().notifier(taxRepositoryProvider)
                       ->update(localId, flag("is_default"), field("name"), field("name_ar"), field("rate").toDouble(),
                                flag("is_inclusive") ? TaxType::inclusive : TaxType::exclusive));
        };
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("tax_configuration"), id,
                           {{"name", "VAT"}, {"name_ar", "ضريبة القيمة المضافة"}, {"type", "vat"}, {"rate", "15.5"}, {"scope", "all"},
                            {"is_default", "true"}, {"is_active", "true"}, {"is_inclusive", "true"}},
                           onA, valueA, onB, valueB);
        _f.expectTheTenantsVersion(QStringLiteral("tax_configuration"), id);
    }
};

VELMORA_TEST_GUILESS_MAIN(CatalogueFieldsTest)

#include "tst_catalogue_fields.moc"
