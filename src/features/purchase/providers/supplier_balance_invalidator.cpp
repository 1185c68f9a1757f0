/*
 * Refreshes a supplier's balance when an event names the contact. The id is first taken as a local
 * one and invalidated at once; a database lookup then treats the same id as the server's and
 * invalidates the contacts it finds.
 */
#include "features/purchase/providers/supplier_balance_invalidator.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"
#include "features/purchase/providers/supplier_payment_providers.h"

#include <exception>
#include <memory>

namespace velmora {

namespace {

// The server's events name contacts by the server's id; the balances are kept by local id.
QCoro::Task<void> invalidateByServerId(ProviderScope *scope, std::shared_ptr<bool> alive,
                                       std::function<std::shared_ptr<AppDatabase>()> database, QString serverId)
{
    // The caller does not await this task, so a failure has to be caught and logged here or it
    // would go unnoticed.
    try {
        std::shared_ptr<AppDatabase> db = database();
        if (!db)
            co_return;
        auto query = db->customSelect(QStringLiteral("SELECT id FROM contacts WHERE server_id = ?"), {serverId});
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        // The owner may have been disposed while the query ran, and scope is a bare pointer, so
        // the flag is read again before using it.
        if (!*alive)
            co_return;
        for (const QueryRow &row : rows)
            scope->invalidate(supplierBalanceProvider(row.read<QString>(u"id")));
    } catch (...) {
        // a balance nobody can refresh now is read anew when it is next shown
        debugLog(QStringLiteral("supplierBalanceInvalidator"), exceptionText(std::current_exception()));
    }
}

} // namespace

std::function<void(const QString &contactId)> supplierBalanceInvalidator(Ref &ref)
{
    // The flag is shared with the returned function and with lookups still running, so it outlives
    // the value that owns it.
    auto alive = std::make_shared<bool>(true);
    ref.onDispose([alive] { *alive = false; });
    ProviderScope *scope = &ref.scope();
    auto database = scopeReader(ref, appDatabaseProvider);
    return [scope, alive, database](const QString &contactId) {
        if (!*alive || contactId.isEmpty())
            return;
        scope->invalidate(supplierBalanceProvider(contactId));
        invalidateByServerId(scope, alive, database, contactId);
    };
}

} // namespace velmora
