#pragma once

// The strip under the quick dates that names every criterion in force as a removable chip and
// ends with "Clear all"; nothing at all for the empty filter.

#include "features/orders/data/orders_filter_state.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace velmora {

class OrdersActiveChips : public QWidget {
    Q_OBJECT
public:
    OrdersActiveChips(OrdersFilterState filter, std::function<void(OrdersFilterState)> onChange, QWidget *parent = nullptr);

    // One criterion chip: its label and what removing it leaves.
    struct Entry {
        QString key;
        QString label;
        OrdersFilterState without;
    };
    // The criterion chips in order (without "Clear all"); `customerName` and `productName` are
    // the names of a single picked customer and product ("…" until read).
    static std::vector<Entry> entries(const OrdersFilterState &filter, bool rtl, const QString &customerName = QStringLiteral("…"),
                                      const QString &productName = QStringLiteral("…"));
    const std::vector<Entry> &shown() const { return _entries; }
    // Removes the chip of `key` ("clear_all" empties the filter).
    void remove(const QString &key);

private:
    void _rebuild();
    QCoro::Task<void> _readNames();

    OrdersFilterState _filter;
    std::function<void(OrdersFilterState)> _onChange;
    std::vector<Entry> _entries;
    QString _customerName = QStringLiteral("…");
    QString _productName = QStringLiteral("…");
};

} // namespace velmora
