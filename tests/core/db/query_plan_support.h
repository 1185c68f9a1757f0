#pragma once

// How the statements a piece of work ran reach the rows of the products table, for tests of reads
// that must not walk the index of active flags: nearly every product shares the flag, so walked,
// that index reads as many entries as the table has rows and looks each row up again.

#include "core/db/database_test_support.h"
#include "core/db/query_executor.h"
#include "core/db/sqlite_session.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora::test {

// The texts of the statements every session ran while work did.
template <typename Work> QStringList statementsRunBy(Work work)
{
    SqliteSession::recordStatements(true);
    try {
        work();
    } catch (...) {
        SqliteSession::recordStatements(false);
        throw;
    }
    QStringList statements = SqliteSession::recordedStatements();
    SqliteSession::recordStatements(false);
    return statements;
}

// The steps of the query plans of those statements that read the products table (by its name or
// as "p"), in order; every value unbound.
inline QStringList productPlanSteps(QueryExecutor db, const QStringList &statements)
{
    static const QRegularExpression readsProducts(QStringLiteral("^(SEARCH|SCAN) (p|products)( |$)"));
    QStringList steps;
    for (const QString &sql : statements) {
        if (!sql.contains(QLatin1String("products")))
            continue;
        const auto plan = result(
            db.customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, SqlArgs(size_t(sql.count(QLatin1Char('?'))))).get());
        for (const QueryRow &row : plan) {
            const QString detail = row.read<QString>(u"detail");
            if (readsProducts.match(detail).hasMatch())
                steps << detail;
        }
    }
    return steps;
}

// The first of the steps that seeks the index of active flags, else nothing.
inline QString stepThroughActiveFlags(const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step.contains(QLatin1String("active=")))
            return step;
    }
    return {};
}

} // namespace velmora::test
