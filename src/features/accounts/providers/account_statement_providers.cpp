/*
 * Builds one account's statement as a future. buildAccountStatement takes the repository and the
 * date range from the scope, then starts a coroutine that tries the device's journal first and the
 * server second. The coroutine gets its parameters by value, so nothing it needs hangs on the
 * caller's frame once it has suspended.
 */
#include "features/accounts/providers/account_statement_providers.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/task_future.h"

#include <exception>

namespace velmora {

namespace {

QCoro::Task<AccountStatementResult> accountStatement(std::shared_ptr<AccountStatementRepository> repository, QString accountId,
                                                     std::optional<AccountStatementDateRange> range)
{
    const std::optional<QDate> first = range ? std::optional<QDate>(range->first) : std::nullopt;
    const std::optional<QDate> last = range ? std::optional<QDate>(range->last) : std::nullopt;
    auto local = repository->getStatementLocal(accountId, first, last);
    std::vector<StatementEntry> entries = co_await local;
    if (!entries.empty())
        co_return AccountStatementRepository::summarize(std::move(entries));
    try {
        auto request = repository->getStatementFromApi(accountId, first, last);
        // Awaited inside the try, so a failure during the request, and not just in starting it,
        // reaches the catch below.
        co_return co_await request;
    } catch (...) {
        debugLog(QStringLiteral("AccountStatement"),
                 QStringLiteral("server statement of ") + accountId + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
    }
    co_return AccountStatementResult{};
}

} // namespace

QFuture<AccountStatementResult> buildAccountStatement(Ref &ref, QString accountId)
{
    // Watched rather than read, so a new range builds the statement again.
    auto repository = ref.watch(accountStatementRepositoryProvider);
    const std::optional<AccountStatementDateRange> range = ref.watch(accountStatementDateRangeProvider);
    return toFuture(accountStatement(std::move(repository), std::move(accountId), range));
}

} // namespace velmora
