#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace velmora {

// An enum's values beside the names they are stored or sent under, in one table read both ways,
// so that the name written and the value read back from it cannot drift apart.
//
//     constexpr NamedValue<ThemeMode> kThemeModes[] = {{ThemeMode::system, QLatin1String("system")}, ...};
//     nameOf(kThemeModes, ThemeMode::dark);     // "dark"
//     valueNamed(kThemeModes, u"light");        // ThemeMode::light
template <typename E> struct NamedValue {
    E value;
    QLatin1String name;
};

// The value's name; a value outside the table reads as the first row's.
template <typename E, std::size_t N> QString nameOf(const NamedValue<E> (&table)[N], E value)
{
    for (const NamedValue<E> &row : table)
        if (row.value == value)
            return row.name;
    return table[0].name;
}

// The value named exactly `name`; none when no row is.
template <typename E, std::size_t N> std::optional<E> valueNamed(const NamedValue<E> (&table)[N], QStringView name)
{
    for (const NamedValue<E> &row : table)
        if (name == row.name)
            return row.value;
    return std::nullopt;
}

} // namespace velmora
