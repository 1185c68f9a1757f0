// What a user types into the catalogue's forms is what the tenant and every device hold, field by
// field: a product through the full form, the quick sheets and an edit of one field, a variant
// through its sheet and a category through its form, each saved on device A, pushed, pulled on a
// fresh device B and compared there and on the tenant with the typed values.
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/categories/providers/category_form.h"
#include "features/currency/providers/currency_providers.h"
#include "features/products/data/product_import_service.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/providers/product_form.h"
#include "features/products/providers/quick_product_entry_model.h"
#include "features/units/data/unit_repository.h"
#include "features/products/providers/variant_form.h"
#include "core/db/database_test_support.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

QString local(SyncFixture &device, const char *table, qint64 serverId)
{
    return device.localIdOf(QString::fromLatin1(table), serverId);
}

QString idText(qint64 id)
{
    return QString::number(id);
}

// The typed value of a column, as a table of cases gives it.
QString typedOf(const FieldRoundTrip::Typed &typed, const char *column)
{
    for (const auto &[name, value] : typed) {
        if (name == QLatin1String(column))
            return value;
    }
    return QString();
}

} // namespace

class ProductFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

    // The product form as a user fills it on A, every field with a value other than its default:
    // the references are A's rows of the shop's category, brand and unit.
    ProductFormInput formInput(const FieldRoundTrip::Typed &typed)
    {
        SyncFixture &a = _f.a();
        ProductFormInput in;
        in.name = typedOf(typed, "name");
        in.nameAr = typedOf(typed, "name_ar");
        in.code = typedOf(typed, "code");
        in.sellingPrice = typedOf(typed, "selling_price");
        in.purchasePrice = typedOf(typed, "purchase_price");
        in.quantity = typedOf(typed, "quantity");
        in.tax = typedOf(typed, "tax");
        in.discount = typedOf(typed, "discount");
        in.discountType = typedOf(typed, "discount_type");
        in.reorderLevel = typedOf(typed, "reorder_level");
        in.expiryAlertDays = typedOf(typed, "expiry_alert_days");
        in.categoryId = local(a, "categories", typedOf(typed, "category_id").toLongLong());
        in.brandId = local(a, "brands", typedOf(typed, "brand_id").toLongLong());
        in.unitId = local(a, "units", typedOf(typed, "unit_id").toLongLong());
        in.expiryDate = QDateTime(QDate::fromString(typedOf(typed, "expiry_date"), Qt::ISODate), QTime(0, 0));
        in.multiUnitEnabled = typedOf(typed, "multi_unit_enabled") == QLatin1String("true");
        const QString pricing = typedOf(typed, "pricing_currency_id");
        if (!pricing.isEmpty()) {
            in.pricingCurrencyId = local(a, "currencies", pricing.toLongLong());
            in.priceInCurrency = typedOf(typed, "price_in_pricing_currency");
        }
        return in;
    }

    // The form as the screen fills it from a stored product.
    static ProductFormInput loadedInput(const Product &p)
    {
        const auto plain = [](double v) { return QString::number(v, 'g', 15); };
        ProductFormInput in;
        in.name = p.name;
        in.nameAr = p.nameAr.value_or(QString());
        in.code = p.code.value_or(QString());
        in.sellingPrice = plain(p.sellingPrice);
        in.purchasePrice = plain(p.purchasePrice);
        in.quantity = plain(p.quantity);
        in.tax = plain(p.tax);
        in.discount = plain(p.discount);
        in.discountType = p.discountType;
        in.reorderLevel = QString::number(p.reorderLevel);
        in.expiryAlertDays = p.expiryAlertDays ? QString::number(*p.expiryAlertDays) : QString();
        in.priceInCurrency = p.priceInPricingCurrency ? plain(*p.priceInPricingCurrency) : QString();
        in.categoryId = p.categoryId;
        in.brandId = p.brandId;
        in.unitId = p.unitId;
        in.expiryDate = p.expiryDate;
        in.multiUnitEnabled = p.multiUnitEnabled;
        in.pricingCurrencyId = p.pricingCurrencyId;
        return in;
    }

    QString createThroughTheForm(const FieldRoundTrip::Typed &typed)
    {
        const ProductCreateRequest r =
            ProductForm::createRequest(formInput(typed), _f.a().scope().read(activeCurrenciesProvider), PriceRounding{});
        return result(_f.a().scope().read(productRepositoryProvider)->create(r.code, r.name, r.nameAr, r.sellingPrice, r.options));
    }

    void editThroughTheForm(SyncFixture &device, const QString &id, const std::function<void(ProductFormInput &)> &edit)
    {
        auto products = device.scope().read(productRepositoryProvider);
        const std::optional<Product> loaded = result(products->getById(id));
        QVERIFY(loaded);
        ProductFormInput in = loadedInput(*loaded);
        edit(in);
        const ProductUpdateRequest r = ProductForm::updateRequest(*loaded, in);
        finish(products->update(r.id, r.sellingPrice, r.purchasePrice, r.quantity, r.tax, r.options));
    }

    FieldRoundTrip::Typed everyField() const
    {
        const FieldShop &s = _f.shop();
        return {{"name", "Green tea"},
                {"name_ar", "شاي أخضر"},
                {"code", "6281000000031"},
                {"selling_price", "2.125"},
                {"purchase_price", "1.375"},
                {"quantity", "12.5"},
                {"tax", "15"},
                {"discount", "0.25"},
                {"discount_type", "percent"},
                {"category_id", idText(s.drinks)},
                {"brand_id", idText(s.acme)},
                {"unit_id", idText(s.box)},
                {"reorder_level", "4"},
                {"expiry_date", "2024-03-05"},
                {"expiry_alert_days", "10"},
                {"multi_unit_enabled", "true"}};
    }

    // A field of the form as a table of cases names it by its column.
    static void setFormField(ProductFormInput &in, const QString &column, const QString &value)
    {
        if (column == QLatin1String("selling_price"))
            in.sellingPrice = value;
        else if (column == QLatin1String("purchase_price"))
            in.purchasePrice = value;
        else if (column == QLatin1String("name"))
            in.name = value;
        else if (column == QLatin1String("code"))
            in.code = value;
        else
            QFAIL(qPrintable(QStringLiteral("no form field for ") + column));
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // Each way of saving a product, and what it leaves typed. A row names the fields its form
    // does not have; every other described field it sends is typed.
    void product_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("notOnForm");
        const QStringList noPricing{"pricing_currency_id", "price_in_pricing_currency", "supplier_id"};
        QTest::newRow("the full form, priced by hand") << "form" << noPricing;
        QTest::newRow("the full form, priced in dollars") << "form in dollars" << QStringList{"supplier_id"};
        QTest::newRow("the form's edit of the price") << "form edit" << noPricing;
        QTest::newRow("the quick edit sheet's price") << "quick edit" << noPricing;
        QTest::newRow("an edit on B while A's create is pulled") << "edit on B" << noPricing;
    }
    void product()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, notOnForm);
        FieldRoundTrip::Typed typed = everyField();
        if (way == QLatin1String("form in dollars")) {
            // The selling price is estimated from the dollar price with the last rate.
            typed.push_back({"pricing_currency_id", idText(_f.shop().usd)});
            typed.push_back({"price_in_pricing_currency", "10.5"});
            for (auto &[column, value] : typed) {
                if (column == QLatin1String("selling_price"))
                    value = QStringLiteral("3.2235");
            }
        }
        const QString id = createThroughTheForm(typed);
        _f.a().syncOnce();
        if (way == QLatin1String("form edit")) {
            editThroughTheForm(_f.a(), id, [](ProductFormInput &in) { in.sellingPrice = QStringLiteral("2.375"); });
            typed[3].second = QStringLiteral("2.375");
            _f.a().syncOnce();
        } else if (way == QLatin1String("quick edit")) {
            // The sheet shows four figures and nothing else: the code it does not show stays.
            const ProductUpdateRequest r = ProductForm::quickEditRequest(id, QStringLiteral("2.5"), QStringLiteral("1.375"),
                                                                         QStringLiteral("12.5"), QStringLiteral("15"));
            finish(_f.a().scope().read(productRepositoryProvider)->update(r.id, r.sellingPrice, r.purchasePrice, r.quantity, r.tax));
            typed[3].second = QStringLiteral("2.5");
            _f.a().syncOnce();
        } else if (way == QLatin1String("edit on B")) {
            SyncFixture &b = _f.b();
            const QString onB = local(b, "products", _f.a().serverIdOf(QStringLiteral("products"), id));
            editThroughTheForm(b, onB, [](ProductFormInput &in) { in.purchasePrice = QStringLiteral("1.5"); });
            typed[4].second = QStringLiteral("1.5");
            b.syncOnce();
            _f.a().syncOnce();
        }
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("product"), typed, notOnForm), QStringList());
        expectNone(_f.differences(QStringLiteral("product"), id, typed));
    }

    // The quick entry grid and the import of a product file make their products by the full form's
    // create: every field their rows hold is what the tenant and both devices hold. A reference
    // the grid picks from its lists, the file names by its name.
    void madeInBulk_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the quick entry grid") << "grid";
        QTest::newRow("an imported file") << "import";
    }
    void madeInBulk()
    {
        QFETCH(QString, way);
        SyncFixture &a = _f.a();
        const FieldShop &s = _f.shop();
        FieldRoundTrip::Typed typed{{"name", "Mint tea"},        {"name_ar", "شاي بالنعناع"}, {"code", "6281000000055"},
                                    {"selling_price", "3.125"},  {"purchase_price", "1.875"}, {"quantity", "24"},
                                    {"tax", "5"},                {"discount", "0.375"},       {"category_id", idText(s.drinks)},
                                    {"brand_id", idText(s.acme)}, {"unit_id", idText(s.box)}};
        QStringList notOnForm{"reorder_level",       "expiry_alert_days",         "multi_unit_enabled",
                              "pricing_currency_id", "price_in_pricing_currency", "supplier_id"};
        if (way == QLatin1String("grid")) {
            typed.push_back({"expiry_date", "2024-03-05"});
            notOnForm << QStringLiteral("discount_type"); // an amount off, as the column says
            QuickProductEntryModel model({.database = [&a] { return a.db(); },
                                          .products = a.scope().read(productRepositoryProvider),
                                          .categories = a.scope().read(categoryRepositoryProvider),
                                          .brands = a.scope().read(brandRepositoryProvider),
                                          .units = a.scope().read(unitRepositoryProvider)});
            finish(model._loadRefData());
            model._addRow();
            const auto set = [&model](const char *key, const QVariant &value) {
                QVERIFY(model.setData(model.index(0, model.columnOf(QString::fromLatin1(key))), value));
            };
            const std::pair<const char *, const char *> texts[] = {
                {"name", "name"}, {"nameAr", "name_ar"},  {"code", "code"}, {"sellingPrice", "selling_price"},
                {"purchasePrice", "purchase_price"}, {"quantity", "quantity"}, {"tax", "tax"}, {"discount", "discount"}};
            for (const auto &[key, column] : texts)
                set(key, typedOf(typed, column));
            set("category", local(a, "categories", s.drinks));
            set("brand", local(a, "brands", s.acme));
            set("unit", local(a, "units", s.box));
            set("expiryDate", QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
            const QuickProductEntryModel::SubmitOutcome made = result(model._submit());
            QCOMPARE(made.created, 1);
            QCOMPARE(made.failed, 0);
        } else {
            typed.push_back({"discount_type", "flat"});
            notOnForm << QStringLiteral("expiry_date");
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            const QString path = folder.filePath(QStringLiteral("products.csv"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,Category,Brand,Unit\n"
                       "6281000000055,Mint tea,\xd8\xb4\xd8\xa7\xd9\x8a \xd8\xa8\xd8\xa7\xd9\x84\xd9\x86\xd8\xb9\xd9\x86\xd8\xa7\xd8\xb9,"
                       "3.125,1.875,24,5,0.375,flat,Drinks,Acme,Box\n");
            file.close();
            const ImportResult imported = result(a.scope().read(productImportServiceProvider)->importFromCsv(path));
            QCOMPARE(imported.errorCount, 0);
            QCOMPARE(imported.imported, 1);
        }
        a.syncOnce();
        const QString id = a.column(QStringLiteral("SELECT id FROM products WHERE code = ?"), {QStringLiteral("6281000000055")}).value(0);
        QVERIFY(!id.isEmpty());
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("product"), typed, notOnForm), QStringList());
        expectNone(_f.differences(QStringLiteral("product"), id, typed));
    }

    // Device A edits one field on the form while device B edits another and sends it first: A's
    // update, made on the version before B's, is merged with B's, so both edits stand on the
    // tenant and on both devices, and nobody is told of a clash, as there is none. Where both
    // edited the same field, A's value, sent last, stands and A's user is told which it replaced.
    void editedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the price, B the name") << "selling_price" << "2.375" << "name" << "Jasmine tea";
        QTest::newRow("A the code, B the purchase price") << "code" << "6281000000062" << "purchase_price" << "1.625";
        QTest::newRow("both the price") << "selling_price" << "2.375" << "selling_price" << "2.625";
    }
    void editedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        FieldRoundTrip::Typed typed = everyField();
        const QString id = createThroughTheForm(typed);
        SyncFixture &a = _f.a();
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = local(b, "products", a.serverIdOf(QStringLiteral("products"), id));
        QVERIFY(!onDeviceB.isEmpty());

        QVERIFY2(_f.editOnBoth([&] { editThroughTheForm(a, id, [&](ProductFormInput &in) { setFormField(in, onA, valueA); }); },
                               [&] { editThroughTheForm(b, onDeviceB, [&](ProductFormInput &in) { setFormField(in, onB, valueB); }); }),
                 "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("product"), id, typed, onA, valueA, onB, valueB);
    }

    // The demo shop's products are priced in the base currency: an edit of such a product on the
    // full form keeps its price on the server and on every device.
    void anEditOfAProductPricedInTheBaseCurrencyKeepsItsPrice()
    {
        SyncFixture &a = _f.a();
        const QString tea = local(a, "products", _f.shop().tea);
        QVERIFY(!tea.isEmpty());
        editThroughTheForm(a, tea, [](ProductFormInput &in) { in.name = QStringLiteral("Black tea"); });
        a.syncOnce();
        expectNone(_f.differences(QStringLiteral("product"), tea,
                                  {{"name", "Black tea"}, {"selling_price", "1.25"}, {"code", "6281000000017"},
                                   {"category_id", idText(_f.shop().drinks)}, {"brand_id", idText(_f.shop().acme)},
                                   {"pricing_currency_id", idText(_f.shop().kwd)}, {"price_in_pricing_currency", "1.25"}}));
    }

    // A variant typed on its sheet: B sells it too (it stays active there).
    void variant()
    {
        SyncFixture &a = _f.a();
        const QString tea = local(a, "products", _f.shop().tea);
        VariantFormInput in;
        in.name = QStringLiteral("Large");
        in.nameAr = QStringLiteral("كبير");
        in.code = QStringLiteral("TEA-L");
        in.barcode = QStringLiteral("6281000000048");
        in.sellingPrice = QStringLiteral("1.875");
        in.purchasePrice = QStringLiteral("1.125");
        in.quantity = QStringLiteral("7.5");
        in.tax = QStringLiteral("5");
        in.discount = QStringLiteral("0.125");
        in.reorderLevel = QStringLiteral("3");
        const ProductVariant made = result(a.scope().read(productVariantRepositoryProvider)->create(tea, VariantForm::values(in, std::nullopt)));
        a.syncOnce();
        const FieldRoundTrip::Typed typed{{"product_id", idText(_f.shop().tea)}, {"name", "Large"}, {"name_ar", "كبير"},
                                          {"code", "TEA-L"}, {"barcode", "6281000000048"}, {"selling_price", "1.875"},
                                          {"purchase_price", "1.125"}, {"quantity", "7.5"}, {"tax", "5"}, {"discount", "0.125"},
                                          {"reorder_level", "3"}, {"active", "true"}};
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("product_variant"), typed, {"discount_type"}), QStringList());
        expectNone(_f.differences(QStringLiteral("product_variant"), made.id, typed));
    }

    // Device A edits one field of a variant on its sheet while offline, device B another and
    // sends it first: both stand on the tenant and on both devices; where both edited the same
    // field, A's value, sent last, stands and A's user is told which it replaced.
    void variantEditedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the selling price, B the barcode") << "selling_price" << "2.125" << "barcode" << "6281000000079";
        QTest::newRow("A the name, B the reorder level") << "name" << "Large pack" << "reorder_level" << "6";
        QTest::newRow("both the purchase price") << "purchase_price" << "1.25" << "purchase_price" << "1.375";
    }
    void variantEditedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        VariantFormInput in = VariantForm::startTexts(std::nullopt);
        in.name = QStringLiteral("Large");
        in.nameAr = QStringLiteral("كبير");
        in.code = QStringLiteral("TEA-L");
        in.barcode = QStringLiteral("6281000000048");
        in.sellingPrice = QStringLiteral("1.875");
        in.purchasePrice = QStringLiteral("1.125");
        in.quantity = QStringLiteral("7.5");
        in.reorderLevel = QStringLiteral("3");
        const ProductVariant made =
            result(a.scope().read(productVariantRepositoryProvider)->create(local(a, "products", _f.shop().tea), VariantForm::values(in, std::nullopt)));
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = local(b, "product_variants", a.serverIdOf(QStringLiteral("product_variants"), made.id));
        QVERIFY(!onDeviceB.isEmpty());

        // The sheet opens with the variant as the device holds it and saves every field it shows.
        const auto save = [](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            auto variants = device.scope().read(productVariantRepositoryProvider);
            const std::optional<ProductVariant> held = result(variants->getById(localId));
            QVERIFY(held);
            VariantFormInput texts = VariantForm::startTexts(held);
            if (column == QLatin1String("selling_price"))
                texts.sellingPrice = value;
            else if (column == QLatin1String("purchase_price"))
                texts.purchasePrice = value;
            else if (column == QLatin1String("barcode"))
                texts.barcode = value;
            else if (column == QLatin1String("name"))
                texts.name = value;
            else if (column == QLatin1String("reorder_level"))
                texts.reorderLevel = value;
            else
                QFAIL(qPrintable(QStringLiteral("no sheet field for ") + column));
            finish(variants->update(localId, VariantForm::values(texts, held)));
        };
        QVERIFY2(_f.editOnBoth([&] { save(a, made.id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("product_variant"), made.id,
                           {{"product_id", idText(_f.shop().tea)}, {"name", "Large"}, {"name_ar", "كبير"}, {"code", "TEA-L"},
                            {"barcode", "6281000000048"}, {"selling_price", "1.875"}, {"purchase_price", "1.125"}, {"quantity", "7.5"},
                            {"reorder_level", "3"}, {"active", "true"}},
                           onA, valueA, onB, valueB);
        _f.expectTheTenantsVersion(QStringLiteral("product_variant"), made.id);
    }

    // A subcategory and a root typed on the category form, with a place among their siblings.
    void category_data()
    {
        QTest::addColumn<bool>("root");
        QTest::newRow("a root") << true;
        QTest::newRow("a subcategory") << false;
    }
    void category()
    {
        QFETCH(bool, root);
        SyncFixture &a = _f.a();
        const CategoryValues v = CategoryForm::values(QStringLiteral("Juices"), QStringLiteral("عصائر"), QStringLiteral("7"));
        const std::optional<QString> parent = root ? std::nullopt : std::optional<QString>(local(a, "categories", _f.shop().drinks));
        const QString id = result(a.scope().read(categoryRepositoryProvider)->create(v.name, v.nameAr, parent, v.sortOrder));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"name", "Juices"}, {"name_ar", "عصائر"}, {"sort_order", "7"}};
        if (!root)
            typed.push_back({"parent_id", idText(_f.shop().drinks)});
        expectNone(_f.differences(QStringLiteral("category"), id, typed));
    }

    // Device A edits one field of a subcategory on its form while offline, device B another and
    // sends it first: both edits stand on the tenant and on both devices; where both edited the
    // same field, A's value, sent last, stands and A's user is told which it replaced.
    void categoryEditedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the place, B the name") << "sort_order" << "9" << "name" << "Fresh juices";
        QTest::newRow("A the Arabic name, B the place") << "name_ar" << "عصائر طازجة" << "sort_order" << "3";
        QTest::newRow("both the name") << "name" << "Fresh juices" << "name" << "Cold juices";
    }
    void categoryEditedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        const QString id = result(a.scope().read(categoryRepositoryProvider)
                                      ->create(QStringLiteral("Juices"), QStringLiteral("عصائر"), local(a, "categories", _f.shop().drinks), 7));
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = local(b, "categories", a.serverIdOf(QStringLiteral("categories"), id));
        QVERIFY(!onDeviceB.isEmpty());

        // The form opens with the category as the device holds it and saves every field it shows.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            const auto held = [&](const char *name) {
                return column == QLatin1String(name)
                           ? value
                           : device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name) + QStringLiteral(" FROM categories WHERE id = ?"),
                                           {localId})
                                 .value(0);
            };
            const CategoryValues v = CategoryForm::values(held("name"), held("name_ar"), held("sort_order"));
            finish(device.scope().read(categoryRepositoryProvider)->update(localId, v.name, v.nameAr, held("parent_id"), v.sortOrder));
        };
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("category"), id,
                           {{"name", "Juices"}, {"name_ar", "عصائر"}, {"sort_order", "7"}, {"parent_id", idText(_f.shop().drinks)}},
                           onA, valueA, onB, valueB);
    }
};

VELMORA_TEST_GUILESS_MAIN(ProductFieldsTest)

#include "tst_product_fields.moc"
