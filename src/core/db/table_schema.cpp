#include "core/db/table_schema.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace velmora {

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

QString ColumnSchema::declaration() const
{
    QString out = quoteIdentifier(name()) + QLatin1Char(' ') + sqlType();
    out += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (hasDefault()) {
        const QString value = QString::fromUtf8(defaultSql);
        out += QStringLiteral(" DEFAULT ");
        out += defaultIsExpression ? QLatin1Char('(') + value + QLatin1Char(')') : value;
    }
    const QString check = checkConstraint();
    if (!check.isEmpty())
        out += QLatin1Char(' ') + check;
    if (autoIncrement)
        out += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    return out;
}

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
    if (!hasAutoIncrement())
        out += QStringLiteral(", PRIMARY KEY (") + quoteIdentifier(u"id") + QLatin1Char(')');
    out += QStringLiteral(");");
    return out;
}

VerificationResult TableSchema::validateIntegrity(const ColumnMap &map, bool isInserting) const
{
    std::vector<IntegrityFailure> failures;
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto &c = columns[i];
        const auto &entries = map.entries();
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [i](const BoundColumn &b) { return b.index == int(i); });
        if (it != entries.end()) {
            if (it->value.isNull() && !c.nullable)
                failures.push_back({c.field(), QStringLiteral("NULL is not allowed: the column is NOT NULL")});
        } else if (isInserting && c.required()) {
            failures.push_back({c.field(), QStringLiteral("a value is required but not present")});
        }
    }
    return VerificationResult(std::move(failures));
}

namespace {

struct TextKey {
    const TableSchema *schema;
    quint64 mask;
    QString extra;
    friend bool operator==(const TextKey &, const TextKey &) = default;
    friend size_t qHash(const TextKey &k, size_t seed = 0) { return qHashMulti(seed, k.schema, k.mask, k.extra); }
};

struct StatementCache {
    std::mutex mutex;
    QHash<TextKey, QString> texts;
};

StatementCache &statementCache()
{
    static StatementCache cache;
    return cache;
}

template <typename Build>
QString cachedText(const TableSchema *schema, quint64 key, QStringView extra, Build build)
{
    auto &cache = statementCache();
    const TextKey cacheKey{schema, key, extra.toString()};
    {
        std::lock_guard lock(cache.mutex);
        const auto it = cache.texts.constFind(cacheKey);
        if (it != cache.texts.constEnd())
            return *it;
    }
    QString text = build();
    std::lock_guard lock(cache.mutex);
    cache.texts.insert(cacheKey, text);
    return text;
}

} // namespace

QString TableSchema::selectList(QStringView aliasPrefix) const
{
    // Every column under an explicit alias, so result names never depend on SQLite's naming.
    return cachedText(this, ~quint64(0), aliasPrefix, [&]() -> QString {
        QStringList parts;
        const QString table = quoteIdentifier(name());
        for (const auto &c : columns) {
            const QString alias = aliasPrefix.isEmpty() ? c.name() : aliasPrefix + QLatin1Char('.') + c.name();
            parts << table + QLatin1Char('.') + quoteIdentifier(c.name()) + QStringLiteral(" AS ")
                         + quoteIdentifier(alias);
        }
        return parts.join(QStringLiteral(", "));
    });
}

QString TableSchema::insertStatement(quint64 mask) const
{
    return cachedText(this, mask, u"insert", [&]() -> QString {
        QStringList names;
        QStringList marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (mask & (quint64(1) << i)) {
                names << quoteIdentifier(columns[i].name());
                marks << QStringLiteral("?");
            }
        }
        if (names.isEmpty())
            return QStringLiteral("INSERT INTO ") + quoteIdentifier(name()) + QStringLiteral(" DEFAULT VALUES");
        return QStringLiteral("INSERT INTO ") + quoteIdentifier(name()) + QStringLiteral(" (")
               + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
               + QLatin1Char(')');
    });
}

const SqlValue *ColumnMap::find(QStringView sqlName) const
{
    for (const auto &e : _entries) {
        if (sqlName == QLatin1String(_schema->columns[size_t(e.index)].sqlName))
            return &e.value;
    }
    return nullptr;
}

QStringList ColumnMap::names() const
{
    QStringList out;
    for (const auto &e : _entries)
        out << _schema->columns[size_t(e.index)].name();
    return out;
}

quint64 ColumnMap::presentMask() const
{
    quint64 mask = 0;
    for (const auto &e : _entries)
        mask |= quint64(1) << e.index;
    return mask;
}

size_t ColumnMap::hash(size_t seed) const
{
    size_t h = qHash(QLatin1String(_schema->sqlName), seed);
    for (const auto &e : _entries)
        h = qHashMulti(h, e.index, e.value);
    return h;
}

namespace {
struct Registry {
    std::mutex mutex;
    std::vector<const TableSchema *> tables;
};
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
    std::sort(out.begin(), out.end(), [](const TableSchema *a, const TableSchema *b) {
        if (a->position != b->position)
            return a->position < b->position;
        return qstrcmp(a->sqlName, b->sqlName) < 0;
    });
    return out;
}

} // namespace velmora
