/*
 * Shows a number without decimals or symbol, and builds its style again from the theme at each
 * theme change, the caller's override laid on top.
 */
#include "shared/widgets/v_amount_text.h"

#include "core/utils/formatters.h"
#include "shared/widgets/v_kit_support.h"

namespace velmora {

VAmountText::VAmountText(double amount, std::optional<VTextStyleOverride> style, QWidget *parent)
    : VText(format(amount), TextStyle(), parent), _amount(amount), _override(std::move(style))
{
    setLayoutDirection(Qt::LeftToRight);
    setMaxLines(1);
    kit::followTheme(this, [this] { _restyle(); });
    _restyle();
}

QString VAmountText::format(double amount)
{
    return Formatters::amount(amount, {.decimals = 0, .symbol = QString()});
}

void VAmountText::setAmount(double amount)
{
    _amount = amount;
    // Only the text is rounded: amount() still returns 1234.56 while 1,235 is shown.
    setText(format(amount));
}

void VAmountText::_restyle()
{
    TextStyle s = kit::textStyle(13, 600, 1.4, kit::colors(this).text, 0, true);
    if (_override)
        s = _override->applyTo(s);
    setTextStyle(s);
}

} // namespace velmora
