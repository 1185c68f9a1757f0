#pragma once

// Opening inventory documents ("opening invoices"): the goods a business holds when it starts with
// the program, each line a product (optionally one variant) with a quantity and a unit cost. A
// document is a draft until it is approved once, which adds its quantities to the stock and folds
// its costs into the purchase prices, or cancelled. The two tables exist only as migration SQL.
//
// Nothing goes to the server directly: the store, approve and cancel calls are queued, each with
// the rows it describes in one transaction. The device posts no journal entry for a document; the
// server books it when the approval reaches it.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class NumberPoolService;
class QueryRow;
class SyncQueueDao;

namespace OpeningInvoiceStatus {
inline const QString draft = QStringLiteral("draft");
inline const QString approved = QStringLiteral("approved");
inline const QString cancelled = QStringLiteral("cancelled");
} // namespace OpeningInvoiceStatus

struct OpeningInvoice {
    QString id;
    std::optional<QString> serverId;
    QString inventoryNumber;
    QDateTime inventoryDate; // local time
    std::optional<QString> description;
    double totalValue = 0.0;
    QString status = OpeningInvoiceStatus::draft;
    bool synced = false;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;

    // A NULL number reads as "", a NULL date as the epoch, a NULL status as "draft"; synced only
    // for a stored 1.
    static OpeningInvoice fromRow(const QueryRow &row);
    bool operator==(const OpeningInvoice &) const = default;
};

struct OpeningInvoiceItem {
    QString id;
    QString productId;
    QString productName;
    std::optional<QString> variantId;
    double quantity = 0.0;
    double unitCost = 0.0;
    double totalCost = 0.0;
    std::optional<QString> notes;
    std::optional<QString> warehouseId;
    std::optional<QString> batchNumber;
    std::optional<QString> expiryDate;      // "yyyy-MM-dd" as stored
    std::optional<QString> manufactureDate; // "yyyy-MM-dd" as stored

    static OpeningInvoiceItem fromRow(const QueryRow &row);
    bool operator==(const OpeningInvoiceItem &) const = default;
};

struct OpeningInvoiceWithItems {
    OpeningInvoice invoice;
    std::vector<OpeningInvoiceItem> items; // by product name

    bool operator==(const OpeningInvoiceWithItems &) const = default;
};

// One line handed to create().
struct OpeningInvoiceLineInput {
    QString productId;
    QString productName;
    std::optional<QString> variantId;
    double quantity = 0.0;
    double unitCost = 0.0;
    std::optional<QString> notes;
    std::optional<QString> warehouseId;
    std::optional<QString> batchNumber;
    std::optional<QDate> expiryDate;
    std::optional<QDate> manufactureDate;

    // "2026-03-05", the year padded to four digits; none for no date.
    static std::optional<QString> ymd(const std::optional<QDate> &date);
};

// quantity × unit cost as computed: exact to the money type's finest places (no currency's places
// are imposed on an opening inventory's figures), fewer only for a figure too large to hold them.
// The document's total is the exact sum of its lines' costs.
Money openingLineCost(double quantity, double unitCost);

enum class OpeningInvoiceResyncOutcome { requeued, alreadySynced, notFound, failed };

struct OpeningInvoiceResyncResult {
    OpeningInvoiceResyncOutcome outcome = OpeningInvoiceResyncOutcome::failed;
    std::optional<QString> message; // the failure's text for `failed`
};

// A refusal of create, approve or cancel, with an English message; nothing was written.
// what() is "OpeningInvoiceValidationException: " + message.
class OpeningInvoiceValidationException : public std::runtime_error {
public:
    explicit OpeningInvoiceValidationException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

class OpeningInvoiceRepository {
public:
    static inline const QString entityType = QStringLiteral("opening_invoice");

    // Each is read at every call: the database after a restore, the queue and the pool of the scope.
    struct Services {
        Reader<std::shared_ptr<AppDatabase>> database;
        Reader<std::shared_ptr<SyncQueueDao>> queue;
        Reader<std::shared_ptr<NumberPoolService>> numberPool; // may give none: the "OI-" number
        std::function<void()> bump;                          // after each successful write
        std::shared_ptr<Clock> clock;
    };

    explicit OpeningInvoiceRepository(Services services);

    // Checks the lines (at least one; each quantity above 0, each unit cost not below 0), numbers
    // the document (the pool's number, else "OI-" + year + "-" + six characters), stores it as a
    // draft with its lines and queues its store call. An empty currency or default warehouse id
    // counts as none; the rate is kept only with a currency. Yields the local id.
    QCoro::Task<QString> create(QDateTime date, std::optional<QString> description, std::vector<OpeningInvoiceLineInput> lines,
                                std::optional<QString> currencyId, std::optional<double> exchangeRate,
                                std::optional<QString> defaultWarehouseId);
    // A draft only, with lines: each line's quantity goes onto its product (and variant) and its
    // cost into the weighted-average purchase price (a variant line moves the variant's price, not
    // the product's); lines of products the device lacks are passed over. Queues the approval.
    QCoro::Task<void> approve(QString id);
    // A draft only. A document the server has gets its cancel queued; one it never had takes back
    // its queued store, or, while that store is being sent, has its cancel follow it.
    QCoro::Task<void> cancel(QString id);
    // Sends the document again: its queue entries, finished ones too, go back to pending; without
    // any, what it needs is queued anew. Never throws.
    QCoro::Task<OpeningInvoiceResyncResult> resync(QString id);

    // Newest first; an empty or absent status lists all.
    QCoro::Task<std::vector<OpeningInvoice>> getAll(std::optional<QString> status) const;
    // The same list as it changes, whoever writes a document (the push that marks it synced, a pull).
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> status, std::function<void(std::vector<OpeningInvoice>)> onRows,
                                             WatchErrorHandler onError) const;
    QCoro::Task<std::optional<OpeningInvoice>> getById(QString id) const;
    QCoro::Task<std::vector<OpeningInvoiceItem>> getItems(QString id) const;
    QCoro::Task<std::optional<OpeningInvoiceWithItems>> getWithItems(QString id) const;
    // The stored header as it changes, whoever writes it (the push that marks it synced, a pull);
    // none while no document has the id.
    [[nodiscard]] WatchSubscription watchHeader(QString id, std::function<void(std::optional<OpeningInvoice>)> onHeader,
                                                WatchErrorHandler onError) const;

    // None for none or for a text that is empty after trimming; any other text as it is.
    static std::optional<QString> _coerce(const std::optional<QString> &text);

private:
    QCoro::Task<QString> _nextNumber();
    void _bump() const;

    Services _services;
    RepositorySources _store; // after _services, which it reads
};

} // namespace velmora
