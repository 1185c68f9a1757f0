#pragma once

// The criterion values every filterable list builds its filter state from, with the JSON form they
// take inside saved presets. Presets are recognised by comparing their stored JSON text with the
// current filter's, so the key order and number forms written here must not change.

#include "core/db/expression.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace velmora {

// A preset value of the wrong type (a "query" that is neither text nor null). The screen that
// parses a whole preset decides what to do with it.
class FilterFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TextMatchMode { contains, startsWith, endsWith, equals, notContains };

QString textMatchModeName(TextMatchMode mode);
// "TextMatchMode." + name.
QString textMatchModeText(TextMatchMode mode);
// Exact, case-sensitive.
std::optional<TextMatchMode> textMatchModeFromName(const QString &name);

// A text condition as the user typed it (the query is kept untrimmed).
struct TextFilter {
    TextMatchMode mode = TextMatchMode::contains;
    QString query;

    // The value of every text criterion of a cleared filter.
    static TextFilter empty() { return {}; }

    bool isActive() const { return !query.trimmed().isEmpty(); }

    // The LIKE pattern of the trimmed, lower-cased query, or nothing when the query is blank. A "%"
    // or "_" typed by the user stays a wildcard.
    std::optional<QString> likePattern() const;

    // The SQL condition on a text column: "lower(column) LIKE ?" with the pattern bound, wrapped in
    // NOT for notContains; none for a blank query. The column must be a fixed name.
    SqlExpression condition(const QString &columnSql) const;

    // The rule of in-memory pick lists: a blank query matches everything; otherwise the label in
    // lower case is tested against the trimmed lower-case query. "%" and "_" are plain characters.
    bool matches(const QString &label) const;

    // {"mode": name, "query": query}.
    Json toMap() const;
    // Not a map gives the empty filter; an unknown or missing mode gives contains; a missing or
    // null query gives the empty text. Throws FilterFormatError for a query of another type.
    static TextFilter fromMap(const Json &value);

    TextFilter copyWith(std::optional<TextMatchMode> newMode = std::nullopt,
                        std::optional<QString> newQuery = std::nullopt) const;

    bool operator==(const TextFilter &) const = default;
};

// No constraint, the condition must hold, the condition must not hold.
enum class TernaryFlag { any, yes, no };
QString ternaryFlagName(TernaryFlag flag);
QString ternaryFlagText(TernaryFlag flag);
// Unknown or absent: any.
TernaryFlag ternaryFlagFromName(const Json &value);

// For products: low is a quantity at or below the reorder level, high above it.
enum class StockFlag { any, low, high };
QString stockFlagName(StockFlag flag);
QString stockFlagText(StockFlag flag);
// Unknown or absent: any.
StockFlag stockFlagFromName(const Json &value);
// "quantity <= reorder_level", "quantity > reorder_level", or none for any.
QString stockFlagSql(StockFlag flag);

// The list's natural order, highest amount first, lowest amount first.
enum class AmountSort { none, desc, asc };
QString amountSortName(AmountSort sort);
QString amountSortText(AmountSort sort);
// Unknown or absent: none.
AmountSort amountSortFromName(const Json &value);

// Either end may be open. How the ends apply is the query's business.
struct DateRange {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool isActive() const { return from.has_value() || to.has_value(); }

    // Writes each end as whole milliseconds since the epoch, or null for an open end.
    void writeTo(Json &map, const char *fromKey, const char *toKey) const;
    // A key that does not hold an integer gives an open end; the milliseconds become local time.
    static DateRange readFrom(const Json &map, const char *fromKey, const char *toKey);

    bool operator==(const DateRange &) const = default;
};

struct AmountRange {
    std::optional<double> min;
    std::optional<double> max;

    bool isActive() const { return min.has_value() || max.has_value(); }

    // Each end as a number, or null.
    void writeTo(Json &map, const char *minKey, const char *maxKey) const;
    // A key that does not hold a number gives an open end.
    static AmountRange readFrom(const Json &map, const char *minKey, const char *maxKey);

    bool operator==(const AmountRange &) const = default;
};

} // namespace velmora
