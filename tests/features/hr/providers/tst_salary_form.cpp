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
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3000.0 << "3000.00";
        QTest::newRow("cents") << 1250.5 << "1250.50";
        QTest::newRow("three places") << 450.125 << "450.125";
    }
    void anAmountKeepsItsPlaces()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(SalaryForm::amountText(amount), text);
        QCOMPARE(SalaryForm::amountOf(text).toDouble(), amount);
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
