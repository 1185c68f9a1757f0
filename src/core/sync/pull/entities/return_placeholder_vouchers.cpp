// The local voucher a return approved on the device books for itself until the server has the
// return. When a return pull brings the server's copy with the id of the server's voucher, the
// two are tied: the placeholder takes that id (and the next voucher pull replaces its header and
// lines), or, when the server's voucher is already here, the placeholder's booking is taken back
// and it goes, so the return is booked once.
#include "core/sync/pull/frames/document_pull_frame.h"

#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"

namespace velmora {

namespace {

const DebugChannel note{QStringLiteral("syncReturns")};

} // namespace

std::optional<QString> returnVoucherServerId(const Json &row)
{
    if (std::optional<QString> id = EntityPullService::_str(row, "voucher_id"))
        return id;
    const auto voucher = row.is_object() ? row.find("voucher") : row.end();
    if (row.is_object() && voucher != row.end() && voucher->is_object())
        return EntityPullService::_str(*voucher, "id");
    return std::nullopt;
}

QCoro::Task<void> reconcileReturnPlaceholder(QueryExecutor on, QString kind, QString localReturnId, std::optional<QString> serverVoucherId)
{
    const QString ref = kind + QStringLiteral(":") + localReturnId;
    QString placeholder;
    try {
        // A placeholder that a push still names (waiting, failed or under way) is that push's to tie.
        auto query = on.customSelect(QStringLiteral("SELECT v.id FROM vouchers v WHERE v.return_ref = ? AND v.server_id IS NULL "
                                                    "AND NOT EXISTS (SELECT 1 FROM sync_queue q WHERE q.entity_id = v.id "
                                                    "AND q.status IN ('pending', 'failed', 'in_progress')) LIMIT 1"),
                                     {ref});
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> row = co_await read;
        if (row && !row->at(0).isNull())
            placeholder = idText(row->at(0));
    } catch (...) {
        note(QStringLiteral("placeholder lookup failed (non-fatal): ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (placeholder.isEmpty())
        co_return;
    if (!serverVoucherId || serverVoucherId->isEmpty() || *serverVoucherId == QLatin1String("null"))
        co_return;

    auto query = on.customSelect(QStringLiteral("SELECT id FROM vouchers WHERE server_id = ? LIMIT 1"), {*serverVoucherId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> holder = co_await read;
    if (!holder || idText(holder->at(0)) == placeholder) {
        auto adopt = on.customUpdate(QStringLiteral("UPDATE vouchers SET server_id = ? WHERE id = ?"), {*serverVoucherId, placeholder},
                                     TableSet{QStringLiteral("vouchers")});
        co_await adopt;
        note(QStringLiteral("adopted return placeholder ") + placeholder + QStringLiteral(" (") + ref + QStringLiteral(") → server voucher ")
             + *serverVoucherId);
        co_return;
    }
    auto takeBack = takeBackLocalVoucher(on, placeholder);
    co_await takeBack;
    note(QStringLiteral("superseded return placeholder ") + placeholder + QStringLiteral(" (") + ref + QStringLiteral(") — server voucher ")
         + *serverVoucherId + QStringLiteral(" already present"));
}

} // namespace velmora
