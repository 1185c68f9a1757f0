#pragma once

// The parts of the purchase invoice without an order: the contents of its cards (supplier,
// warehouse and currency, totals, payment), the rows that open a picker and the calendar of a
// line's dates.

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/warehouses_table.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/tap_box.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QVBoxLayout;

namespace velmora {

class VDropdownField;
class VText;
class VTextController;
class VTextField;

// A calendar between two days; a click closes it with the day.
class DirectInvoiceDatePicker : public QWidget {
public:
    DirectInvoiceDatePicker(QDate initial, QDate first, QDate last, QWidget *parent);
};

// The supplier card's contents: its title over the row that opens the supplier sheet, which reads
// "Select Supplier" until one is chosen.
class DirectInvoiceSupplierBox : public QWidget {
public:
    DirectInvoiceSupplierBox(std::function<void()> onPick, QWidget *parent);
    void setSupplierName(const QString &name);

private:
    VText *_name;
};

// The invoice's warehouse and currency with its exchange rate; the screen shows each only while
// there is a choice of them.
class DirectInvoiceChoiceBox : public QWidget {
public:
    DirectInvoiceChoiceBox(VTextController *rate, std::function<void(const QVariant &)> onWarehouse,
                           std::function<void(const QVariant &)> onCurrency, QWidget *parent);

    VDropdownField *warehouseField() const { return _warehouse; }
    VDropdownField *currencyField() const { return _currency; }
    VTextField *rateField() const { return _rate; }
    QWidget *currencyRow() const { return _currencyRow; }

private:
    VDropdownField *_warehouse;
    QWidget *_currencyRow;
    VDropdownField *_currency;
    VTextField *_rate;
};

// The totals card's contents: "Subtotal", "Tax", "Discount" and, under a divider, "Grand Total".
class DirectInvoiceTotalsBox : public QWidget {
public:
    explicit DirectInvoiceTotalsBox(QWidget *parent);
    // The four values, in that order.
    void setTotals(const QStringList &texts);

private:
    QList<VText *> _values;
};

// The payment card's contents: the amount paid now, what remains, and the payment method.
class DirectInvoicePaymentBox : public QWidget {
public:
    DirectInvoicePaymentBox(VTextController *paid, std::function<void()> onPaidChanged, QWidget *parent);

    VTextField *paidField() const { return _paid; }
    VText *remaining() const { return _remaining; }
    VDropdownField *methodField() const { return _method; }

private:
    VTextField *_paid;
    VText *_remaining;
    VDropdownField *_method;
};

// One line of the invoice: its card (edit, remove), its warehouse when there is a choice of them
// (the invoice's own while the line names none), its batch and its two dates.
class DirectInvoiceLineBlock : public QWidget {
public:
    struct Hooks {
        std::function<void()> edit;
        std::function<void()> remove;
        std::function<void(const QString &)> warehouse;
        std::function<void(const QString &)> batch;
        std::function<void(bool expiry)> pickDate;
    };
    DirectInvoiceLineBlock(const PurchaseOrderItemInput &line, const std::optional<std::vector<Warehouse>> &warehouses,
                           const std::optional<QString> &invoiceWarehouse, Hooks hooks, QWidget *parent);

    QWidget *card() const { return _card; }
    // Null while there is no choice of warehouse.
    VDropdownField *warehouseField() const { return _warehouse; }
    VTextField *batchField() const { return _batch; }

private:
    QWidget *_card = nullptr;
    VDropdownField *_warehouse = nullptr;
    VTextField *_batch = nullptr;
};

} // namespace velmora
