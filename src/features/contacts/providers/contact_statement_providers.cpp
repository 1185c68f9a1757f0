/*
 * Answers questions about a contact's account from the device's rows and, for the statement and
 * the balance, from a time-limited server request. The build functions take what they need from
 * the Ref at once and hand plain values to a coroutine, which then waits without the Ref. The
 * statement and balance coroutines read locally first and send a server request through
 * answerWithin, where the request and a timer race over one shared AnswerRace. The product lookups
 * share one SQL shape for three kinds of documents, and an empty product choice is answered
 * without a query.
 */
#include "features/contacts/providers/contact_statement_providers.h"

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <QPromise>

#include <exception>
#include <memory>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("ContactRepo");

// Settles once: with the answer, or with none when the time runs out or the request fails first.
template <typename T> struct AnswerRace {
    // Carries an optional, so a miss is also a result: whoever awaits the future finds a value in
    // it either way.
    QPromise<std::optional<T>> promise;
    std::shared_ptr<Clock> clock;
    // Empty again once the call has fired, so settle() cancels only a call that is still pending.
    std::optional<Clock::CallId> timer;
    bool settled = false;

    void settle(std::optional<T> value)
    {
        // Whichever of timer and request comes second stops here, so the promise is filled and
        // finished once.
        if (settled)
            return;
        settled = true;
        if (timer)
            clock->cancelCall(*timer);
        promise.addResult(std::move(value));
        promise.finish();
    }
};

// Started without being awaited: its frame owns the request and a share of the race, so both last
// until the answer comes. Exceptions end here, since no one awaits this task to receive them.
template <typename T> QCoro::Task<void> runRequest(QCoro::Task<T> request, std::shared_ptr<AnswerRace<T>> race, QString what)
{
    try {
        T value = co_await request;
        // Asked before settle(), which sets the flag for an answer in time as well.
        if (race->settled)
            debugLog(kComponent, what + QStringLiteral(" answered after the limit; dropped"));
        race->settle(std::move(value));
    } catch (...) {
        if (!race->settled)
            debugLog(kComponent, what + QStringLiteral(" failed, local figures kept: ") + exceptionText(std::current_exception()));
        race->settle(std::nullopt);
    }
}

// The request's answer when it comes within the limit; none when it fails or is later. The request
// is not cancelled: it runs on, and what it brings is dropped.
template <typename T>
QCoro::Task<std::optional<T>> answerWithin(QCoro::Task<T> request, std::shared_ptr<Clock> clock, QString what)
{
    // The timer's callback and runRequest both hold the race, so the promise lives until one of
    // them settles it.
    auto race = std::make_shared<AnswerRace<T>>();
    race->clock = clock;
    race->promise.start();
    QFuture<std::optional<T>> answer = race->promise.future();
    // Armed before the request is handed on: one that is already done settles inside runRequest,
    // and settle() must find the timer there to cancel it.
    race->timer = clock->callAfter(kServerAnswerLimit, [race, what] {
        race->timer.reset();
        if (!race->settled)
            debugLog(kComponent, what + QStringLiteral(" gave no answer within 4 s; local figures kept"));
        race->settle(std::nullopt);
    });
    runRequest<T>(std::move(request), race, what);
    co_return co_await answer;
}

// A failing local read is not caught here, unlike a failing server request, which answerWithin
// turns into none.
QCoro::Task<std::vector<StatementEntry>> contactStatement(std::shared_ptr<ContactStatementRepository> repository,
                                                          std::shared_ptr<Clock> clock, bool online, QString contactId,
                                                          std::optional<StatementDateRange> range)
{
    const std::optional<QDateTime> from = range ? std::optional<QDateTime>(range->start) : std::nullopt;
    const std::optional<QDateTime> to = range ? std::optional<QDateTime>(range->end) : std::nullopt;
    auto local = repository->getStatement(contactId, from, to);
    std::vector<StatementEntry> entries = co_await local;
    // With a range set, empty means no lines in that range: a contact with lines only in March
    // still asks the server when April is chosen. One local line is enough to skip the request.
    if (!entries.empty() || !online)
        co_return entries;
    auto request = repository->getStatementFromApi(contactId, from, to);
    auto race = answerWithin(std::move(request), clock, QStringLiteral("server statement"));
    std::optional<ContactStatementResult> server = co_await race;
    if (server)
        co_return std::move(server->entries);
    co_return entries;
}

