#pragma once

// The parts of the purchase invoice without an order: its supplier sheet, the rows that open a
// picker and the calendar of a line's dates.

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/warehouses_table.h"
#include "features/purchase/data/purchase_order_repository.h"

#include <QDate>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QVBoxLayout;

namespace velmora {

class VDropdownField;
class VText;
class VTextField;

// A row that reacts to a click, as a button would.
class DirectInvoiceTapRow : public QFrame {
public:
    DirectInvoiceTapRow(std::function<void()> onTap, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

// A calendar between two days; a click closes it with the day.
class DirectInvoiceDatePicker : public QWidget {
public:
    DirectInvoiceDatePicker(QDate initial, QDate first, QDate last, QWidget *parent);
};

// The screen's own supplier sheet: the live suppliers, narrowed by name or phone; a tap closes it
// with the contact.
class DirectInvoiceSupplierSheet : public QWidget {
    Q_OBJECT
public:
    explicit DirectInvoiceSupplierSheet(QWidget *parent = nullptr);
    const std::vector<Contact> &shown() const { return _shown; }
    bool showsNone() const;
    void setSearch(const QString &text);
    void pick(const Contact &contact);

private:
    void _show();
    WatchSubscription _subscription;
    std::vector<Contact> _all;
    std::vector<Contact> _shown;
    QString _search;
    QVBoxLayout *_rows;
    VText *_none;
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
