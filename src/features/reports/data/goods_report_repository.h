#pragma once

// What the two goods reports share: their sources, the local row a report row names, the line edit
// the server decides, and the walk of the local document lines of a range.

#include "features/reports/data/report_source.h"
#include "features/reports/data/server_first_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// The local row of a table whose id or server id a report row gives.
QCoro::Task<std::optional<QString>> reportLocalId(std::shared_ptr<AppDatabase> db, QString table, QString id, ReportSource source);

// Made shared: a report asked holds its repository to the end, as a new sign-in replaces the
// repository while the server call is under way and the fallback still reads through it.
class GoodsReportRepository : public std::enable_shared_from_this<GoodsReportRepository> {
public:
    // The local product a row names, or none: a server row's id is looked up as a server id only;
    // a local row's is its product's server id, else its local id.
    QCoro::Task<std::optional<QString>> localProductId(QString productId, ReportSource source) const;

protected:
    // `owner` names the repository when there is no database to read.
    GoodsReportRepository(ServerFirstSources sources, const char *owner) : _sources(std::move(sources)), _owner(owner) {}

    QCoro::Task<std::optional<QString>> _localId(QString table, QString id, ReportSource source) const;
    // PATCH of one line of `report`; the server decides. Refuses a line id that is not one path
    // segment (ReportLineIdError) before anything is sent.
    QCoro::Task<void> _editLine(QString report, QString lineId, Json body) const;

    // The local lines of a range in `db`: `select` (its columns and joins, the documents first) under
    // `where`, the range bounding `dateColumn` (a Unix-seconds column written with its unary plus,
    // so SQLite never walks the documents in date order through an index), in `order`. Room for
    // the row count of `lineTable` goes to `reserve` first; the rows go to `take` a batch at a time.
    // `args` are the select's own, before the bounds.
    struct LocalLines {
        QString select;
        QString where;
        QString dateColumn;
        QString order;
        QString lineTable;
        SqlArgs args;
    };
    static QCoro::Task<void> _streamLines(std::shared_ptr<AppDatabase> db, LocalLines lines, std::optional<QDateTime> from,
                                          std::optional<QDateTime> to, std::function<void(const RowBatch &)> reserve,
                                          std::function<void(RowBatch &)> take);

    std::shared_ptr<AppDatabase> _db() const { return _sources.local.db(_owner); }

    ServerFirstSources _sources;
    const char *_owner;
};

} // namespace velmora
