/*
 * Turns filter criteria into the forms the lists need: JSON for saved presets, SQL conditions for
 * queries and in-memory tests for pick lists. Name arrays indexed by enum value serve both the
 * writing and the reading of names, so each array follows its enum's declaration order. Absent or
 * unknown values read back as a default or an open end, while a text query of the wrong type
 * throws. A text filter's query is normalised when it is used, not when it is stored.
 */
#include "shared/filters/filter_vocabulary.h"

#include "core/utils/take_given.h"
#include "shared/filters/filter_readers.h"

#include <array>
#include <cstddef>

namespace velmora {

namespace {

using filterjson::valueAtName;

// Indexed by the numeric value of TextMatchMode, so moving an entry here without the same change
// in the enum would swap the meaning of saved modes.
constexpr std::array<const char *, 5> kMatchModes{"contains", "startsWith", "endsWith", "equals", "notContains"};
constexpr std::array<const char *, 3> kTernary{"any", "yes", "no"};
constexpr std::array<const char *, 3> kStock{"any", "low", "high"};
constexpr std::array<const char *, 3> kSort{"none", "desc", "asc"};

template <std::size_t N> QString nameIn(const std::array<const char *, N> &names, int value)
{
    // A value outside the array gives an empty string instead of reading past its end: with three
    // names, -1 and 3 are both refused.
    if (value < 0 || value >= int(N))
        return {};
    return QString::fromUtf8(names[std::size_t(value)]);
}

// The value under `key` when the map holds one of the kind `holds` accepts.
template <typename T> std::optional<T> valueAt(const Json &map, const char *key, bool (Json::*holds)() const noexcept)
{
    if (!map.is_object())
        return std::nullopt;
    auto it = map.find(key);
    if (it == map.end() || !((*it).*holds)())
        return std::nullopt;
    return it->get<T>();
}

std::optional<QDateTime> dateAt(const Json &map, const char *key)
{
    // Only a JSON integer counts: 1500 becomes 1.5 seconds after the epoch, but 1500.0 or "1500"
    // leaves the end open.
    const auto ms = valueAt<qint64>(map, key, &Json::is_number_integer);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

std::optional<double> numberAt(const Json &map, const char *key)
{
    // Accepts integers as well as fractions, so a stored 5 reads back as 5.0.
    return valueAt<double>(map, key, &Json::is_number);
}

} // namespace

// A vocabulary's saved name of a value and its text form ("Type.name")...
#define VELMORA_VALUE_NAMES(Type, words, list)                                                     \
    QString words##Name(Type value) { return nameIn(list, static_cast<int>(value)); }              \
    QString words##Text(Type value) { return QStringLiteral(#Type ".") + words##Name(value); }
// ... and, for a criterion of the presets, its reading back, where an unknown or absent name gives
// the criterion's `fallback`.
#define VELMORA_CRITERION_NAMES(Type, words, list, fallback)                                       \
    VELMORA_VALUE_NAMES(Type, words, list)                                                         \
    Type words##FromName(const Json &value) { return valueAtName<Type>(list, value).value_or(fallback); }

// TextMatchMode gets no reader from the macros, because its reader reports an unknown name as
// nothing rather than settling on a fallback.
VELMORA_VALUE_NAMES(TextMatchMode, textMatchMode, kMatchModes)
VELMORA_CRITERION_NAMES(TernaryFlag, ternaryFlag, kTernary, TernaryFlag::any)
VELMORA_CRITERION_NAMES(StockFlag, stockFlag, kStock, StockFlag::any)
VELMORA_CRITERION_NAMES(AmountSort, amountSort, kSort, AmountSort::none)

#undef VELMORA_CRITERION_NAMES
#undef VELMORA_VALUE_NAMES

std::optional<TextMatchMode> textMatchModeFromName(const QString &name)
{
    // Wrapped as JSON so that the same lookup serves this function and fromMap().
    return valueAtName<TextMatchMode>(kMatchModes, toJson(name));
}

std::optional<QString> TextFilter::likePattern() const
{
    // For "  Abc " the text is "abc", which gives "%abc%" for contains, "abc%" for startsWith,
    // "%abc" for endsWith and "abc" for equals.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return std::nullopt;
    // Not escaped: a "%" or "_" the user types is a wildcard, as it is in every list's filter. The
    // pattern is always bound, never written into the statement.
    const QString &e = q;
    switch (mode) {
    // Both modes share one pattern; condition() adds the negation, so a caller that uses the
    // pattern directly must negate it for notContains.
    case TextMatchMode::contains:
    case TextMatchMode::notContains:
        return QString(QLatin1Char('%') + e + QLatin1Char('%'));
    case TextMatchMode::startsWith:
        return QString(e + QLatin1Char('%'));
    case TextMatchMode::endsWith:
        return QString(QLatin1Char('%') + e);
    case TextMatchMode::equals:
        return e;
    }
    return std::nullopt;
}

SqlExpression TextFilter::condition(const QString &columnSql) const
{
    const auto pattern = likePattern();
    if (!pattern)
        return {};
    const QString sql = QStringLiteral("lower(") + columnSql + QStringLiteral(") LIKE ?");
    SqlExpression like(sql, {*pattern});
    return mode == TextMatchMode::notContains ? !like : like;
}

bool TextFilter::matches(const QString &label) const
{
    if (!isActive())
        return true;
    // Same trimming and lower-casing as likePattern(), but compared literally: with contains, the
    // query "5%" does not match the label "50" here, whereas the LIKE pattern does.
    const QString q = query.trimmed().toLower();
    const QString l = label.toLower();
    switch (mode) {
    case TextMatchMode::contains:
        return l.contains(q);
    case TextMatchMode::startsWith:
        return l.startsWith(q);
    case TextMatchMode::endsWith:
        return l.endsWith(q);
    case TextMatchMode::equals:
        return l == q;
    case TextMatchMode::notContains:
        return !l.contains(q);
    }
    return true;
}

Json TextFilter::toMap() const
{
    Json map = Json::object();
    map["mode"] = textMatchModeName(mode).toStdString();
    // Written as typed, so "abc" and "abc " give different preset text although they filter alike.
    map["query"] = query.toStdString();
    return map;
}

TextFilter TextFilter::fromMap(const Json &value)
{
    if (!value.is_object())
        return empty();
    TextFilter f;
    if (auto m = value.find("mode"); m != value.end()) {
        // An unrecognised name leaves the mode at its default, contains, instead of rejecting the
        // preset.
        if (auto mode = valueAtName<TextMatchMode>(kMatchModes, *m))
            f.mode = *mode;
    }
    if (auto q = value.find("query"); q != value.end() && !q->is_null()) {
        // Unlike a bad mode, a number or a list here stops the reading, and the message carries
        // the offending value.
        if (!q->is_string())
            throw FilterFormatError("The text condition's query is not a text: " + q->dump());
        f.query = QString::fromStdString(q->get<std::string>());
    }
    return f;
}

TextFilter TextFilter::copyWith(std::optional<TextMatchMode> newMode, std::optional<QString> newQuery) const
{
    TextFilter f = *this;
    takeGiven(f.mode, newMode);
    takeGiven(f.query, newQuery);
    return f;
}


// The columns are named without a table, so the surrounding query must make both unambiguous. With
// a reorder level of 10, a quantity of 10 is low and 11 is high.
QString stockFlagSql(StockFlag flag)
{
    switch (flag) {
    case StockFlag::any:
        return {};
    case StockFlag::low:
        return QStringLiteral("quantity <= reorder_level");
    case StockFlag::high:
        return QStringLiteral("quantity > reorder_level");
    }
    return {};
}


void DateRange::writeTo(Json &map, const char *fromKey, const char *toKey) const
{
    // An open end is written as null rather than left out, so both keys are always written and
    // equal ranges give equal text.
    map[fromKey] = from ? Json(from->toMSecsSinceEpoch()) : Json(nullptr);
    map[toKey] = to ? Json(to->toMSecsSinceEpoch()) : Json(nullptr);
}

DateRange DateRange::readFrom(const Json &map, const char *fromKey, const char *toKey)
{
    // The ends are read independently: an unusable value opens only its own end.
    return {dateAt(map, fromKey), dateAt(map, toKey)};
}

void AmountRange::writeTo(Json &map, const char *minKey, const char *maxKey) const
{
    // A whole amount is still stored as a floating-point number, since the ends are doubles;
    // another number type here would change the stored text.
    map[minKey] = min ? Json(*min) : Json(nullptr);
    map[maxKey] = max ? Json(*max) : Json(nullptr);
}

AmountRange AmountRange::readFrom(const Json &map, const char *minKey, const char *maxKey)
{
    return {numberAt(map, minKey), numberAt(map, maxKey)};
}

} // namespace velmora