// The local summary is read in full before the server is asked, so it is at hand for each way the
// request can miss.
QCoro::Task<ContactBalanceSummary> contactBalance(std::shared_ptr<ContactStatementRepository> repository,
                                                  std::shared_ptr<Clock> clock, bool online, QString contactId)
{
    auto local = repository->getBalance(contactId);
    ContactBalanceSummary summary = co_await local;
    auto unsent = repository->unsentEntriesOf(contactId);
    summary.unsentEntries = co_await unsent;
    // The server's closing balance does not hold what the device has not sent it yet: while any of
    // the contact's work waits, the figure is the device's own.
    if (!online || summary.unsentEntries > 0)
        co_return summary;
    // No dates are passed, so the range chosen for the statement does not narrow the balance.
    auto request = repository->getStatementFromApi(contactId);
    auto race = answerWithin(std::move(request), clock, QStringLiteral("server balance"));
    const std::optional<ContactStatementResult> server = co_await race;
    if (!server)
        co_return summary;
    // The local count of unsent entries is not carried over; it cannot be above zero here.
    co_return ContactBalanceSummary{server->closingBalance, server->totalDebit, server->totalCredit};
}

QCoro::Task<std::optional<QDateTime>> lastUpdated(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncTimestamps> timestamps,
                                                  QString contactId)
{
    auto cursor = timestamps->get(QStringLiteral("contacts"));
    const std::optional<QString> pulled = co_await cursor;
    std::optional<QDateTime> pulledAt;
    // A cursor that is missing, empty or not an ISO date-time counts as no known pull, which
    // leaves the contact's own change to decide.
    if (pulled && !pulled->isEmpty()) {
        const QDateTime parsed = QDateTime::fromString(*pulled, Qt::ISODateWithMs);
        if (parsed.isValid())
            pulledAt = parsed.toLocalTime();
    }
    auto select = db->customSelect(QStringLiteral("SELECT updated_at FROM contacts WHERE id = ? LIMIT 1"), {contactId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    const std::optional<QDateTime> changedAt = rows.empty() ? std::nullopt : rows.front().readNullable<QDateTime>(u"updated_at");
    if (!pulledAt || !changedAt)
        co_return pulledAt ? pulledAt : changedAt;
    // Pulled at 10:00 and changed at 10:05 gives 10:05; pulled at 10:10 gives 10:10.
    co_return *pulledAt > *changedAt ? pulledAt : changedAt;
}

// "?, ?, ?" for the values, which are bound one by one.
QString marks(qsizetype count)
{
    QStringList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list << QStringLiteral("?");
    return list.join(QStringLiteral(", "));
}

// The documents of one kind that the contact is the party of and that have a line of any of the
// products: `document` names the contact in `party`, its lines in `lines` point back to it in
// `link`. Every name is fixed by the caller.
struct HoldingDocuments {
    const char *lines;
    const char *link;
    const char *document;
    const char *party;
};

// For orders and two products the text is: SELECT DISTINCT l.order_id FROM order_items l JOIN
// orders d ON d.id = l.order_id WHERE d.customer_id = ? AND l.product_id IN (?, ?). DISTINCT
// matters because an order with two matching lines would otherwise come back twice.
QCoro::Task<QSet<QString>> idsHolding(std::shared_ptr<AppDatabase> db, HoldingDocuments kind, QString contactId, QStringList productIds)
{
    // Bound by position: the contact's mark stands before the products' marks in the text, so its
    // id must come first.
    SqlArgs args{contactId};
    for (const QString &id : productIds)
        args.emplace_back(id);
    const QString link = QString::fromLatin1(kind.link);
    // Table and column names cannot be bound, so they are joined into the text; the ids go in as
    // arguments.
    const QString sql = QStringLiteral("SELECT DISTINCT l.") + link + QStringLiteral(" FROM ") + QString::fromLatin1(kind.lines)
                        + QStringLiteral(" l JOIN ") + QString::fromLatin1(kind.document) + QStringLiteral(" d ON d.id = l.") + link
                        + QStringLiteral(" WHERE d.") + QString::fromLatin1(kind.party) + QStringLiteral(" = ? AND l.product_id IN (")
                        + marks(productIds.size()) + QLatin1Char(')');
    auto select = db->customSelect(sql, args);
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    QSet<QString> ids;
    for (const QueryRow &row : rows) {
        if (const std::optional<QString> id = convertSqlValue<QString>(row.at(0), u"id"))
            ids.insert(*id);
    }
    co_return ids;
}

// An empty set means that no order holds the products, which differs from none, the answer for no
// narrowing.
QCoro::Task<std::optional<QSet<QString>>> orderIdsHolding(std::shared_ptr<AppDatabase> db, ContactProducts key)
{
    auto reading = idsHolding(db, {"order_items", "order_id", "orders", "customer_id"}, key.contactId, key.productIds);
    co_return co_await reading;
}

QCoro::Task<std::optional<ContactPurchaseIds>> purchaseIdsHolding(std::shared_ptr<AppDatabase> db, ContactProducts key)
{
    ContactPurchaseIds ids;
    auto orders = idsHolding(db, {"purchase_order_items", "purchase_order_id", "purchase_orders", "supplier_id"}, key.contactId,
                             key.productIds);
    ids.poIds = co_await orders;
    auto invoices = idsHolding(db, {"purchase_invoice_items", "purchase_invoice_id", "purchase_invoices", "supplier_id"},
                               key.contactId, key.productIds);
    ids.invIds = co_await invoices;
    co_return ids;
}

// A future that is already finished, for answers that need no query.
template <typename T> QFuture<T> ready(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

} // namespace

// Contact c1 with p1 and p2 gives three lines: c1, p1, p2. The order counts, so p2 before p1 is
// another key.
QString ContactProducts::familyKey() const
{
    // Neither a local id nor a product id holds a line break.
    return contactId + QLatin1Char('\n') + productIds.join(QLatin1Char('\n'));
}

QFuture<std::vector<StatementEntry>> buildContactStatement(Ref &ref, QString contactId)
{
    auto repository = ref.watch(contactStatementRepositoryProvider);
    ref.watch(contactLedgerRevisionProvider);
    const std::optional<StatementDateRange> range = ref.watch(statementDateRangeProvider);
    // Read, not watched: the value only decides whether this one run may ask the server.
    const bool online = ref.read(isOnlineProvider);
    return toFuture(contactStatement(repository, ref.read(clockProvider), online, std::move(contactId), range));
}

QFuture<ContactBalanceSummary> buildContactBalance(Ref &ref, QString contactId)
{
    auto repository = ref.watch(contactStatementRepositoryProvider);
    // The value is not used; watching it is what makes a write to the ledger's tables run this
    // again.
    ref.watch(contactLedgerRevisionProvider);
    const bool online = ref.watch(isOnlineProvider);
    return toFuture(contactBalance(repository, ref.read(clockProvider), online, std::move(contactId)));
}

QFuture<std::optional<QDateTime>> buildContactBalanceLastUpdated(Ref &ref, QString contactId)
{
    return toFuture(lastUpdated(ref.read(appDatabaseProvider), ref.read(syncTimestampsProvider), std::move(contactId)));
}

QFuture<std::optional<QSet<QString>>> buildContactOrderIdsWithProducts(Ref &ref, ContactProducts key)
{
    if (key.productIds.isEmpty())
        return ready<std::optional<QSet<QString>>>(std::nullopt);
    return toFuture(orderIdsHolding(ref.watch(appDatabaseProvider), std::move(key)));
}

QFuture<std::optional<ContactPurchaseIds>> buildContactPurchaseIdsWithProducts(Ref &ref, ContactProducts key)
{
    if (key.productIds.isEmpty())
        return ready<std::optional<ContactPurchaseIds>>(std::nullopt);
    return toFuture(purchaseIdsHolding(ref.watch(appDatabaseProvider), std::move(key)));
}

} // namespace velmora
