#pragma once

// One account's statement: its journal lines with a running balance, built on the device from the
// approved vouchers (read only), or fetched as the server computes it.
//
// Only approved vouchers that reverse nothing count: a reversal carries reverse_of_id, and the
// voucher it reversed has left "approved", so a reversed transaction drops out on both sides. The
// balance runs on the account's nature: credit minus debit for a "credit" account, debit minus
// credit for any other (also an account the device does not hold). It starts at 0 whatever the
// stored opening balance, also on the first line of a range.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "features/contacts/data/statement_sources.h"
#include "features/contacts/data/statement_entry.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class HttpClient;

// A server statement of the wrong shape.
class AccountStatementFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AccountStatementRepository : public StatementStore {
public:
    explicit AccountStatementRepository(Sources sources);

    // The account's lines, earliest voucher date first (lines of one date in the order they were
    // stored), from local midnight of the first day to the end of the last day. Fills the date,
    // voucher number, description (the line's, else the voucher's, else empty), debit, credit,
    // running balance and voucher type; no voucher id, effect or amount.
    QCoro::Task<std::vector<StatementEntry>> getStatementLocal(QString accountId, std::optional<QDate> firstDay = std::nullopt,
                                                               std::optional<QDate> lastDay = std::nullopt) const;
    // GET "/accounts/<server id>/statement" with "from" and "to" as yyyy-MM-dd when set. Every
    // failure (no answer, a refusal, AccountStatementFormatError) reaches the caller.
    QCoro::Task<AccountStatementResult> getStatementFromApi(QString accountId, std::optional<QDate> firstDay = std::nullopt,
                                                            std::optional<QDate> lastDay = std::nullopt) const;

    // The local statement on any executor.
    static QCoro::Task<std::vector<StatementEntry>> buildStatement(QueryExecutor on, QString accountId,
                                                                   std::optional<QDate> firstDay, std::optional<QDate> lastDay);
    // The local lines as a statement: opening balance 0, closing balance the last running
    // balance, the debits and credits added up exactly.
    static AccountStatementResult summarize(std::vector<StatementEntry> entries);
    // The server's answer read strictly: "data" an object; its "account" an object whose "name",
    // "code", "type" and "nature" are texts when present; "entries" a list of objects, each with an
    // ISO 8601 "date"; amounts numbers (absent or null: 0). Entries and figures are kept as sent.
    // Anything else throws AccountStatementFormatError.
    static AccountStatementResult parseServerStatement(const Json &body);
};

std::shared_ptr<AccountStatementRepository> makeAccountStatementRepository(Ref &ref);

inline const Provider<std::shared_ptr<AccountStatementRepository>> accountStatementRepositoryProvider{
    "accountStatementRepositoryProvider", &makeAccountStatementRepository};

} // namespace velmora
