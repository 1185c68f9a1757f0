#pragma once

// The voucher date of a form: a box showing the date, and a calendar in a dialog that offers the
// days from 1 January 2020 to 365 days after the moment it opens.

#include "shared/widgets/day_picker_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class VText;

struct VoucherDateRange {
    QDate first;
    QDate last;
};
// The days a voucher may be dated, seen from `now`.
VoucherDateRange voucherDateRange(const QDateTime &now);

// The calendar dialog's content: the kit's day picker over the days a voucher may be dated.
class VoucherDatePicker : public DayPickerDialog {
    Q_OBJECT
public:
    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<QDate>> show(QWidget *context, QDate initial);
    static VoucherDatePicker *open(QWidget *context, QDate initial);

    void accept() { confirm(); }

private:
    VoucherDatePicker(QDate initial, VoucherDateRange range, QWidget *context);
};

class VoucherDateField : public QWidget {
    Q_OBJECT
public:
    VoucherDateField(QString label, QWidget *parent = nullptr);

    void setDate(const QDateTime &date);
    QDateTime date() const { return _date; }
    QString shownText() const;
    // Called with the picked day; cancelling calls nothing.
    void setOnPicked(std::function<void(QDate)> onPicked) { _onPicked = std::move(onPicked); }
    QCoro::Task<void> pick();

private:
    QDateTime _date;
    VText *_value;
    std::function<void(QDate)> _onPicked;
};

} // namespace velmora
