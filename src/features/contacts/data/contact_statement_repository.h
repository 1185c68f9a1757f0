#pragma once

// A contact's statement: its accounting movements with a running balance, built on the device from
// the approved vouchers that name it (read only, never written), or fetched as the server computes
// it. Also the contact's balance summary and its sales orders.
//
// A voucher counts by its effect on the contact's control account, the receivable one for a
// customer and the payable one for a supplier (a contact that is both is measured as a supplier):
// when it has no line on that account, its first line described as receivable or payable stands in,
// and when it has no lines at all its type code says whether it is an invoice or a payment.
// Reversal vouchers and the vouchers they cancelled drop out together.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/orders_table.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "features/contacts/data/statement_sources.h"
#include "features/contacts/data/statement_entry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class HttpClient;

// A server statement of the wrong shape; the caller falls back to the local figures.
class ContactStatementFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ContactStatementRepository : public StatementStore {
public:
    explicit ContactStatementRepository(Sources sources);

    // The local statement, oldest voucher first (vouchers of one date in the order they were
    // stored), its balance running from 0. Only the calendar date of either bound counts: from
    // local midnight of dateFrom to the end of dateTo's day.
    QCoro::Task<std::vector<StatementEntry>> getStatement(QString contactId, std::optional<QDateTime> dateFrom = std::nullopt,
                                                          std::optional<QDateTime> dateTo = std::nullopt) const;
    // Debits, credits and their difference over the contact's whole local statement.
    QCoro::Task<ContactBalanceSummary> getBalance(QString contactId) const;
    // GET "/contacts/<server id>/statement" with "from" and "to" as yyyy-MM-dd when given; a
    // contact without a server id is asked for under its local id, which the server refuses. Every
    // failure (no answer, a refusal, ContactStatementFormatError) reaches the caller.
    QCoro::Task<ContactStatementResult> getStatementFromApi(QString contactId, std::optional<QDateTime> dateFrom = std::nullopt,
                                                            std::optional<QDateTime> dateTo = std::nullopt) const;
    // The queue entries still to send (pending, being sent, or failed with retries left) of the
    // contact and of the documents it is the party of.
    QCoro::Task<int> unsentEntriesOf(QString contactId) const;
    // The orders whose customer is the contact's local id, newest first.
    QCoro::Task<std::vector<Order>> getOrdersForContact(QString contactId) const;

    // The local statement on any executor.
    static QCoro::Task<std::vector<StatementEntry>> buildStatement(QueryExecutor on, QString contactId,
                                                                   std::optional<QDateTime> dateFrom,
                                                                   std::optional<QDateTime> dateTo);
    // The server's answer read strictly: "data" an object; "entries" a list of objects or absent;
    // each "date" ISO 8601 text; each amount a number, null or absent (0). Descriptions are
    // translated. Anything else throws ContactStatementFormatError.
    static ContactStatementResult parseServerStatement(const Json &body);
};

std::shared_ptr<ContactStatementRepository> makeContactStatementRepository(Ref &ref);

inline const Provider<std::shared_ptr<ContactStatementRepository>> contactStatementRepositoryProvider{
    "contactStatementRepositoryProvider", &makeContactStatementRepository};

} // namespace velmora
