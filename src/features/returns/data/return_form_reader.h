#pragma once

// What the return forms read: the lists their pickers offer, and what a source document (a sale or
// a purchase invoice) still has to give back, as the lines a form starts from. A quantity already
// in an approved or a draft return of the document counts as returned; a reversed one does not.
// Returns name products, not lines: what came back of a product is taken from its lines in their
// order, each line giving up at most its own quantity, so two lines of one product are not both
// reduced by the whole of it. A sale also counts its refunds, in the base units of its lines.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/orders_table.h"
#include "core/db/tables/products_table.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/platform/provider_scope.h"
#include "features/orders/data/sale_give_back.h"
#include "features/returns/data/return_item_input.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// A purchase invoice as the purchase return form takes it over.
struct PurchaseInvoicePreload {
    PurchaseInvoice invoice;
    // Returned in full: the form refuses it and takes nothing over.
    bool fullyReturned = false;
    // What is left of each line, at the invoice's unit price; lines with nothing left are skipped.
    std::vector<ReturnItemInput> lines;
    std::optional<Contact> supplier; // the invoice's supplier, when the device holds it
};

// A sale as the sales return form takes it over.
struct OrderPreload {
    Order order;
    bool fullyReturned = false;
    // What is left of each line in base units, refunds and returns taken off, at what was paid
    // for it (its discount taken off, its tax apart) and at its cost; lines with nothing left are
    // skipped.
    std::vector<ReturnItemInput> lines;
    // What the sale has left, line by line: the only lines the form then offers.
    std::optional<SaleBalance> balance;
    std::optional<Contact> customer;
};

// The lines a return of the whole of what is left of the sale holds.
std::vector<ReturnItemInput> saleReturnLines(SaleBalance balance);
// What is left of the sale once the lines a form already holds are taken too: the lines it can
// still add, each at most its quantity.
std::vector<ReturnItemInput> saleLinesLeft(SaleBalance balance, const std::vector<ReturnItemInput> &inForm);

class ReturnFormReader {
public:
    using DatabaseReader = RepositorySources::DatabaseReader;

    // The scale is the base currency's decimal places (none given: two).
    explicit ReturnFormReader(DatabaseReader database, std::function<int()> scale = {});

    // Contacts flagged as suppliers (customers), by name.
    QCoro::Task<std::vector<Contact>> suppliers() const;
    QCoro::Task<std::vector<Contact>> customers() const;
    // Active products, by name.
    QCoro::Task<std::vector<Product>> activeProducts() const;
    // The newest 50 completed sales, for the sales return form's order picker.
    QCoro::Task<std::vector<Order>> completedOrders() const;

    // None for an invoice (a sale) the device does not hold.
    QCoro::Task<std::optional<PurchaseInvoicePreload>> purchaseInvoicePreload(QString invoiceId) const;
    QCoro::Task<std::optional<OrderPreload>> orderPreload(QString orderId) const;

private:
    RepositorySources _sources;
    std::function<int()> _scale;
};

std::shared_ptr<ReturnFormReader> makeReturnFormReader(Ref &ref);

inline const Provider<std::shared_ptr<ReturnFormReader>> returnFormReaderProvider{"returnFormReaderProvider", &makeReturnFormReader};

} // namespace velmora
