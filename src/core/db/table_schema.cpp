/*
 * Builds SQL text from table descriptions and checks and reads the column values of a write. A
 * ColumnMap marks its present columns in two bit masks, one for typed columns and one for SQL-only
 * columns, and stores just their values, packed in that order. The insert and update texts list
 * their columns in the same order, so the packed values bind to the marks as they stand. Select,
 * insert and update texts are cached by schema address, so a schema must keep its address and
 * contents once used. The registry gathers the schemas under a mutex.
 */
#include "core/db/table_schema.h"

#include <QHash>
#include <QtAlgorithms>

#include <algorithm>
#include <mutex>

namespace velmora {

// A quote inside the name is doubled, so a"b becomes "a""b" and can't end the identifier early.
QString quoteIdentifier(QStringView name)
{
    QString quoted = name.toString();
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ColumnSchema::sqlType() const
{
    switch (type) {
    case StorageType::Text:
        return QStringLiteral("TEXT");
    case StorageType::Real:
        return QStringLiteral("REAL");
    case StorageType::Integer:
    case StorageType::Boolean:
    case StorageType::DateTime:
        // Booleans and date-times share INTEGER storage.
        break;
    }
    return QStringLiteral("INTEGER");
}

QString ColumnSchema::checkConstraint() const
{
    if (type != StorageType::Boolean)
        return {};
    return QStringLiteral("CHECK (") + quoteIdentifier(name()) + QStringLiteral(" IN (0, 1))");
}

// A required boolean named active with the default 1 gives "active" INTEGER NOT NULL DEFAULT 1
// CHECK ("active" IN (0, 1)).
QString ColumnSchema::declaration() const
{
    QString out = quoteIdentifier(name()) + QLatin1Char(' ') + sqlType();
    out += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (hasDefault()) {
        const QString value = QString::fromUtf8(defaultSql);
        out += QStringLiteral(" DEFAULT ");
        // SQLite takes a general expression as a default only inside brackets; a plain literal
        // needs none.
        out += defaultIsExpression ? QLatin1Char('(') + value + QLatin1Char(')') : value;
    }
    const QString check = checkConstraint();
    if (!check.isEmpty())
        out += QLatin1Char(' ') + check;
    if (autoIncrement)
        out += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    return out;
}

// The match is exact, including case, although SQLite itself ignores case in column names. An
// absent name gives -1.
int TableSchema::columnIndex(QStringView name) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (name == QLatin1String(columns[i].sqlName))
            return int(i);
    }
    return -1;
}

bool TableSchema::hasAutoIncrement() const
{
    return std::any_of(columns.begin(), columns.end(), [](const ColumnSchema &c) { return c.autoIncrement; });
}

QString TableSchema::createTableStatement() const
{
    QStringList parts;
    for (const auto &c : columns)
        parts << c.declaration();
    QString out = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name()) + QStringLiteral(" (")
                  + parts.join(QStringLiteral(", "));
    // An auto-increment column has already declared the primary key in its own declaration, and
    // SQLite rejects a second one.
    if (!hasAutoIncrement())
        out += QStringLiteral(", PRIMARY KEY (") + quoteIdentifier(u"id") + QLatin1Char(')');
    out += QStringLiteral(");");
    return out;
}

