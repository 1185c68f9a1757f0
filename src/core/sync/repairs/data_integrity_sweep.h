#pragma once

// The repair run before change polling starts (SyncEngine::_dataIntegritySweep): it removes
// purchase payment vouchers made here that the server never took and the queue no longer holds,
// lines whose document is gone, repeated lines of purchase payment vouchers, repeated copies of
// one server order and repeated copies of one server product (merged, see product_merge.h), and
// then makes a product's server id unique.
//
// Steps 2 to 6 are guarded one by one: a failure is logged and the next step runs. A failure of
// the first step ends the sweep. Nothing is thrown; every transaction rolls back whole.

#include "core/db/app_database.h"

#include <QCoroTask>

#include <memory>

namespace velmora {

class DataIntegritySweep {
public:
    DataIntegritySweep() = delete;

    static QCoro::Task<void> run(std::shared_ptr<AppDatabase> db);

    static QCoro::Task<void> _purgeOrphanPurchaseVouchers(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<void> _purgeOrphanInvoiceLines(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<void> _purgeOrphanVoucherLines(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<void> _dedupePurchaseVoucherLines(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<void> _dedupeOrders(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<void> _dedupeProducts(std::shared_ptr<AppDatabase> db);
};

} // namespace velmora
