#pragma once

// The sheets the purchase invoice list opens to start an invoice: the choice between a direct
// invoice and one from an order, and the live list of orders to pick from.

#include "core/db/query_executor.h"
#include "core/db/tables/purchase_orders_table.h"

#include <QWidget>

#include <vector>

class QStackedWidget;

namespace velmora {

// The orders the pick sheet offers: not cancelled or received, approved first, then drafts, then
// the rest, each group in the order given.
std::vector<PurchaseOrder> purchaseInvoicePickableOrders(std::vector<PurchaseOrder> orders);

// The order pick sheet: the live list of orders to invoice; a tap closes it with the order.
class PurchaseOrderPickSheet : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseOrderPickSheet(QWidget *parent = nullptr);
    const std::vector<PurchaseOrder> &orders() const { return _orders; }
    bool showsEmpty() const;
    void pick(const PurchaseOrder &order);

private:
    void _show(std::vector<PurchaseOrder> rows);
    WatchSubscription _subscription;
    std::vector<PurchaseOrder> _orders;
    QStackedWidget *_body;
    QWidget *_empty;
    QWidget *_list;
};

// The creation choice: finishes with 0 for a direct invoice, 1 for one from an order.
class PurchaseInvoiceCreateOptionsSheet : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseInvoiceCreateOptionsSheet(QWidget *parent);
};

} // namespace velmora
