#pragma once

// What the voucher list and detail screens watch: the list's search and filters, kept for the life
// of the scope so the list shows them again when the user comes back, the live list they select,
// and one voucher (with or without its lines) loaded once per id while a screen shows it.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/vouchers/data/voucher_repository.h"
#include "shared/filters/repository_streams.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

inline const StateProvider<QString> voucherSearchProvider{"voucherSearchProvider", {}};

// A status code ("draft", "approved", "cancelled") or none for every status.
inline const StateProvider<std::optional<QString>> voucherStatusFilterProvider{"voucherStatusFilterProvider", std::nullopt};

// A type code or none for every type.
inline const StateProvider<std::optional<QString>> voucherTypeFilterProvider{"voucherTypeFilterProvider", std::nullopt};

using VoucherListNotifier = StreamNotifier<std::vector<Voucher>>;

// The vouchers the search and the two filters select, newest first; a new search or filter
// replaces the stream.
inline const RepositoryStream<std::vector<Voucher>> voucherListProvider{
    "voucherListProvider", voucherRepositoryProvider,
    filteredBy(voucherSearchProvider, voucherStatusFilterProvider, voucherTypeFilterProvider),
    [](const VoucherRepository &repository, const QString &search, const std::optional<QString> &status,
       const std::optional<QString> &type, VouchersHandler onData, WatchErrorHandler onError) {
        return repository.watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search), status, type,
                                   std::move(onData), std::move(onError));
    },
    ProviderLifetime::AutoDispose};

// A voucher and its lines, read once per id; none for a missing voucher.
inline const RepositoryReadFamily<std::optional<VoucherWithItems>> voucherDetailProvider{
    "voucherDetailProvider", voucherRepositoryProvider, &VoucherRepository::getVoucherWithItems,
    ProviderLifetime::AutoDispose};

// The voucher's own row, followed while its detail shows it: what the push and the pull write into
// it (the server's number, its status, its sync state) reaches a detail that read it before.
inline const RepositoryStreamFamily<std::optional<Voucher>> voucherRowProvider{
    "voucherRowProvider", voucherRepositoryProvider, &VoucherRepository::watchById, ProviderLifetime::AutoDispose};

// The voucher a reversal link of the detail names (by its local or its server id), read once per
// link.
inline const RepositoryReadFamily<std::optional<Voucher>> linkedVoucherProvider{
    "linkedVoucherProvider", voucherRepositoryProvider, &VoucherRepository::getLinked, ProviderLifetime::AutoDispose};

} // namespace velmora
