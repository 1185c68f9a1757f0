#pragma once

// The payroll screens' parts: a payroll's card on the list, the dialog that chooses the month and
// year to generate, and an item's card on the payroll's detail.

#include "features/hr/data/payroll_repository.h"

#include <QWidget>

#include <functional>

class QComboBox;

namespace velmora {

class HrAvatar;
class VButton;
class VStatusBadge;
class VText;

// The period (Arabic month name and year), the reference, the status badge and the total.
class PayrollCard : public QWidget {
    Q_OBJECT
public:
    PayrollCard(Payroll payroll, std::function<void()> onTap, QWidget *parent = nullptr);

    const Payroll &payroll() const { return _payroll; }
    QString periodText() const;
    QString totalText() const;
    VStatusBadge *badge() const { return _badge; }

private:
    Payroll _payroll;
    VText *_period;
    VText *_total;
    VStatusBadge *_badge;
};

// The month and the year to generate, both starting at the current ones: the twelve months by
// their Arabic names and the years from two before to two after. Ends its dialog with true for
// "Generate Payroll" and false for "Cancel".
class GeneratePayrollDialog : public QWidget {
    Q_OBJECT
public:
    GeneratePayrollDialog(int month, int year, QWidget *parent = nullptr);

    int month() const { return _month; }
    int year() const { return _year; }
    QComboBox *monthPicker() const { return _monthPicker; }
    QComboBox *yearPicker() const { return _yearPicker; }
    VButton *generateButton() const { return _generate; }
    VButton *cancelButton() const { return _cancel; }

private:
    void _finish(bool generate);

    int _month;
    int _year;
    QComboBox *_monthPicker;
    QComboBox *_yearPicker;
    VButton *_cancel;
    VButton *_generate;
};

// One employee's line of a payroll: the name, the days, the net with its status, the three
// amounts, and, on an approved payroll while the line is pending, the button that pays it.
class PayrollItemCard : public QWidget {
    Q_OBJECT
public:
    PayrollItemCard(PayrollItemWithEmployee item, QString payrollStatus, std::function<void()> onMarkPaid, std::function<void()> onTap,
                    QWidget *parent = nullptr);

    const PayrollItemWithEmployee &item() const { return _item; }
    HrAvatar *avatar() const { return _avatar; }
    QString daysText() const;
    QString netText() const;
    VStatusBadge *badge() const { return _badge; }
    // Null unless the line can be paid here.
    VButton *markPaidButton() const { return _markPaid; }

private:
    PayrollItemWithEmployee _item;
    HrAvatar *_avatar;
    VText *_days;
    VText *_net;
    VStatusBadge *_badge;
    VButton *_markPaid = nullptr;
};

} // namespace velmora
