// The salary form's amounts: written back with every place they have, read with what was typed,
// and the net of a set-up exact.
#include "features/hr/providers/salary_form.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class SalaryFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A stored amount shown in its field and saved unchanged comes back the same: 450.125 once
    // read "450.13".
    void anAmountKeepsItsPlaces_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3000.0 << 2 << "3000.00";
        QTest::newRow("cents") << 1250.5 << 2 << "1250.50";
        QTest::newRow("three places") << 450.125 << 3 << "450.125";
        // A salary of a thousand million once lost its third place, in the form and the payroll.
        QTest::newRow("10^9 at three places") << 1'000'000'000.125 << 3 << "1000000000.125";
        QTest::newRow("10^12 at two places") << 1'000'000'000'000.25 << 2 << "1000000000000.25";
        QTest::newRow("the bound at two places") << 9'999'999'999'999.99 << 2 << "9999999999999.99";
        QTest::newRow("the bound at three places") << 999'999'999'999.999 << 3 << "999999999999.999";
    }
    void anAmountKeepsItsPlaces()
    {
        QFETCH(double, amount);
        QFETCH(int, scale);
        QFETCH(QString, text);
        QCOMPARE(SalaryForm::amountText(amount), text);
        QVERIFY(!SalaryForm::baseSalaryError(text, scale, true));
        QCOMPARE(SalaryForm::amountOf(text, scale), Money::fromDouble(amount, scale));
        QCOMPARE(SalaryForm::amountOf(text, scale).toString(), text);
        SalaryTerms terms = SalaryForm::terms(text, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("monthly"), scale);
        QCOMPARE(terms.baseSalary.toString(), text);
    }

    // A place more than the shop keeps, or an amount past the largest it holds, is refused at its
    // field; nothing is rounded into another salary.
    void anAmountItCannotKeepIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("error");
        QTest::newRow("a third place in a two-place shop") << "450.125" << 2 << "At most 2 decimal places";
        QTest::newRow("10^12 in a three-place shop") << "1000000000000" << 3 << "Must be at most 999,999,999,999.999";
        QTest::newRow("past the bound at two places") << "10000000000000" << 2 << "Must be at most 9,999,999,999,999.99";
        QTest::newRow("two points") << "4.321.235" << 3 << "Must be a valid number (>= 0)";
        QTest::newRow("letters") << "much" << 2 << "Must be a valid number (>= 0)";
    }
    void anAmountItCannotKeepIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        QFETCH(QString, error);
        QCOMPARE(SalaryForm::baseSalaryError(text, scale, true).value_or(QString()), error);
        QCOMPARE(SalaryForm::optionalAmountError(text, scale, true).value_or(QString()), error);
    }

    void earningsPastTheLargestAmountAreRefused()
    {
        QVERIFY(!SalaryForm::earningsError(QStringLiteral("9999999999999.98"), QStringLiteral("0.01"), 2, true));
        QCOMPARE(SalaryForm::earningsError(QStringLiteral("9999999999999.99"), QStringLiteral("0.01"), 2, true).value_or(QString()),
                 QStringLiteral("Base salary and allowances together must be at most 9,999,999,999,999.99"));
    }

    void theNetIsExact()
    {
        EmployeeSalary salary;
        salary.baseSalary = 450.125;
        salary.allowances = 20.5;
        salary.deductions = 10.005;
        QCOMPARE(SalaryForm::netSalary(salary), 460.62);
    }
};

VELMORA_TEST_APPLESS_MAIN(SalaryFormTest)
#include "tst_salary_form.moc"
