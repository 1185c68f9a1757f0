#pragma once

// The strip under the quick dates that names every criterion in force as a removable chip and
// ends with "Clear all"; nothing at all for the empty filter.

#include "features/orders/data/orders_filter_state.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace velmora {

class VIconButton;
class VText;

// One criterion: its icon and label, cut past 200 units, and the small round button at its end
// that alone removes it.
class _ActiveFilterChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 200;
    _ActiveFilterChip(MaterialIcon icon, const QString &label, std::function<void()> onRemove, QWidget *parent = nullptr);
    QString label() const;
    VIconButton *closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VText *_label;
    VIconButton *_close;
};

class OrdersActiveChips : public QWidget {
    Q_OBJECT
public:
    OrdersActiveChips(OrdersFilterState filter, std::function<void(OrdersFilterState)> onChange, QWidget *parent = nullptr);

    // One criterion chip: its label and what removing it leaves.
    struct Entry {
        QString key;
        QString label;
        OrdersFilterState without;
        MaterialIcon icon = MaterialIcon::filterList;
    };
    // The criterion chips in order (without "Clear all"); `customerName` and `productName` are
    // the names of a single picked customer and product ("…" until read), shown as stored and,
    // in Arabic, isolated so that a Latin name keeps its place after the Arabic prefix.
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
