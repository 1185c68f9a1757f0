#pragma once

// The buttons that close a dialog shown in a modal layer without a result: the ghost "Cancel" of
// its button row, and the close icon of its header.
//
//     buttons->addWidget(modalCancelButton(this, ctx));
//     header->addWidget(modalCloseButton(this));

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_modal.h"

namespace velmora {

// What such a button does: dismisses the layer `dialog` stands in, if it still stands in one.
inline auto dismissModalOf(QWidget *dialog)
{
    return whileAlive(dialog, [dialog] {
        if (auto *layer = VModalLayer::of(dialog))
            layer->dismiss();
    });
}

// `ctx` gives the language: a dialog built before it is placed under the screen cannot find it
// itself.
inline VButton *modalCancelButton(QWidget *dialog, const ResponsiveContext &ctx)
{
    return new VButton(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), dismissModalOf(dialog),
                       {.variant = VButtonVariant::ghost}, dialog);
}

inline VIconButton *modalCloseButton(QWidget *dialog)
{
    return new VIconButton(VIconData::close, dismissModalOf(dialog), {}, dialog);
}

} // namespace velmora
