#pragma once

// The parts of the refund form: one line of the sale (its tick, name, quantity and price, what of it
// has been given back already and, while it is ticked, how many units go back now) and the summary
// of what the refund gives back.

#include "features/orders/data/order_repository.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;

namespace velmora {

class _SummaryRow;

// A stored quantity with at least one decimal place: 2 reads "2.0", 2.5 "2.5".
QString refundQuantityText(double value);

class RefundLineRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool open = true;                  // units of it are left to refund
        bool ticked = false;
        std::optional<double> givenBack;   // refunded and returned, in the line's unit, when any
        int chosen = 1;                    // the units going back while ticked
        int remaining = 0;
    };
    RefundLineRow(const OrderItem &line, State state, std::function<void(bool)> onTicked, std::function<void(int)> onQuantity,
                  QWidget *parent);

    QCheckBox *tick() const { return _tick; }

private:
    QCheckBox *_tick;
};

// The summary card: the units, the tax and the amount the refund gives back, each row handed out
// for the form to fill in.
struct RefundSummaryRows {
    _SummaryRow *items = nullptr;
    _SummaryRow *tax = nullptr;
    _SummaryRow *amount = nullptr;
};
QWidget *refundSummaryCard(RefundSummaryRows *rows, QWidget *parent);

} // namespace velmora