// Gathers every failure instead of stopping at the first. A missing required column counts only
// for an insert, since an update may leave columns out.
VerificationResult TableSchema::validateIntegrity(const ColumnMap &map, bool isInserting) const
{
    std::vector<IntegrityFailure> failures;
    const SqlArgs &values = map.values();
    size_t next = 0; // the value of the next present column
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto &c = columns[i];
        if (map.has(int(i))) {
            // The increment stands left of && so that it runs for nullable columns too; skipping
            // one would pair all later columns with the wrong values.
            if (values[next++].isNull() && !c.nullable)
                failures.push_back({c.field(), QStringLiteral("NULL is not allowed: the column is NOT NULL")});
        } else if (isInserting && c.required()) {
            failures.push_back({c.field(), QStringLiteral("a value is required but not present")});
        }
    }
    for (size_t i = 0; i < sqlOnlyColumns.size(); ++i) {
        // Goes on from where the typed columns stopped, as the SQL-only values follow them. The
        // hasSqlOnly test comes first so that an absent column uses up no value.
        if (map.hasSqlOnly(int(i)) && values[next++].isNull() && !sqlOnlyColumns[i].nullable)
            failures.push_back({sqlOnlyColumns[i].field(), QStringLiteral("NULL is not allowed: the column is NOT NULL")});
    }
    return VerificationResult(std::move(failures));
}

namespace {

// Statement texts built from descriptions, kept for the life of the program: a write of the same
// columns always uses the same text, and so the database thread's prepared statement for it.
template <typename Key> class TextCache {
public:
    template <typename Build> QString get(const Key &key, Build build)
    {
        {
            std::lock_guard lock(_mutex);
            const auto it = _texts.constFind(key);
            if (it != _texts.constEnd())
                return *it;
        }
        // Built with the mutex released, so a slow build holds up no other lookup. Two threads may
        // build the same text at once; the later insert then replaces it with an equal one.
        QString text = build();
        std::lock_guard lock(_mutex);
        return *_texts.insert(key, std::move(text));
    }

private:
    std::mutex _mutex;
    QHash<Key, QString> _texts;
};

} // namespace

QString TableSchema::selectList(QStringView aliasPrefix) const
{
    // Every column under an explicit alias, so result names never depend on SQLite's naming.
    static TextCache<QPair<const TableSchema *, QString>> cache;
    return cache.get({this, aliasPrefix.toString()}, [&]() -> QString {
        QStringList parts;
        const QString table = quoteIdentifier(name());
        for (const auto &c : columns) {
            // With the prefix p, column id of table products becomes "products"."id" AS "p.id";
            // the dot is part of the quoted alias.
            const QString alias = aliasPrefix.isEmpty() ? c.name() : aliasPrefix + QLatin1Char('.') + c.name();
            parts << table + QLatin1Char('.') + quoteIdentifier(c.name()) + QStringLiteral(" AS ")
                         + quoteIdentifier(alias);
        }
        return parts.join(QStringLiteral(", "));
    });
}

int TableSchema::sqlOnlyColumnIndex(QStringView name) const
{
    for (size_t i = 0; i < sqlOnlyColumns.size(); ++i) {
        if (name == QLatin1String(sqlOnlyColumns[i].name))
            return int(i);
    }
    return -1;
}

namespace {
// The quoted names of the present columns: the typed ones, then those of the SQL text.
QStringList presentNames(const TableSchema &table, quint64 mask, quint64 sqlOnlyMask)
{
    QStringList names;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        // Bit i stands for column i, so a mask can describe columns 0 to 63. The 1 is widened
        // before the shift because a plain int would not reach the upper bits.
        if (mask & (quint64(1) << i))
            names << quoteIdentifier(table.columns[i].name());
    }
    for (size_t i = 0; i < table.sqlOnlyColumns.size(); ++i) {
        if (sqlOnlyMask & (quint64(1) << i))
            names << quoteIdentifier(QString::fromUtf8(table.sqlOnlyColumns[i].name));
    }
    return names;
}
using StatementKey = QPair<const TableSchema *, QPair<quint64, quint64>>;
} // namespace

// The marks take the typed values, then the SQL-only ones, and the id last. With columns id, name
// and price, a mask of binary 110 sets "name" and "price", so three values are bound. At least one
// bit must be set, as SQL has no empty SET list.
QString TableSchema::updateByIdStatement(quint64 mask, quint64 sqlOnlyMask) const
{
    static TextCache<StatementKey> cache;
    return cache.get({this, {mask, sqlOnlyMask}}, [&]() -> QString {
        QStringList sets;
        for (const QString &name : presentNames(*this, mask, sqlOnlyMask))
            sets << name + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + quoteIdentifier(name()) + QStringLiteral(" SET ")
               + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quoteIdentifier(u"id")
               + QStringLiteral(" = ?");
    });
}

