/*
 * Finds the local row behind a report row's id, sends line edits to the server, and streams the
 * local document lines of a date range to callbacks. The id lookup is a free function that the
 * repository methods wrap with their own database. Streaming adds the date bounds to the caller's
 * SQL and hands over a row count for reserving room as well as the rows themselves.
 */
#include "features/reports/data/goods_report_repository.h"

#include "features/reports/data/date_range_filter.h"

#include <QStringList>

namespace velmora {

QCoro::Task<std::optional<QString>> reportLocalId(std::shared_ptr<AppDatabase> db, QString table, QString id, ReportSource source)
{
    // The table name comes from this fixed list only.
    static const QStringList tables{QStringLiteral("orders"), QStringLiteral("products"), QStringLiteral("purchase_invoices")};
    // An empty id stops here too, so it can never match a row that stores an empty text as its id.
    if (!tables.contains(table) || id.isEmpty())
        co_return std::nullopt;
    const QString byServer = QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ? LIMIT 1");
    auto serverQuery = db->customSelect(byServer, {id}, TableSet{table});
    const std::optional<QueryRow> match = co_await serverQuery.getSingleOrNull();
    if (match)
        co_return match->read<QString>(u"id");
    // A server id must not go on to the local lookup, where an equal local id could belong to a
    // different row.
    if (source == ReportSource::server)
        co_return std::nullopt;
    auto localQuery = db->customSelect(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id = ? LIMIT 1"), {id},
                                       TableSet{table});
    const std::optional<QueryRow> local = co_await localQuery.getSingleOrNull();
    if (local)
        co_return local->read<QString>(u"id");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> GoodsReportRepository::localProductId(QString productId, ReportSource source) const
{
    return _localId(QStringLiteral("products"), std::move(productId), source);
}

QCoro::Task<std::optional<QString>> GoodsReportRepository::_localId(QString table, QString id, ReportSource source) const
{
    // A coroutine, so that a missing database reaches the caller through the task as before.
    auto finding = reportLocalId(_db(), std::move(table), std::move(id), source);
    co_return co_await finding;
}

QCoro::Task<void> GoodsReportRepository::_editLine(QString report, QString lineId, Json body) const
{
    const QString path = reportLinePath(report, lineId);
    auto patching = _sources.patch(path, std::move(body));
    co_await patching;
}

QCoro::Task<void> GoodsReportRepository::_streamLines(std::shared_ptr<AppDatabase> db, LocalLines lines,
                                                      std::optional<QDateTime> from, std::optional<QDateTime> to,
                                                      std::function<void(const RowBatch &)> reserve,
                                                      std::function<void(RowBatch &)> take)
{
    QString where = lines.where;
    SqlArgs args = std::move(lines.args);
    // Bounds are appended with AND, so the caller's SQL must already have opened its WHERE
    // condition. Their values go after the select's own arguments, from before to, in the order of
    // the placeholders.
    if (from) {
        where += QStringLiteral(" AND +") + lines.dateColumn + QStringLiteral(" >= ?");
        args.push_back(exactFromSeconds(*from));
    }
    if (to) {
        where += QStringLiteral(" AND +") + lines.dateColumn + QStringLiteral(" <= ?");
        // Widened to the end of the local day: a `to` of 10:00 still takes in a line dated 18:00
        // that day.
        args.push_back(reportDayEnd(*to).toSecsSinceEpoch());
    }
    const QString sql = lines.select + where + QStringLiteral(" ORDER BY ") + lines.order;
    // The count is asked for just before the lines, so the room is there when they come.
    auto sizing = streamRows(db, QStringLiteral("SELECT COUNT(*) FROM ") + lines.lineTable, {}, std::move(reserve));
    auto streaming = streamRows(db, sql, std::move(args), std::move(take));
    co_await sizing;
    co_await streaming;
}

} // namespace velmora
