#pragma once

// A list filter described once, as its fields: each field knows the state's member, the member of
// the changes that replaces it, its keys in the saved form and how it is written and read there.
// The state's copyWith, toMap and fromMap are one walk over that description, so a field is copied,
// saved and read back alike, and the saved form keeps the order of the description (presets are
// recognised by their text, so that order must not change).
//
//     const FilterFields<State, Changes> &fields()
//     {
//         static const FilterFields<State, Changes> f{
//             filterfields::text(&State::number, &Changes::number, "number"),
//             filterfields::dates(&State::dateRange, &Changes::dateRange, "date_from", "date_to"),
//         };
//         return f;
//     }

#include "core/platform/json.h"
#include "core/utils/take_given.h"
#include "shared/filters/filter_readers.h"
#include "shared/filters/filter_vocabulary.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace velmora {

template <typename State, typename Changes> struct FilterField {
    std::function<void(State &, const Changes &)> apply;
    std::function<void(const State &, Json &)> write;
    // Empty for a field no saved form holds.
    std::function<void(const Json &, State &)> read;
};

template <typename State, typename Changes> class FilterFields {
public:
    FilterFields(std::initializer_list<FilterField<State, Changes>> fields) : _fields(fields) {}

    State copyWith(State state, const Changes &changes) const
    {
        for (const auto &f : _fields)
            f.apply(state, changes);
        return state;
    }
    // Every key, always, in the description's order.
    Json toMap(const State &state) const
    {
        Json map = Json::object();
        for (const auto &f : _fields)
            f.write(state, map);
        return map;
    }
    // Each field read by itself from the default state; a reader that refuses its value throws
    // FilterFormatError, so that the whole preset falls back rather than half of it.
    State fromMap(const Json &map) const
    {
        State state;
        for (const auto &f : _fields) {
            if (f.read)
                f.read(map, state);
        }
        return state;
    }

private:
    std::vector<FilterField<State, Changes>> _fields;
};

namespace filterfields {

// Where the lists differ on a bound saved as text that is not a number: the purchase document
// filters refuse the whole preset, the supplier lists and the order list drop that bound alone.
enum class Amounts { refuseText, dropText };

template <typename State, typename Changes, typename T>
std::function<void(State &, const Changes &)> replaced(T State::*member, std::optional<T> Changes::*change)
{
    return [member, change](State &s, const Changes &c) { takeGiven(s.*member, c.*change); };
}

template <typename State, typename Changes>
FilterField<State, Changes> text(TextFilter State::*member, std::optional<TextFilter> Changes::*change, const char *key)
{
    return {replaced(member, change), [member, key](const State &s, Json &map) { map[key] = (s.*member).toMap(); },
            [member, key](const Json &map, State &s) { s.*member = TextFilter::fromMap(filterjson::member(map, key)); }};
}

// Ids or names in the order they were picked.
template <typename State, typename Changes>
FilterField<State, Changes> list(QStringList State::*member, std::optional<QStringList> Changes::*change, const char *key)
{
    return {replaced(member, change),
            [member, key](const State &s, Json &map) { map[key] = filterjson::textList(s.*member); },
            [member, key](const Json &map, State &s) { s.*member = filterjson::textListAt(filterjson::member(map, key)); }};
}

template <typename State, typename Changes>
FilterField<State, Changes> dates(DateRange State::*member, std::optional<DateRange> Changes::*change, const char *fromKey,
                                  const char *toKey)
{
    return {replaced(member, change),
            [member, fromKey, toKey](const State &s, Json &map) { (s.*member).writeTo(map, fromKey, toKey); },
            [member, fromKey, toKey](const Json &map, State &s) {
                s.*member = DateRange{filterjson::dateAt(filterjson::member(map, fromKey)),
                                      filterjson::dateAt(filterjson::member(map, toKey))};
            }};
}

template <typename State, typename Changes>
FilterField<State, Changes> amounts(AmountRange State::*member, std::optional<AmountRange> Changes::*change,
                                    const char *minKey, const char *maxKey, Amounts text)
{
    return {replaced(member, change),
            [member, minKey, maxKey](const State &s, Json &map) { (s.*member).writeTo(map, minKey, maxKey); },
            [member, minKey, maxKey, text](const Json &map, State &s) {
                if (text == Amounts::refuseText)
                    s.*member = filterjson::amountRangeRefusingText(map, minKey, maxKey);
                else
                    s.*member = AmountRange{filterjson::amountAt(filterjson::member(map, minKey)),
                                            filterjson::amountAt(filterjson::member(map, maxKey))};
            }};
}

// One value of an enumeration saved by its name; `fromName` may be null for a filter nothing reads
// back.
template <typename State, typename Changes, typename E>
FilterField<State, Changes> named(E State::*member, std::optional<E> Changes::*change, const char *key,
                                  QString (*name)(E), E (*fromName)(const Json &) = nullptr)
{
    FilterField<State, Changes> f{replaced(member, change),
                                  [member, key, name](const State &s, Json &map) { map[key] = name(s.*member).toStdString(); },
                                  {}};
    if (fromName)
        f.read = [member, key, fromName](const Json &map, State &s) { s.*member = fromName(filterjson::member(map, key)); };
    return f;
}

// One value or none, saved as text or null; `clear` in the changes makes it none whatever value is
// given. Anything but text or null throws.
template <typename State, typename Changes>
FilterField<State, Changes> choice(std::optional<QString> State::*member, std::optional<QString> Changes::*change,
                                   bool Changes::*clear, const char *key)
{
    return {[member, change, clear](State &s, const Changes &c) {
                if (c.*clear)
                    (s.*member).reset();
                else if (c.*change)
                    s.*member = c.*change;
            },
            [member, key](const State &s, Json &map) { map[key] = s.*member ? velmora::toJson(*(s.*member)) : Json(nullptr); },
            [member, key](const Json &map, State &s) { s.*member = filterjson::optionalText(map, key); }};
}

} // namespace filterfields

} // namespace velmora
