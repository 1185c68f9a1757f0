#pragma once

// Where the pulls read each entity's list on the server: the path, and the keys the answer may
// carry the rows under, tried in turn ("data" after them). One table for every reader of a list:
// a pull described in core/sync/entities takes its list from its description, a pull written in
// C++ from here, and the divergence scan reads both, so a list a pull can read is one the scan
// can read too.
//
//     PageRequest request;
//     request.setList(PullLists::named(QStringLiteral("orders")));

#include <QString>
#include <QStringList>

#include <vector>

namespace velmora {

struct PullList {
    QString path;     // "/order/list", relative to the tenant base
    QStringList keys; // the first is the pull's own; never empty
};

class PullLists {
public:
    PullLists() = delete;

    // The list of a pull written in C++, by the name this table gives it: the table it fills
    // ("orders"), or "subcategories". Throws std::out_of_range for a name it does not hold.
    static const PullList &named(const QString &name);
    // Every list the pulls read into the local table: the first pull's own, then any further one
    // (a category's subcategories). Empty for a table no pull reads a list into.
    static std::vector<PullList> of(const QString &table);
};

} // namespace velmora
