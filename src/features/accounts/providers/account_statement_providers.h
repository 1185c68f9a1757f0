#pragma once

// What the account statement screen watches: the one date range every account's statement shares
// (it carries over to the next account opened, and lasts until cleared), and each account's
// statement for that range.

#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/accounts/data/account_statement_repository.h"
#include "features/contacts/data/statement_entry.h"

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>

namespace velmora {

// The days a statement shows, both included.
struct AccountStatementDateRange {
    QDate first;
    QDate last;

    bool operator==(const AccountStatementDateRange &) const = default;
};

inline const StateProvider<std::optional<AccountStatementDateRange>> accountStatementDateRangeProvider{
    "accountStatementDateRangeProvider", std::nullopt};

QFuture<AccountStatementResult> buildAccountStatement(Ref &ref, QString accountId);

// The local lines within the range when there are any; else the server's statement for the range;
// else, when the server cannot be asked or answers wrongly, the empty statement. Only a failure to
// read the device's own journal fails it. Read once per range while a screen watches it.
inline const ProviderFamily<QFuture<AccountStatementResult>, QString> accountStatementProvider{
    "accountStatementProvider", &buildAccountStatement, ProviderLifetime::AutoDispose};

} // namespace velmora
