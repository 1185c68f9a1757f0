#include "core/sync/repairs/document_deletion.h"

namespace velmora {

DocumentLines DocumentLines::vouchers()
{
    return {QStringLiteral("vouchers"), QStringLiteral("voucher_items"), QStringLiteral("voucher_id")};
}

DocumentLines DocumentLines::orders()
{
    return {QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("order_id")};
}

QCoro::Task<void> deleteDocumentWithLines(QueryExecutor on, DocumentLines kind, QString id)
{
    auto lines = on.customUpdate(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(kind.lines, kind.documentColumn), {id},
                                 TableSet{kind.lines});
    co_await lines;
    auto document = on.customUpdate(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(kind.documents), {id}, TableSet{kind.documents});
    co_await document;
}

} // namespace velmora
