#pragma once

// Validators for the kit's text fields that many forms share.

#include "shared/widgets/v_text_field.h"

namespace velmora::VValidators {

// Fails with `message` when the text is empty or only blanks.
inline VValidator required(QString message)
{
    return [message = std::move(message)](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return message;
        return std::nullopt;
    };
}

} // namespace velmora::VValidators
