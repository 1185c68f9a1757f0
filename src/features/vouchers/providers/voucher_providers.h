#pragma once

// What the voucher list and detail screens watch: the list's search and filters, kept for the life
// of the scope so the list shows them again when the user comes back, the live list they select,
// and one voucher (with or without its lines) loaded once per id while a screen shows it.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/vouchers/data/voucher_repository.h"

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
inline const StateNotifierProvider<VoucherListNotifier> voucherListProvider{
    "voucherListProvider",
    [](Ref &ref) {
        auto repository = ref.watch(voucherRepositoryProvider);
        const QString search = ref.watch(voucherSearchProvider);
        const std::optional<QString> status = ref.watch(voucherStatusFilterProvider);
        const std::optional<QString> type = ref.watch(voucherTypeFilterProvider);
        return VoucherListNotifier::create([repository, search, status, type](auto onData, auto onError) {
            return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search), status, type,
                                        std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

// A voucher and its lines, read once per id; none for a missing voucher.
inline const ProviderFamily<QFuture<std::optional<VoucherWithItems>>, QString> voucherDetailProvider{
    "voucherDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.read(voucherRepositoryProvider)->getVoucherWithItems(id)); },
    ProviderLifetime::AutoDispose};

// The voucher a reversal link of the detail names (by its local or its server id), read once per
// link.
inline const ProviderFamily<QFuture<std::optional<Voucher>>, QString> linkedVoucherProvider{
    "linkedVoucherProvider", [](Ref &ref, QString id) { return toFuture(ref.read(voucherRepositoryProvider)->getLinked(id)); },
    ProviderLifetime::AutoDispose};

} // namespace velmora
