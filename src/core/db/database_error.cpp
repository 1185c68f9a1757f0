/*
 * Composes the texts and codes of the database exceptions, the derived classes finishing their
 * message before the base stores it, and recognises constraint refusals by the stored code.
 */
#include "core/db/database_error.h"

#include <QStringList>

#include <sqlite3.h>

namespace velmora {

bool isConstraintRefusal(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseException &e) {
        // The low byte of an extended code is its primary code: a unique violation, 2067, gives
        // 19, SQLITE_CONSTRAINT.
        return (e.code() & 0xff) == SQLITE_CONSTRAINT;
    } catch (...) {
    }
    return false;
}

// Stored as UTF-8, which message() decodes again.
DatabaseException::DatabaseException(const QString &message, int code, QString sql)
    : std::runtime_error(message.toStdString()), _code(code), _sql(std::move(sql))
{
}

QString VerificationResult::describe() const
{
    QStringList lines;
    for (const auto &f : _failures)
        lines << f.field + QStringLiteral(": ") + f.reason;
    return lines.join(QLatin1Char('\n'));
}

// The base is initialised first, so describe() reads result before it is moved from. The code
// stays 0, so isConstraintRefusal() is false for it.
InvalidDataException::InvalidDataException(const QString &partialRow, VerificationResult result)
    : DatabaseException(QStringLiteral("Invalid data in ") + partialRow + QStringLiteral(":\n") + result.describe())
    , _result(std::move(result))
{
}

namespace {
QString deadlockMessage(const QString &owner, qint64 waitedMs, const QString &statement)
{
    QString text = QStringLiteral("A statement waited %1 ms behind the open transaction ").arg(waitedMs)
                   + (owner.isEmpty() ? QStringLiteral("(unnamed)") : owner);
    if (!statement.isEmpty())
        text += QStringLiteral(": ") + statement;
    text += QStringLiteral(". Inside a transaction's body, statements go through its Transaction, not the database object.");
    return text;
}
} // namespace

// Code 0, since SQLite reported no error.
TransactionDeadlockException::TransactionDeadlockException(QString owner, qint64 waitedMs, QString statement)
    : DatabaseException(deadlockMessage(owner, waitedMs, statement), 0, statement)
    , _owner(std::move(owner))
    , _waitedMs(waitedMs)
{
}

} // namespace velmora