QString TableSchema::insertStatement(quint64 mask, quint64 sqlOnlyMask) const
{
    static TextCache<StatementKey> cache;
    return cache.get({this, {mask, sqlOnlyMask}}, [&]() -> QString {
        const QStringList names = presentNames(*this, mask, sqlOnlyMask);
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        // SQLite accepts no empty column list, so a row made wholly of defaults needs this form.
        if (names.isEmpty())
            return QStringLiteral("INSERT INTO ") + quoteIdentifier(name()) + QStringLiteral(" DEFAULT VALUES");
        return QStringLiteral("INSERT INTO ") + quoteIdentifier(name()) + QStringLiteral(" (")
               + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
               + QLatin1Char(')');
    });
}

std::vector<int> ColumnMap::sqlOnlyIndexes() const
{
    std::vector<int> out;
    for (size_t i = 0; i < _schema->sqlOnlyColumns.size(); ++i) {
        if (hasSqlOnly(int(i)))
            out.push_back(int(i));
    }
    return out;
}

// The indexes ascend, so the n-th one belongs to the n-th stored value.
std::vector<int> ColumnMap::indexes() const
{
    std::vector<int> out;
    out.reserve(_schema->columns.size());
    for (size_t i = 0; i < _schema->columns.size(); ++i) {
        if (has(int(i)))
            out.push_back(int(i));
    }
    return out;
}

// An unknown name becomes -1, which valueOf answers with nullptr, the same as for an absent
// column. A present column holding NULL gives a pointer to a null value instead.
const SqlValue *ColumnMap::find(QStringView sqlName) const
{
    return valueOf(_schema->columnIndex(sqlName));
}

const SqlValue *ColumnMap::valueOf(int index) const
{
    if (index < 0 || !has(index))
        return nullptr;
    // Counts the present columns below this one, which is the value's position. With a mask of
    // binary 10110 and index 4, the lower bits are 00110; two are set, so the value is _values[2].
    const quint64 before = _mask & ((quint64(1) << index) - 1);
    return &_values[size_t(qPopulationCount(before))];
}

QStringList ColumnMap::names() const
{
    QStringList out;
    for (const int i : indexes())
        out << _schema->columns[size_t(i)].name();
    return out;
}

size_t ColumnMap::hash(size_t seed) const
{
    // The masks are hashed as well because the packed values alone don't show which columns they
    // belong to.
    size_t h = qHashMulti(seed, QLatin1String(_schema->sqlName), _mask, _sqlOnlyMask);
    for (const auto &v : _values)
        h = qHashMulti(h, v);
    return h;
}

namespace {
struct Registry {
    std::mutex mutex;
    std::vector<const TableSchema *> tables;
};
// Created at the first call, so schemas can register during static initialisation, whatever order
// the source files are initialised in.
Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

bool SchemaRegistry::add(const TableSchema *schema)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    // Compares addresses, so adding the same schema object again changes nothing.
    if (std::find(r.tables.begin(), r.tables.end(), schema) == r.tables.end())
        r.tables.push_back(schema);
    return true;
}

std::vector<const TableSchema *> SchemaRegistry::tables()
{
    auto &r = registry();
    std::vector<const TableSchema *> out;
    {
        std::lock_guard lock(r.mutex);
        out = r.tables;
    }
    // Sorts the copy after the lock is released. Equal positions fall back to the name, which
    // keeps the result independent of the order of registration.
    std::sort(out.begin(), out.end(), [](const TableSchema *a, const TableSchema *b) {
        if (a->position != b->position)
            return a->position < b->position;
        return qstrcmp(a->sqlName, b->sqlName) < 0;
    });
    return out;
}

} // namespace velmora
