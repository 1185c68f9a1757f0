#pragma once

// A name or a figure that must stay on one line: a long one is cut with an ellipsis rather than
// wrapped or clipped.
//
//     row->addWidget(elidedLine(new VText(customer.name, style, this)));

#include "shared/widgets/v_text.h"

namespace velmora {

// Yields the text, kept to one line.
inline VText *elidedLine(VText *text)
{
    text->setMaxLines(1);
    text->setElide(true);
    return text;
}

} // namespace velmora
