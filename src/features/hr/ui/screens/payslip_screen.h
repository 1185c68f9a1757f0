#pragma once

// The payslip of one employee in one payroll: the employee, the period, the earnings, the
// deductions with the absence line, the month's attendance and the net salary as stored. It only
// reads.

#include <QColor>
#include <QList>
#include <QString>
#include "features/hr/ui/widgets/hr_page_parts.h"
#include "features/hr/ui/widgets/hr_widgets.h"

#include <QWidget>

class QVBoxLayout;

namespace velmora {

class VText;
struct PayslipData;

// One line of the payslip: a label at the start and a value at the end.
class PayslipLine : public QWidget {
    Q_OBJECT
public:
    enum class Kind { info, amount, addition, deduction, subtotal };

    // A detail (figures) follows the label, kept left to right in either language.
    PayslipLine(Kind kind, const QString &label, const QString &value, const QString &detail = {}, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    // The label with its detail after a space.
    QString label() const;
    // As shown, with its sign.
    QString value() const;
    QColor valueColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind _kind;
    VText *_label;
    VText *_detail = nullptr;
    VText *_value;
};

// A count in bold over its label, both in the colour, on a 10 % tint of it.
class PayslipAttendanceChip : public HrCountChip {
    Q_OBJECT
public:
    PayslipAttendanceChip(const QString &label, int count, QColor color, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PayslipScreen : public HrDetailPage {
    Q_OBJECT
public:
    PayslipScreen(QString payrollId, QString contactId, QWidget *parent = nullptr);

    QString periodText() const;
    QList<PayslipLine *> lines() const;
    // The line of that label, or null.
    PayslipLine *line(const QString &label) const;
    QList<PayslipAttendanceChip *> attendanceChips() const;
    QString netSalaryText() const;

private:
    void _retranslate() override;
    void _refresh() override;
    void _build(const PayslipData &data);

    QString _payrollId;
    QString _contactId;
    QWidget *_page = nullptr;
    VText *_period = nullptr;
    VText *_net = nullptr;
};

} // namespace velmora
