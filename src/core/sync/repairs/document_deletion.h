#pragma once

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QString>

namespace velmora {

// A kind of document whose lines live in a table of their own: the documents' table, the lines'
// table and the lines' column holding the document's local id.
struct DocumentLines {
    QString documents;
    QString lines;
    QString documentColumn;

    static DocumentLines vouchers();
    static DocumentLines orders();
};

// Deletes the document of local id `id` with its lines, the lines first; nothing else (balances,
// queued work) is touched. Runs on `on`; fails as the database does.
QCoro::Task<void> deleteDocumentWithLines(QueryExecutor on, DocumentLines kind, QString id);

} // namespace velmora
