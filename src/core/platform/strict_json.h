#pragma once

// Strict readers for payloads whose shape is known (a live event, a profile answer, a master-data
// row): an absent or null member is none, and a member of another type is a fault of the payload
// rather than something to read around.

#include "core/platform/json.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The member `key`: null when absent or null, and a member that `accepts` refuses is thrown as
// Error("\"key\" is not <kind>").
template <typename Error = std::runtime_error, typename Accepts>
const Json *typedMemberAt(const Json &object, const char *key, Accepts accepts, const char *kind)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!std::invoke(accepts, *it))
        throw Error(std::string("\"") + key + "\" is not " + kind);
    return &*it;
}

template <typename Error = std::runtime_error> std::optional<QString> strictTextAt(const Json &object, const char *key)
{
    const Json *m = typedMemberAt<Error>(object, key, &Json::is_string, "a text");
    return m ? std::optional<QString>(jsonString(*m)) : std::nullopt;
}

template <typename Error = std::runtime_error> std::optional<qint64> strictIntAt(const Json &object, const char *key)
{
    const Json *m = typedMemberAt<Error>(object, key, &Json::is_number_integer, "an integer");
    return m ? std::optional<qint64>(m->get<qint64>()) : std::nullopt;
}

template <typename Error = std::runtime_error> std::optional<double> strictNumberAt(const Json &object, const char *key)
{
    const Json *m = typedMemberAt<Error>(object, key, &Json::is_number, "a number");
    return m ? std::optional<double>(m->get<double>()) : std::nullopt;
}

} // namespace velmora
