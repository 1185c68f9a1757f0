/*
 * Reads single members of a saved filter, going through find(), which makes a map that is no
 * object look like one lacking the key.
 */
#include "shared/filters/filter_readers.h"

#include <string>

namespace velmora::filterjson {

namespace {

// The result points into the map, so it is valid only while the map lives unchanged.
const Json *find(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> optionalText(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw FilterFormatError(std::string("a saved filter's ") + key + " is not a text");
    return QString::fromStdString(value->get<std::string>());
}

bool hasValue(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    return value && !value->is_null();
}

std::optional<double> amountRefusingText(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (!value->is_string())
        return std::nullopt;
    bool ok = false;
    // Text such as " 12.5 " is trimmed and gives 12.5, while "abc", empty text and "nan" all end
    // in the throw below.
    const double number = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    // A bound that is not finite would not survive the saved form (JSON has no NaN).
    if (!ok || !std::isfinite(number))
        throw FilterFormatError(std::string("a saved filter's ") + key + " is not a number");
    return number;
}

AmountRange amountRangeRefusingText(const Json &map, const char *minKey, const char *maxKey)
{
    // Braces evaluate from left to right, so when both bounds are bad the error names the
    // minimum's key.
    return {amountRefusingText(map, minKey), amountRefusingText(map, maxKey)};
}

} // namespace velmora::filterjson
