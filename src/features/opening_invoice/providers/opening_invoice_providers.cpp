/*
 * Wires the opening inventory repository to its provider scope: database, queue and number pool go
 * in as readers, the clock as a value read once. The repository's bump raises the revision
 * counter, and the detail provider, which watches it, reads its document again.
 */
#include "features/opening_invoice/providers/opening_invoice_providers.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <exception>

namespace velmora {

std::shared_ptr<OpeningInvoiceRepository> makeOpeningInvoiceRepository(Ref &ref)
{
    OpeningInvoiceRepository::Services services;
    services.database = scopeReader(ref, appDatabaseProvider);
    services.queue = scopeReader(ref, syncQueueDaoProvider);
    services.numberPool = scopeReader(ref, numberPoolServiceProvider);
    services.clock = ref.read(clockProvider);
    auto revision = ref.notifierReader(openingInvoiceRevisionProvider);
    // The write is already stored when this runs, so an exception here is only logged; let out, it
    // could make a finished write look failed.
    services.bump = [revision] {
        try {
            std::shared_ptr<StateController<int>> counter = revision();
            counter->set(counter->state() + 1);
        } catch (...) {
            // The scope is going: nobody is left to reload.
            debugLog(QStringLiteral("OpeningInvoiceRepo"), QStringLiteral("revision not raised: ")
                                                               + exceptionText(std::current_exception()));
        }
    };
    return std::make_shared<OpeningInvoiceRepository>(std::move(services));
}

} // namespace velmora
