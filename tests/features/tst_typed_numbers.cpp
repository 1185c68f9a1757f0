// The figures of the program's forms typed on an Arabic keyboard: every form reads Arabic-Indic and
// Persian digits and the Arabic separators as the number they spell, keeps its own range, and
// refuses what is not a number rather than taking it as another one.
#include "features/accounts/providers/account_form.h"
#include "features/categories/providers/category_form.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/currency/providers/currency_form.h"
#include "features/hr/providers/salary_form.h"
#include "features/purchase/data/direct_purchase_invoice_form.h"
#include "features/purchase/providers/po_line_units.h"
#include "features/service_items/providers/service_item_form.h"
#include "features/tax/providers/tax_form.h"
#include "features/units/providers/unit_form.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <map>

using namespace velmora;

namespace {

// Each form's reading of a typed figure; none stands for a text the form refuses.
using FigureReader = std::function<std::optional<double>(const QString &)>;

// Keys are the exact texts of the "form" column below: the test looks them up with at(), which
// throws on a name that is not here, so a form is renamed in both places.
const std::map<QString, FigureReader> &readers()
{
    static const std::map<QString, FigureReader> all{
        {"tax rate", [](const QString &t) { return TaxForm::rate(t); }},
        {"unit factor", [](const QString &t) { return UnitForm::conversionFactor(t); }},
        {"exchange rate", [](const QString &t) { return CurrencyForm::number(t); }},
        {"service price", [](const QString &t) { return ServiceItemForm::number(t); }},
        {"contact balance", [](const QString &t) { return ContactFormValues::parseDecimal(t); }},
        {"invoice figure", [](const QString &t) { return directInvoiceNumber(t); }},
        {"salary",
         [](const QString &t) -> std::optional<double> {
             if (SalaryForm::baseSalaryError(t, 2, true))
                 return std::nullopt;
             return SalaryForm::amountOf(t, 2).toDouble();
         }},
        // The forms below take 0 for what they cannot read; the rows say what they read.
        {"opening balance", [](const QString &t) -> std::optional<double> { return AccountForm::openingBalance(t, 2).toDouble(); }},
        {"order line", [](const QString &t) -> std::optional<double> { return poSheetNumber(t); }},
        {"category order", [](const QString &t) -> std::optional<double> { return double(CategoryForm::values(QStringLiteral("x"), {}, t).sortOrder); }},
    };
    return all;
}

// The "read" column holds plain doubles, so NaN marks a refusal and leaves 0 and negatives free as
// real results. NaN is unequal even to itself: test for it with std::isnan, not ==.
const double kRefused = qQNaN();

} // namespace

class TypedNumbersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachFormReadsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("read"); // refused: not a number
        QTest::newRow("tax in arabic-indic") << "tax rate" << "١٥" << 15.0;
        QTest::newRow("tax with the arabic point") << "tax rate" << "٧٫٥" << 7.5;
        // The digits are well formed and spell 150, so it is the range that refuses them.
        QTest::newRow("tax above 100") << "tax rate" << "١٥٠" << kRefused;
        QTest::newRow("factor in persian") << "unit factor" << "۱۲" << 12.0;
        // The same digits as the row above plus a letter: the leading 12 must not be taken by
        // itself.
        QTest::newRow("factor of junk") << "unit factor" << "۱۲x" << kRefused;
        QTest::newRow("rate with the arabic point") << "exchange rate" << "٣٫٧٥" << 3.75;
        // Two different Arabic signs: ٬ groups thousands and ٫ is the decimal point, giving
        // 1,200.5.
        QTest::newRow("service price grouped") << "service price" << "١٬٢٠٠٫٥" << 1200.5;
        // Only two digits follow the grouping sign, so the text must be read neither as 120 nor as
        // 1.20.
        QTest::newRow("service price, a separator slip") << "service price" << "١٬٢٠" << kRefused;
        QTest::newRow("balance below zero") << "contact balance" << "-٢٥٠" << -250.0;
        QTest::newRow("balance beyond any amount") << "contact balance" << "99999999999999" << kRefused;
        QTest::newRow("invoice figure in persian") << "invoice figure" << "۴۵٫۵" << 45.5;
        QTest::newRow("salary in arabic-indic") << "salary" << "٣٥٠٠" << 3500.0;
        QTest::newRow("salary of letters") << "salary" << "much" << kRefused;
        // From here on a failed reading would give 0, so these rows expect figures other than 0 to
        // tell the two apart.
        QTest::newRow("opening balance in arabic-indic") << "opening balance" << "١٠٠" << 100.0;
        QTest::newRow("order line in persian") << "order line" << "۳" << 3.0;
        QTest::newRow("category order in arabic-indic") << "category order" << "٢" << 2.0;
    }
    void eachFormReadsWhatIsTyped()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(double, read);
        const std::optional<double> got = readers().at(form)(typed);
        // Optionals are compared with exact ==, without the tolerance QCOMPARE gives bare doubles.
        // The fractions in the rows (.5 and .75) are exact in binary.
        QCOMPARE(got, std::isnan(read) ? std::nullopt : std::optional<double>(read));
    }

    // Kept out of the table because this check returns an error or nothing, not a figure: a set
    // result means refused.
    void decimalPlacesAreReadAsTyped()
    {
        QVERIFY(!CurrencyForm::decimalPlacesError(QStringLiteral("٣"), true));
        QVERIFY(CurrencyForm::decimalPlacesError(QStringLiteral("٥"), true)); // above 4
        QVERIFY(CurrencyForm::decimalPlacesError(QStringLiteral("three"), true));
    }
};

// No widget is built here, only the forms' reading functions are called. The .moc include must
// follow because the Q_OBJECT class is declared in a .cpp.
VELMORA_TEST_GUILESS_MAIN(TypedNumbersTest)
#include "tst_typed_numbers.moc"
