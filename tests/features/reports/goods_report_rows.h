/*
 * Inserts the product, order and purchase rows that report tests need, one INSERT per method. The
 * option structs carry the columns a test may want to vary, and their defaults give an active
 * product, a completed sale and an approved invoice. Each insert passes through one statement
 * runner on the shared database, with its values bound by position. A parent and its children are
 * written by separate calls tied together by the ids the test chooses, and nothing here derives a
 * parent's figures from its children.
 */
#pragma once

// Rows the server-first report tests write straight to the tables: products with their variants
// and units, orders with their lines, and purchase invoices with theirs.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/uuid.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora::test {

struct GoodsProduct {
    QString id;
    QString name;
    std::optional<QString> code;
    double quantity = 0;
    qint64 reorderLevel = 0;
    bool active = true;
    bool hasVariants = false;
    std::optional<QString> unitId;
    std::optional<QString> serverId;
};

// An absent serverId or customerId is stored as NULL, so a default sale has neither a server id
// nor a customer.
struct GoodsSale {
    QString status = QStringLiteral("completed");
    bool pendingDeletion = false;
    std::optional<QString> serverId;
    std::optional<QString> customerId;
    QString source = QStringLiteral("pos");
};

struct GoodsInvoice {
    QString status = QStringLiteral("approved");
    std::optional<QString> serverId;
    std::optional<QString> supplierId;
    bool deleted = false;
};

class GoodsReportRows {
public:
    using Product = GoodsProduct;
    using Sale = GoodsSale;
    using Invoice = GoodsInvoice;

    explicit GoodsReportRows(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}

    void exec(const QString &sql, SqlArgs args = {})
    {
        // The same table list goes with every statement, whichever table it writes, so a helper
        // for a further table needs that table's name added here.
        result(_db->customUpdate(sql, std::move(args),
                                 {"products", "product_variants", "units", "orders", "order_items", "contacts", "purchase_invoices",
                                  "purchase_invoice_items"}));
    }

    void product(const Product &p)
    {
        // Values bind by position and must keep the column order, where server_id comes second
        // although it is the struct's last field. The selling price is always 1.
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, code, quantity, reorder_level, active, has_variants, unit_id, "
                            "selling_price) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
             {p.id, opt(p.serverId), p.name, opt(p.code), p.quantity, p.reorderLevel, p.active ? 1 : 0, p.hasVariants ? 1 : 0,
              opt(p.unitId)});
    }
    void variant(const QString &id, const QString &productId, const QString &name, std::optional<QString> code, double quantity = 0,
                 qint64 reorderLevel = 0, bool active = true)
    {
        // This leaves the parent's has_variants and quantity alone; the test sets those through
        // product().
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, code, quantity, reorder_level, active) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, productId, name, opt(code), quantity, reorderLevel, active ? 1 : 0});
    }
    void unit(const QString &id, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO units (id, name) VALUES (?, ?)"), {id, name});
    }
    void contact(const QString &id, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name) VALUES (?, ?)"), {id, name});
    }

    void order(const QString &id, const QDateTime &created, const Sale &sale = {})
    {
        // The order amount is always 0, even when lines with prices follow, so a total read from
        // the order itself will not match its lines. Times are stored as whole seconds since the
        // epoch.
        exec(QStringLiteral("INSERT INTO orders (id, server_id, order_amount, order_status, customer_id, source, created_at, "
                            "pending_deletion) VALUES (?, ?, 0, ?, ?, ?, ?, ?)"),
             {id, opt(sale.serverId), sale.status, opt(sale.customerId), sale.source, created.toSecsSinceEpoch(),
              sale.pendingDeletion ? 1 : 0});
    }
    void line(const QString &orderId, const QString &productId, double quantity, double price, double discount = 0,
              std::optional<QString> variantId = std::nullopt, std::optional<QString> id = std::nullopt)
    {
        // The stored name is built from the product id, so "p1" gives "line of p1", which differs
        // from the name in products. Without an id the line gets a fresh UUID; pass one when the
        // test must refer to the line.
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, quantity, price, discount) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {id.value_or(newUuidV4()), orderId, productId, opt(variantId), QString(QStringLiteral("line of ") + productId), quantity,
              price, discount});
    }

    void invoice(const QString &id, const QDateTime &date, const Invoice &inv = {})
    {
        // The number comes from the id, so "a" becomes "PI-a". A deleted invoice gets its own
        // invoice date as deleted_at, and any other gets NULL.
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, invoice_date, deleted_at) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, opt(inv.serverId), QString(QStringLiteral("PI-") + id), opt(inv.supplierId), inv.status, date.toSecsSinceEpoch(),
              inv.deleted ? SqlValue(date.toSecsSinceEpoch()) : SqlValue()});
    }
    void invoiceLine(const QString &id, const QString &invoiceId, const QString &productId, double quantity, double unitPrice,
                     double total)
    {
        // The total is stored as given and not worked out: quantity 3 at 10 with a total of 25
        // stays 25.
        exec(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {id, invoiceId, productId, quantity, unitPrice, total});
    }

private:
    static SqlValue opt(const std::optional<QString> &v) { return v ? SqlValue(*v) : SqlValue(); }
    std::shared_ptr<AppDatabase> _db;
};

} // namespace velmora::test
