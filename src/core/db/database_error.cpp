#include "core/db/database_error.h"

#include <QStringList>

namespace velmora {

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

InvalidDataException::InvalidDataException(const QString &partialRow, VerificationResult result)
    : DatabaseException(QStringLiteral("Invalid data in ") + partialRow + QStringLiteral(":\n") + result.describe())
    , _result(std::move(result))
{
}

} // namespace velmora
