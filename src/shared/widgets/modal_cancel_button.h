#pragma once

// The ghost "Cancel" of a dialog shown in a modal layer: it closes the layer without a result.
//
//     buttons->addWidget(modalCancelButton(this, ctx));

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"

namespace velmora {

// `ctx` gives the language: a dialog built before it is placed under the screen cannot find it
// itself.
inline VButton *modalCancelButton(QWidget *dialog, const ResponsiveContext &ctx)
{
    return new VButton(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), whileAlive(dialog, [dialog] {
        if (auto *layer = VModalLayer::of(dialog))
            layer->dismiss();
    }), {.variant = VButtonVariant::ghost}, dialog);
}

} // namespace velmora
