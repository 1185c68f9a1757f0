#pragma once

// The sheet in which every criterion of the order list is edited at once on a working copy: twelve
// collapsible rows with a one-line summary each, the number of orders the copy matches on Apply,
// and Reset. Only Apply hands the copy back; closing the sheet otherwise leaves the list's filter
// as it was. Texts follow the layout direction: Arabic right to left, English otherwise.

#include "features/orders/data/orders_filter_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <set>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace velmora {

class FilterAccordionRow;
class FilterGroupedCard;
class FilterSheetFooter;
class FilterSheetHeader;

class _FilterSheet : public QWidget {
    Q_OBJECT
public:
    enum class _Section { orderNumber, status, date, customer, product, paymentMethod, source, returnStatus, coupon, sync, amount, sort };

    explicit _FilterSheet(OrdersFilterState initial, QWidget *parent = nullptr);

    const OrdersFilterState &_pending() const { return _pendingFilter; }
    void _update(OrdersFilterState next);
    void _toggle(_Section section);
    void _commitAmount();
    void _reset();
    void _apply();
    bool isOpen(_Section section) const { return _open.count(section) > 0; }
    FilterAccordionRow *row(_Section section) const { return _rows.value(section); }
    FilterSheetHeader *header() const { return _header; }
    FilterSheetFooter *footer() const { return _footer; }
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

    QString summary(_Section section) const;

private:
    FilterAccordionRow *_makeRow(_Section section);
    QWidget *_makeBody(_Section section);
    void _replaceRow(_Section section);
    void _refresh(bool bodies);
    void _replaceFooter();

    OrdersFilterState _pendingFilter;
    std::set<_Section> _open;
    QMap<_Section, FilterAccordionRow *> _rows;
    FilterSheetHeader *_header = nullptr;
    FilterGroupedCard *_card = nullptr;
    FilterSheetFooter *_footer = nullptr;
    QVBoxLayout *_column = nullptr;
    QLineEdit *_min = nullptr;
    QLineEdit *_max = nullptr;
};

// Opens the sheet over the screen with the filter in force; the applied filter, or none.
QCoro::Task<std::optional<OrdersFilterState>> showOrdersFilterPage(QWidget *context, OrdersFilterState filter);

} // namespace velmora
