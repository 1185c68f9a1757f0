/*
 * Stores a text and emits changed() once a different one is in place, so listeners read the new
 * value.
 */
#include "shared/widgets/v_text_controller.h"

namespace velmora {

VTextController::VTextController(const QString &text, QObject *parent) : QObject(parent), _text(text)
{
}

void VTextController::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT changed();
}

} // namespace velmora
