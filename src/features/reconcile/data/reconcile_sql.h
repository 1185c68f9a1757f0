#pragma once

// The one way a table or column name of the divergence scan and its repairs reaches SQL text.
// Names come from fixed tables, never from a user or the server, yet each still passes the rule
// here: a name that would change what a statement does is refused, not escaped.

#include <QString>

namespace velmora {

class ReconcileSql {
public:
    ReconcileSql() = delete;

    // The name between double quotes; throws std::invalid_argument "unsafe identifier: " + name for
    // anything but [A-Za-z_][A-Za-z0-9_]*.
    static QString _q(const QString &name);
};

} // namespace velmora
