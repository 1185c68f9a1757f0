#pragma once

// Goods received against a purchase order. A receipt and its lines are stored with the two
// entries that bring it to the server, its creation and then its confirmation, in one
// transaction, together with what it received on the order's lines (what arrived less what was
// refused) and the order's status ("partial" while anything ordered is still to come, else
// "received"), so the next receipt is capped against what is still to come. Stock does not move:
// it rises when the order is invoiced.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class NumberPoolService;
class SyncQueueDao;

// One received line, the order line's product and variant.
struct GrnItemInput {
    QString productId;
    std::optional<QString> variantId; // none for a product without variants
    qint64 quantityReceived = 0;      // rejected units included
    qint64 quantityRejected = 0;
    std::optional<QString> batchNumber;
    std::optional<QDateTime> expiryDate;
};

// The service's refusal; what() is "GrnServiceException: " + message.
class GrnServiceException : public std::runtime_error {
public:
    explicit GrnServiceException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

class GrnService {
public:
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;
    using PoolReader = std::function<std::shared_ptr<NumberPoolService>()>;

    GrnService(DatabaseReader database, QueueReader queue, PoolReader numberPool, std::shared_ptr<Clock> clock);
    virtual ~GrnService() = default;

    // A draft receipt of the order numbered from the pool ("GRN-DRAFT-" placeholder without one).
    // Each line is stored with its received quantity capped so that what it accepts does not pass
    // what the order line has still to receive; a line left with nothing received gets no row. The
    // server is sent every line as given. Refuses with GrnServiceException: an unknown order ("Purchase
    // Order not found"), no lines ("No items to receive"), a negative quantity or more rejected than
    // received ("Invalid quantities for product " + product id; nothing is stored). The order's
    // status is not looked at. Yields the receipt's local id.
    QCoro::Task<QString> createGRN(QString purchaseOrderId, QString supplierId, std::vector<GrnItemInput> items,
                                   std::optional<QString> notes = std::nullopt);

    // The pool's next "goods_received_note" number, or "GRN-DRAFT-" and eight upper-case
    // characters. Never fails.
    QCoro::Task<QString> _nextGrnNumber();

private:
    RepositorySources _sources;
    PoolReader _pool;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<GrnService> makeGrnService(Ref &ref);

inline const Provider<std::shared_ptr<GrnService>> grnServiceProvider{"grnServiceProvider", &makeGrnService};

} // namespace velmora
