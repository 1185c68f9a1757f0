#pragma once

#include <QString>

namespace velmora::kit {

// "Type.value" for the value at `index` of a comma-separated list of names.
QString enumText(const char *type, const char *names, int index);

} // namespace velmora::kit

// Declares an enumeration of the kit together with its text form, toText(value): "Type.value"
// (VButtonSize.md). Not named toString, so that QTest still prints the values itself.
#define VELMORA_KIT_ENUM(Type, ...)                                                                    \
    enum class Type { __VA_ARGS__ };                                                                   \
    inline QString toText(Type value)                                                                  \
    {                                                                                                  \
        return ::velmora::kit::enumText(#Type, #__VA_ARGS__, static_cast<int>(value));                 \
    }
