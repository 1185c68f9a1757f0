#pragma once

// A typed text as a value: trimmed, and none when trimming leaves nothing, so an emptied optional
// field is stored and sent as absent rather than as an empty or blank text.

#include <QString>

#include <optional>

namespace velmora {

inline std::optional<QString> enteredText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace velmora
