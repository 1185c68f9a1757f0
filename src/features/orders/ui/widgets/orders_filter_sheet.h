#pragma once

// The sheet in which every criterion of the order list is edited at once on a working copy: twelve
// collapsible rows with a one-line summary each, the number of orders the copy matches on Apply,
// and Reset. Only Apply hands the copy back; closing the sheet otherwise leaves the list's filter
// as it was. Texts follow the layout direction: Arabic right to left, English otherwise.

#include "features/orders/data/orders_filter_state.h"
#include "shared/filters/ui/accordion_filter_sheet_of.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace velmora {

class FilterAccordionRow;

enum class OrdersFilterSection { orderNumber, status, date, customer, product, paymentMethod, source, returnStatus, coupon, sync, amount, sort };

class _FilterSheet : public AccordionFilterSheetOf<OrdersFilterState, OrdersFilterSection> {
    Q_OBJECT
public:
    explicit _FilterSheet(OrdersFilterState initial, QWidget *parent = nullptr);

    void _update(OrdersFilterState next);
    void _commitAmount();
    void _reset() override;
    QLineEdit *minField() const { return _min; }
    QLineEdit *maxField() const { return _max; }

    // The one-line summaries ("All" / "الكل" for an unset criterion).
    static QString _textLabel(const TextFilter &f, bool rtl);
    static QString _statusLabel(const std::optional<QString> &status, bool rtl);
    static QString _dateLabel(const DateRange &range, const QDateTime &now, bool rtl);
    static QString _customerLabel(const OrdersFilterState &f, bool rtl);
    static QString _productLabel(const OrdersFilterState &f, bool rtl);
    static QString _paymentMethodLabel(const QStringList &methods, bool rtl);
    static QString _sourceLabel(const QStringList &sources, bool rtl);
    static QString _returnLabel(const std::optional<QString> &status, bool rtl);
    static QString _flagLabel(TernaryFlag flag, bool coupon, bool rtl);
    static QString _rangeLabel(const AmountRange &range, bool rtl);
    static QString _sortLabel(AmountSort sort, bool rtl);
    static QString _fmtNum(double value);
    // The Saturday-based presets of the date body: all time, today, week, month, last 30.
    static QList<std::pair<QString, DateRange>> datePresets(const QDateTime &now, bool rtl);

    QString summary(_Section section) const override;

private:
    RowLook _rowLook(int section) const override;
    QWidget *_makeBody(int section) override;
    FilterCountSource _matchCount() override;

    QLineEdit *_min = nullptr;
    QLineEdit *_max = nullptr;
};

// Opens the sheet over the screen with the filter in force; the applied filter, or none.
QCoro::Task<std::optional<OrdersFilterState>> showOrdersFilterPage(QWidget *context, OrdersFilterState filter);

} // namespace velmora
