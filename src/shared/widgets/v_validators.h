#pragma once

// Validators for the kit's text fields that many forms share.

#include "core/utils/number_text.h"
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

// A number field read as NumberText reads typed numbers: fails when the text does not read as a
// number the kind takes, with NumberText's message; an empty text passes when `optional` (the form
// then saves its default), else fails as required.
inline VValidator number(NumberText::Kind kind, bool english, bool optional = true)
{
    return [kind, english, optional](const QString &text) -> std::optional<QString> {
        const NumberText::Reading r = NumberText::read(text, kind);
        if (r.ok() || (optional && r.isEmpty()))
            return std::nullopt;
        return NumberText::faultMessage(r.fault, kind, english);
    };
}

} // namespace velmora::VValidators
