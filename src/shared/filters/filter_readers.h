#pragma once

// How the list filters read and write the members of their saved form. A preset is text the
// user's earlier runs (or another build) wrote, so each reader tolerates the wrong type where a
// criterion can fall back on its own, and throws FilterFormatError where the whole preset must.

#include "core/platform/json.h"
#include "shared/filters/filter_vocabulary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>

namespace velmora::filterjson {

// The member, or null when the map lacks it.
inline Json member(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

// Whole milliseconds since the epoch as a local date-time; anything but an integer gives no bound.
// An integer no date-time can hold throws.
inline std::optional<QDateTime> dateAt(const Json &value)
{
    // 100,000,000 days either side of the epoch: the instants a date-time can hold.
    constexpr qint64 kMaxMs = 8'640'000'000'000'000;
    if (!value.is_number_integer())
        return std::nullopt;
    const bool inRange = value.is_number_unsigned() ? value.get<quint64>() <= quint64(kMaxMs)
                                                    : value.get<qint64>() >= -kMaxMs && value.get<qint64>() <= kMaxMs;
    if (!inRange)
        throw FilterFormatError("a saved filter's date is out of range");
    return QDateTime::fromMSecsSinceEpoch(value.get<qint64>(), Qt::LocalTime);
}

// A number as it is; anything else read as text ("15" is 15.0). Text that is no finite number
// gives no bound.
inline std::optional<double> amountAt(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        const QString text = value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
        bool ok = false;
        number = text.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// Null or absent gives an empty list, a list its elements as text; anything else throws.
inline QStringList textListAt(const Json &value)
{
    QStringList out;
    if (value.is_null())
        return out;
    if (!value.is_array())
        throw FilterFormatError("a saved filter's list is not a list: " + value.dump());
    for (const Json &element : value)
        out << (element.is_string() ? jsonString(element) : QString::fromStdString(element.dump()));
    return out;
}

inline Json textList(const QStringList &values)
{
    Json list = Json::array();
    for (const QString &v : values)
        list.push_back(v.toStdString());
    return list;
}

// An enumeration's value saved by its name, where `names` lists the names in the enumeration's
// order; none for anything but exactly one of those names, so the criterion falls back on its own.
template <typename E, std::size_t N> std::optional<E> valueAtName(const std::array<const char *, N> &names, const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string name = value.get<std::string>();
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i])
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// ---- readers that refuse the whole preset ----
// Each takes a JSON object and a key (a map that is no object holds nothing); a value of the wrong
// type throws FilterFormatError.

// Text or null; a missing key is none.
std::optional<QString> optionalText(const Json &map, const char *key);
// Whether the key is present and not null.
bool hasValue(const Json &map, const char *key);
// A number, or text holding a decimal number; other types give no bound, text that is not a
// finite number throws (where amountAt drops that bound alone).
std::optional<double> amountRefusingText(const Json &map, const char *key);
AmountRange amountRangeRefusingText(const Json &map, const char *minKey, const char *maxKey);

// The filter a preset's text holds, or the empty filter for empty text, text that is not a JSON
// object, or an object fromMap refuses.
template <typename State> State readOrEmpty(const QString &text)
{
    if (text.isEmpty())
        return State{};
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return State{};
    try {
        return State::fromMap(*parsed);
    } catch (const std::exception &) {
        return State{};
    }
}

} // namespace velmora::filterjson
