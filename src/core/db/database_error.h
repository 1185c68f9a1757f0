#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

namespace velmora {

// A failed statement. For an error SQLite reported, what() and message() are SQLite's own text,
// unchanged (callers test it, for example for "UNIQUE"), and code() its extended result code.
class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const QString &message, int code = 0, QString sql = {});

    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return _code; }
    const QString &sql() const { return _sql; }

private:
    int _code = 0;
    QString _sql;
};

// Whether the error is the database refusing a row (a unique index, a NOT NULL or CHECK
// constraint, a trigger's RAISE): the statement took back all it did and the connection goes on
// as before.
bool isConstraintRefusal(const std::exception_ptr &error);

// One column a partial row cannot be written with, and why.
struct IntegrityFailure {
    QString field;
    QString reason;
    friend bool operator==(const IntegrityFailure &, const IntegrityFailure &) = default;
};

// The outcome of a descriptor's integrity check; valid when nothing failed.
class VerificationResult {
public:
    VerificationResult() = default;
    explicit VerificationResult(std::vector<IntegrityFailure> failures) : _failures(std::move(failures)) {}

    bool isValid() const { return _failures.empty(); }
    const std::vector<IntegrityFailure> &failures() const { return _failures; }
    // One line per failing field: "field: reason".
    QString describe() const;

private:
    std::vector<IntegrityFailure> _failures;
};

// A write refused before any SQL ran because its partial row failed the integrity check.
class InvalidDataException : public DatabaseException {
public:
    InvalidDataException(const QString &partialRow, VerificationResult result);

    const std::vector<IntegrityFailure> &failures() const { return _result.failures(); }

private:
    VerificationResult _result;
};

// A statement that waited too long behind a transaction that is still open, failed so that the
// wait cannot go on for ever (a statement issued through the database object from inside the
// transaction's own body waits for the very transaction that waits for it).
class TransactionDeadlockException : public DatabaseException {
public:
    TransactionDeadlockException(QString owner, qint64 waitedMs, QString statement);

    // The name the transaction was opened under; empty for an unnamed one.
    const QString &owner() const { return _owner; }
    qint64 waitedMs() const { return _waitedMs; }

private:
    QString _owner;
    qint64 _waitedMs = 0;
};

// A result row that cannot become a row value (NULL or no value in a NOT NULL column, or a value
// of the wrong kind).
class RowReadException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

} // namespace velmora
