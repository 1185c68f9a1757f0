#pragma once

// What a contact's Purchases tab and its product filter read of the purchase tables: the
// supplier's purchase orders and invoices and its purchase vouchers as live queries, combined into
// one list newest first; the local purchase invoice a purchase voucher names; and the products the
// picker offers.
//
//     auto purchases = scope->read(contactPurchasesRepositoryProvider);
//     ContactPurchasesFeed feed(purchases, contactId, [this](std::vector<ContactPurchaseEntry> rows) { _show(rows); },
//                               [this](QString error) { _fail(error); });

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/products_table.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/db/tables/purchase_orders_table.h"
#include "core/db/tables/vouchers_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// One row of the Purchases list: a purchase order, a purchase invoice, or a purchase voucher that
// no listed invoice accounts for (shown as an invoice).
struct ContactPurchaseEntry {
    QString id;
    QString number;
    QString status;
    double amount = 0.0;
    QDateTime date;
    bool isInvoice = false;
    bool isVoucher = false;

    bool operator==(const ContactPurchaseEntry &) const = default;
};

class ContactPurchasesRepository {
public:
    static constexpr int orderLimit = 100;
    static constexpr int invoiceLimit = 100;
    static constexpr int voucherLimit = 200;
    static constexpr int productLimit = 200;

    explicit ContactPurchasesRepository(std::function<std::shared_ptr<AppDatabase>()> database);

    // The supplier's purchase orders, newest created first, at most orderLimit.
    [[nodiscard]] WatchSubscription watchOrders(QString contactId, std::function<void(std::vector<PurchaseOrder>)> onRows,
                                                WatchErrorHandler onError) const;
    // The supplier's invoices that are not deleted, newest created first, at most invoiceLimit.
    [[nodiscard]] WatchSubscription watchInvoices(QString contactId, std::function<void(std::vector<PurchaseInvoice>)> onRows,
                                                  WatchErrorHandler onError) const;
    // The contact's approved or posted vouchers, newest created first, at most voucherLimit.
    [[nodiscard]] WatchSubscription watchVouchers(QString contactId, std::function<void(std::vector<Voucher>)> onRows,
                                                  WatchErrorHandler onError) const;
    // Products by name, at most productLimit; a trimmed search keeps those whose name or code
    // holds it in any letter case.
    [[nodiscard]] WatchSubscription watchProducts(QString search, std::function<void(std::vector<Product>)> onRows,
                                                  WatchErrorHandler onError = {}) const;

    // The first purchase invoice with exactly that number, or none.
    QCoro::Task<std::optional<PurchaseInvoice>> invoiceByNumber(QString number) const;
    QCoro::Task<std::optional<Product>> productById(QString id) const;

    // The list the tab shows from the three queries' latest rows: orders, invoices, then the
    // vouchers whose type holds "PURCHASE" or whose number starts with it (any case) and whose
    // description names no listed invoice's number (any case); newest entry date first.
    static std::vector<ContactPurchaseEntry> combine(const std::vector<PurchaseOrder> &orders,
                                                     const std::vector<PurchaseInvoice> &invoices,
                                                     const std::vector<Voucher> &vouchers);

private:
    RepositorySources _store;
};

std::shared_ptr<ContactPurchasesRepository> makeContactPurchasesRepository(Ref &ref);

inline const Provider<std::shared_ptr<ContactPurchasesRepository>> contactPurchasesRepositoryProvider{
    "contactPurchasesRepositoryProvider", &makeContactPurchasesRepository};

// The three live queries of one contact, combined once each has delivered; every later delivery
// of any of them hands over the list anew. A failing query hands over its text (the other two
// keep running). Stops its queries when destroyed.
class ContactPurchasesFeed {
public:
    ContactPurchasesFeed(std::shared_ptr<ContactPurchasesRepository> repository, QString contactId,
                         std::function<void(std::vector<ContactPurchaseEntry>)> onList, std::function<void(QString)> onError);

private:
    struct State;
    std::shared_ptr<State> _state;
    WatchSubscription _orders, _invoices, _vouchers;
};

} // namespace velmora
