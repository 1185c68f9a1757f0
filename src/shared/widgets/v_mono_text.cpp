#include "shared/widgets/v_mono_text.h"

#include "shared/widgets/v_kit_support.h"

namespace velmora {

TextStyle VMonoText::sizeStyle(VMonoSize size)
{
    switch (size) {
    case VMonoSize::sm:
        return kit::textStyle(11, 500, 1.4, QColor(), 0, true);
    case VMonoSize::md:
        return kit::textStyle(13, 500, 1.4, QColor(), 0, true);
    case VMonoSize::lg:
        return kit::textStyle(18, 600, 1.2, QColor(), 0, true);
    case VMonoSize::stat:
        return kit::textStyle(28, 700, 1.1, QColor(), -0.56, true);
    case VMonoSize::hero:
        return kit::textStyle(34, 700, 1.1, QColor(), -0.68, true);
    }
    return {};
}

VMonoText::VMonoText(const QString &text, const VMonoTextOptions &options, QWidget *parent)
    : VText(text, sizeStyle(options.size), parent), _options(options)
{
    setLayoutDirection(Qt::LeftToRight);
    kit::followTheme(this, [this] { _restyle(); });
    _restyle();
}

void VMonoText::setOptions(const VMonoTextOptions &options)
{
    _options = options;
    _restyle();
}

void VMonoText::_restyle()
{
    TextStyle s = sizeStyle(_options.size);
    s.color = _options.color.value_or(kit::colors(this).text);
    if (_options.fontWeight)
        s.fontWeight = *_options.fontWeight;
    if (_options.style)
        s = _options.style->applyTo(s);
    setTextStyle(s);
    setMaxLines(_options.maxLines.value_or(0));
    setElide(_options.overflow == VTextOverflow::ellipsis);
}

} // namespace velmora
