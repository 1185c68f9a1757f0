/*
 * Compares and hashes descriptors by table name; equality also requires the same dynamic type.
 */
#include "core/db/table_info.h"

#include <QHashFunctions>

#include <typeinfo>

namespace velmora {

// The pointers lead into the schema's own columns, so they are valid only while those stay in
// place.
std::vector<const ColumnSchema *> TableInfo::columnList() const
{
    std::vector<const ColumnSchema *> out;
    out.reserve(_schema->columns.size());
    for (const auto &c : _schema->columns)
        out.push_back(&c);
    return out;
}

bool TableInfo::operator==(const TableInfo &other) const
{
    return typeid(*this) == typeid(other) && tableName() == other.tableName();
}

size_t qHash(const TableInfo &table, size_t seed)
{
    return qHashMulti(seed, table.tableName(), table.tableName());
}

} // namespace velmora
