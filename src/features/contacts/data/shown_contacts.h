#pragma once

// Which contacts the lists and pickers offer: every one but a contact whose delete waits for the
// server (hidden at once, removed when the server accepts the delete), which is gone for the user
// already. Whatever offers contacts to choose from (a list, a picker, a filter's pick list, the
// till's cash customer) reads through this condition; a document that already names a contact (a
// customer's order, a supplier's invoice) reads that contact by id and keeps showing its name.

#include "core/db/expression.h"

#include <QString>

namespace velmora {

// The condition as SQL text with nothing bound, for a read written as text; `table` is the name or
// alias that read gives the contacts table.
inline QString shownContactSql(const QString &table = QStringLiteral("contacts"))
{
    return table + QStringLiteral(".pending_deletion = 0");
}

// The same condition for a typed select of the contacts table.
inline SqlExpression shownContact()
{
    return SqlExpression(shownContactSql());
}

} // namespace velmora
