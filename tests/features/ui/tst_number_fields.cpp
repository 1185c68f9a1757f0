// Every number field of every form, one table: each takes a number at its bound and refuses one past
// it, or one past every bound (the debit of 99999999999999999 that once sat in its field with totals
// of 0), and refuses what does not read whole (two points, a separator alone, letters, a sign in the
// middle, digits of two scripts) at the field, with a message, so nothing is saved with it taken as
// 0 or as another number.
#include "core/utils/formatters.h"
#include "core/utils/number_text.h"
#include "features/contacts/data/contact_repository.h"
#include "features/currency/data/currency_repository.h"
#include "features/currency/ui/widgets/currency_rate_dialog.h"
#include "features/currency/ui/widgets/currency_sheet.h"
#include "features/fixed_assets/data/fixed_asset_repository.h"
#include "features/fixed_assets/ui/widgets/fixed_asset_form_sheet.h"
#include "features/hr/ui/widgets/salary_widgets.h"
#include "features/opening_invoice/ui/widgets/opening_line_card.h"
#include "features/partners/data/partner_repository.h"
#include "features/pos/ui/widgets/discount_dialog.h"
#include "features/pos/ui/widgets/edit_cart_item_dialog.h"
#include "features/partners/ui/widgets/partner_form_sheet.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/ui/widgets/quick_add_product_sheet.h"
#include "features/products/ui/widgets/quick_edit_product_sheet.h"
#include "features/products/ui/widgets/variant_edit_sheet.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/tax/data/tax_repository.h"
#include "features/tax/ui/widgets/tax_form_sheet.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/ui/widgets/unit_conversion_sheet.h"
#include "features/warehouses/ui/widgets/stock_adjustment_sheet.h"
#include "features/warehouses/ui/widgets/transfer_line_card.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"
#include "support/ui/settle.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// A failure's message: the form and field, and what went wrong.
QByteArray said(const QByteArray &where, const char *what, const QString &text)
{
    return where + ' ' + what + ' ' + text.toUtf8();
}

bool isNumberField(const VTextField *field)
{
    if (field->numberField())
        return true;
    const std::optional<VKeyboardType> keyboard = field->keyboardType();
    return keyboard == VKeyboardType::number || keyboard == VKeyboardType::decimal || keyboard == VKeyboardType::signedDecimal;
}

// The field's bound written as a person types it, and the least number past it at its places.
QString boundText(const NumberField &field)
{
    return Formatters::number(field.bound);
}

QString pastBoundText(const NumberField &field)
{
    double past = field.bound + (field.places < 0 ? field.bound : std::pow(10.0, -field.places));
    // Where a double holds no step of the last place (a rate of ten places at a thousand million),
    // the next number it holds of at most fifteen digits.
    if (!(past > field.bound) || Formatters::number(past) == Formatters::number(field.bound))
        past = field.bound * (1 + 1e-12);
    return Formatters::number(past);
}

// Texts no number field takes, whatever its kind.
const QStringList kMalformed{QStringLiteral("4.321.235"), QStringLiteral("٫"), QStringLiteral("12kg"), QStringLiteral("1-2"),
                             QStringLiteral("١2")};
const QString kPastEveryBound = QStringLiteral("99999999999999999");

Product tea()
{
    return Product{.id = QStringLiteral("p-tea"), .name = QStringLiteral("Tea"), .sellingPrice = 5, .purchasePrice = 3,
                   .quantity = 10, .discountType = QStringLiteral("flat"), .active = true};
}

} // namespace

class NumberFieldsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueScreenFixture> _f;
    QPointer<QWidget> _built;

    // The form by its name: a screen by its route, or a sheet, dialog or card built over the
    // window; the widget whose fields are checked.
    QWidget *build(const QString &form)
    {
        CatalogueScreenFixture &f = *_f;
        ProviderScope &scope = f.scope();
        QWidget *w = f.window();
        if (form.startsWith(u'/')) {
            f.go(form);
            test::settle(3);
            return f.view()->currentScreen();
        }
        QWidget *made = nullptr;
        if (form == u"tax sheet")
            made = new TaxFormSheet(std::nullopt, scope.notifier(taxRepositoryProvider), w);
        else if (form == u"unit conversion sheet")
            made = new UnitConversionSheet({}, scope.read(unitConversionRepositoryProvider), w);
        else if (form == u"currency sheet")
            made = new CurrencySheet(std::nullopt, scope.notifier(currencyRepositoryProvider), false, w);
        else if (form == u"currency rate dialog")
            made = new CurrencyRateDialog(CurrencyItem{.id = QStringLiteral("usd"), .code = QStringLiteral("USD"), .exchangeRate = 3.75},
                                          false, w);
        else if (form == u"fixed asset sheet")
            made = new FixedAssetFormSheet(std::nullopt, scope.read(fixedAssetRepositoryProvider), w);
        else if (form == u"partner sheet")
            made = new PartnerFormSheet(std::nullopt, scope.notifier(partnerRepositoryProvider), w);
        else if (form == u"variant sheet")
            made = new VariantEditSheet(QStringLiteral("p-tea"), std::nullopt, scope.read(productVariantRepositoryProvider), w);
        else if (form == u"quick add sheet")
            made = new QuickAddProductSheet(scope.read(productRepositoryProvider), w);
        else if (form == u"quick edit sheet")
            made = new QuickEditProductSheet(tea(), scope.read(productRepositoryProvider), w);
        else if (form == u"salary dialog")
            made = new SalaryFormDialog(std::nullopt, w);
        else if (form == u"stock adjustment sheet")
            made = new StockAdjustmentSheet(tea(), w);
        else if (form == u"order line sheet")
            made = new PoItemSheet(scope.read(productRepositoryProvider), tea(), std::nullopt, false, w);
        else if (form == u"supplier payment sheet")
            made = new RecordSupplierPaymentSheet({.supplierId = QStringLiteral("sup-1")}, scope.read(supplierPaymentRepositoryProvider),
                                                  scope.read(contactRepositoryProvider), w);
        else if (form == u"return line dialog")
            made = new ReturnItemQuantityDialog(tea(), ReturnItemQuantityDialog::Kind::purchase, w);
        else if (form == u"transfer line")
            made = new TransferLineCard(QStringLiteral("p-tea"), std::nullopt, QStringLiteral("Tea"), QStringLiteral("w-main"), w);
        else if (form == u"opening stock line")
            made = new OpeningLineCard(w);
        if (made) {
            made->show();
            test::settle(2);
        }
        // A line for a chosen product shows its figures once the product's units are read.
        if (form == u"order line sheet")
            QTest::qWaitFor([made] {
                auto *quantity = made->findChild<VTextField *>(QStringLiteral("poItemQuantity"));
                return quantity && quantity->isVisibleTo(made);
            });
        return made;
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<CatalogueScreenFixture>();
        _f->change(QStringLiteral("products"), QStringLiteral("INSERT INTO products (id, name, selling_price, purchase_price, quantity) "
                                                               "VALUES ('p-tea', 'Tea', 5, 3, 10)"));
    }
    void cleanup()
    {
        delete _built;
        _f.reset();
    }

    void everyNumberFieldKeepsItsBound_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *form :
             {"/products/add", "/service-items/add", "/contacts/add", "/categories/add", "/accounts/add", "/opening-inventory/new",
              "/vouchers/new", "/purchase-invoices/new", "tax sheet", "unit conversion sheet", "currency sheet", "currency rate dialog",
              "fixed asset sheet", "partner sheet", "variant sheet", "quick add sheet", "quick edit sheet", "salary dialog",
              "stock adjustment sheet", "order line sheet", "supplier payment sheet", "return line dialog", "transfer line",
              "opening stock line"})
            QTest::newRow(form) << QString::fromLatin1(form);
    }
    void everyNumberFieldKeepsItsBound()
    {
        QFETCH(QString, form);
        _built = build(form);
        QVERIFY2(_built, "the form was not built");
        QList<VTextField *> fields;
        // The fields a user sees: a section the form hides (a pricing currency where there is no
        // second currency) holds nothing that is saved.
        for (VTextField *field : _built->findChildren<VTextField *>())
            if (isNumberField(field) && field->isVisibleTo(_built))
                fields << field;
        QVERIFY2(!fields.isEmpty(), "the form shows no number field");
        const bool english = true;
        for (VTextField *field : fields) {
            const QByteArray where = QString(form + QLatin1Char('/') + field->objectName()).toUtf8();
            // Past every bound, and malformed: refused at the field, with a message.
            for (const QString &text : QStringList{kPastEveryBound} + kMalformed) {
                field->setText(text);
                QVERIFY2(!field->validate(), said(where, "took", text).constData());
                QVERIFY2(!field->errorText().value_or(QString()).isEmpty(), said(where, "says nothing of", text).constData());
            }
            const std::optional<NumberField> number = field->numberField();
            if (!number)
                continue;
            // At its bound: not refused for its size or places; just past it: refused, saying so.
            const QString tooLarge = NumberText::faultMessage(NumberText::Fault::tooLarge, *number, english);
            const QString tooFine = NumberText::faultMessage(NumberText::Fault::tooManyPlaces, *number, english);
            field->setText(boundText(*number));
            field->validate();
            const QString atBound = field->errorText().value_or(QString());
            QVERIFY2(atBound != tooLarge && atBound != tooFine, said(where, "refused its bound", boundText(*number)).constData());
            if (number->kind != NumberText::Kind::percent) {
                field->setText(pastBoundText(*number));
                QVERIFY2(!field->validate(), said(where, "took", pastBoundText(*number)).constData());
                QCOMPARE(field->errorText().value_or(QString()), tooLarge);
            }
        }
    }

    // The till's line dialogs: a discount, a quantity or a line total that is not a number at the
    // cart's places says why and is not taken (once it fell back to 0 or 1 without a word).
    void theTillsDialogsRefuseWhatIsNoNumber_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: taken
        for (const char *field : {"discount", "quantity", "total"}) {
            // A discount may be typed below 0 (it is then none); the others may not.
            const QString invalid = qstrcmp(field, "discount") == 0 ? QStringLiteral("Must be a valid number")
                                                                    : QStringLiteral("Must be a valid number (>= 0)");
            for (const QString &text : kMalformed)
                QTest::addRow("%s: %s", field, qPrintable(text)) << field << text << invalid;
        }
        QTest::newRow("discount: a place more") << "discount" << "1.005" << "At most 2 decimal places";
        QTest::newRow("discount: within the price") << "discount" << "2.50" << "";
        QTest::newRow("quantity: past the largest") << "quantity" << "1000001" << "Must be at most 1,000,000";
        QTest::newRow("quantity: a fraction") << "quantity" << "2.5" << "";
        QTest::newRow("total: past every bound") << "total" << kPastEveryBound << "Must be at most 9,999,999,999,999.99";
        QTest::newRow("total: a place more") << "total" << "12.345" << "At most 2 decimal places";
        QTest::newRow("total: cents") << "total" << "12.34" << "";
    }
    void theTillsDialogsRefuseWhatIsNoNumber()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        // Messages outside an English scope are the Arabic ones; the rows name the English.
        const auto english = [](const QString &shown, const QString &text, const NumberField &number) {
            return shown.isEmpty() ? QString() : NumberText::fieldError(text, number, true).value_or(QString());
        };
        const Money price = Money::fromMinor(1000, 2);
        if (field == u"discount") {
            auto *dialog = new DiscountDialog(Money::zero(2), price, _f->window());
            _built = dialog;
            dialog->field()->setText(typed);
            dialog->save();
            QCOMPARE(english(dialog->error(), typed, NumberField::signedUnitPrice(2)), error);
            return;
        }
        auto *dialog = new EditCartItemDialog(price, 1, _f->window());
        _built = dialog;
        if (field == u"quantity") {
            dialog->_onQuantityChanged(typed);
            QCOMPARE(english(dialog->quantityError(), typed, NumberField::quantity()), error);
        } else {
            dialog->_onTotalChanged(typed);
            QCOMPARE(english(dialog->totalError(), typed, NumberField::amount(2)), error);
        }
        QCOMPARE(dialog->saveButton()->isEnabled(), error.isEmpty());
    }
};

VELMORA_TEST_MAIN(NumberFieldsTest)
#include "tst_number_fields.moc"
