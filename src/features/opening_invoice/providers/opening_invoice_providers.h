#pragma once

// What the opening inventory screens read: the repository, the counter every write raises, the
// list's status filter, the list and one document with its lines. The list follows its table; the
// document is read again whenever the counter moves, so a save, an approval or a cancellation
// shows at once, and when its stored header changes.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/opening_invoice/data/opening_invoice_repository.h"
#include "shared/filters/repository_streams.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

std::shared_ptr<OpeningInvoiceRepository> makeOpeningInvoiceRepository(Ref &ref);

inline const Provider<std::shared_ptr<OpeningInvoiceRepository>> openingInvoiceRepositoryProvider{
    "openingInvoiceRepositoryProvider", &makeOpeningInvoiceRepository};

inline const StateProvider<int> openingInvoiceRevisionProvider{"openingInvoiceRevisionProvider", 0};

// None: every status; else "draft", "approved" or "cancelled". Gone, and so back to all, once the
// list is left.
inline const StateProvider<std::optional<QString>> openingInvoiceStatusFilterProvider{
    "openingInvoiceStatusFilterProvider", std::nullopt, ProviderLifetime::AutoDispose};

using OpeningInvoiceListSnapshot = StreamSnapshot<std::vector<OpeningInvoice>>;

// The documents under the status filter, as they are written: a card follows its document's sync
// mark as the push sets it.
inline const RepositoryStream<std::vector<OpeningInvoice>> openingInvoiceListProvider{
    "openingInvoiceListProvider", openingInvoiceRepositoryProvider, openingInvoiceStatusFilterProvider,
    &OpeningInvoiceRepository::watchAll, ProviderLifetime::AutoDispose};

// The stored header of one document, as whatever writes it changes it.
inline const RepositoryStreamFamily<std::optional<OpeningInvoice>> openingInvoiceHeaderProvider{
    "openingInvoiceHeaderProvider", openingInvoiceRepositoryProvider, &OpeningInvoiceRepository::watchHeader,
    ProviderLifetime::AutoDispose};

// None for an id no document has. Read again when the header changes too, so that the push
// marking the document synced (or a pull rewriting it) shows without the page being reopened.
inline const ProviderFamily<QFuture<std::optional<OpeningInvoiceWithItems>>, QString> openingInvoiceDetailProvider{
    "openingInvoiceDetailProvider",
    [](Ref &ref, QString id) {
        ref.watch(openingInvoiceRevisionProvider);
        ref.watch(openingInvoiceHeaderProvider(id));
        return toFuture(ref.read(openingInvoiceRepositoryProvider)->getWithItems(std::move(id)));
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
