/*
 * Maps a variance to a tone and a tone to the theme's colours, draws both as a pill, and supplies
 * the stepper button and the count field's settings. The pill stores just its number and size;
 * text, tone and colours are worked out from these on demand, so a new number or theme needs no
 * more than a restyle. The button stores its action, and whether there is one decides its enabled
 * state and its icon colour.
 */
#include "features/stock_take/ui/widgets/stock_take_widgets.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_number_filter.h"

#include <QLineEdit>
#include <QPainter>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

struct PillMetrics {
    qreal padH;
    qreal padV;
    VMonoSize size;
};

PillMetrics metricsOf(VariancePillSize size)
{
    return size == VariancePillSize::large ? PillMetrics{12, 5, VMonoSize::md} : PillMetrics{10, 3, VMonoSize::sm};
}

const KitColors &kitOf(const QWidget *context)
{
    return ResponsiveContext(context).theme()->kit;
}

} // namespace

VarianceTone varianceToneOf(double variance)
{
    // The comparison is exact, so 0.001 is already a surplus, while -0.0 equals 0 and matches. NaN
    // fails both tests and falls through to shortage.
    if (variance == 0.0)
        return VarianceTone::match;
    if (variance > 0.0)
        return VarianceTone::surplus;
    return VarianceTone::shortage;
}

ToneColors varianceColors(VarianceTone tone, const QWidget *context)
{
    // The badges' soft tones are the variance tones: teal, blue and terracotta on a tint.
    const KitColors &kit = kitOf(context);
    switch (tone) {
    case VarianceTone::match:
        return kit.badgeOk;
    case VarianceTone::surplus:
        return kit.badgeInfo;
    case VarianceTone::shortage:
        return kit.badgeDanger;
    }
    // Reached only by a value that is none of the enumerators, since the switch returns for each
    // of them.
    return kit.badgeDanger;
}

QString varianceText(double variance)
{
    // fmtQty writes the minus of a negative number itself, so only the plus has to be added.
    return variance > 0.0 ? QString(QLatin1Char('+') + fmtQty(variance)) : fmtQty(variance);
}

// ---- VariancePill ----

VariancePill::VariancePill(double variance, VariancePillSize size, QWidget *parent)
    : LabelPill(varianceText(variance), {}, parent), _variance(variance), _size(size)
{
    setObjectName(QStringLiteral("variancePill"));
    // Signs and digits keep their order in a right-to-left row.
    setLayoutDirection(Qt::LeftToRight);
    _restyle();
    // The label is given finished colours, not the theme, so a theme change must run the restyle
    // again.
    kit::followTheme(this, [this] { _restyle(); });
}

void VariancePill::setVariance(double variance)
{
    // NaN never equals itself, so without the second test setting NaN on a pill that already shows
    // it would restyle for nothing.
    if (variance == _variance || (std::isnan(variance) && std::isnan(_variance)))
        return;
    _variance = variance;
    _restyle();
}

void VariancePill::_restyle()
{
    const PillMetrics m = metricsOf(_size);
    // The radius exceeds any possible pill height, which asks for round ends without knowing the
    // size.
    setLabel(text(), {.fill = fillColor(),
                      .text = textStyle(),
                      .radius = std::numeric_limits<qreal>::max(),
                      .paddingH = m.padH,
                      .paddingV = m.padV,
                      .textOverPadding = true});
}

QColor VariancePill::fillColor() const
{
    return varianceColors(tone(), this).fill;
}

QColor VariancePill::textColor() const
{
    return varianceColors(tone(), this).foreground;
}

TextStyle VariancePill::textStyle() const
{
    return VMonoText::sizeStyle(metricsOf(_size).size).withWeight(700).withColor(textColor());
}

// ---- StepperButton ----

StepperButton::StepperButton(MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
    : VButtonBody(parent), _icon(icon)
{
    setObjectName(QStringLiteral("stepperButton"));
    setFixedSize(side, side);
    // The handler looks at _onTap when the click comes, so setOnTap can swap the action without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap)
            _onTap();
    });
    // Going through the setter makes a button built without an action start out disabled.
    setOnTap(std::move(onTap));
}

void StepperButton::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    setEnabled(static_cast<bool>(_onTap));
    update();
}

QColor StepperButton::iconColor() const
{
    const KitColors &kit = kitOf(this);
    return isEnabled() ? kit.text : kit.hint;
}

VButtonSpec StepperButton::spec() const
{
    const KitColors &kit = kitOf(this);
    return VButtonSpec{kit.paper, kit.hover, iconColor(), kit.border};
}

VButtonDims StepperButton::dims() const
{
    VButtonDims d = VButtonDims::iconButton();
    d.iconSize = iconSize;
    d.minHeight = side;
    return d;
}

void StepperButton::paintContent(QPainter &painter, const QRectF &contentBox, const VButtonSpec &spec)
{
    // Centres the icon in the content box: around a centre at x = 22 the 20 wide icon runs from 12
    // to 32.
    const QRectF box(contentBox.center().x() - iconSize / 2.0, contentBox.center().y() - iconSize / 2.0, iconSize, iconSize);
    MaterialIcon::paint(painter, box, _icon, spec.foreground);
}

// ---- the count field ----

void qtyInputFormatters(QLineEdit *editor)
{
    if (editor)
        VNumberFilter::apply(editor, VNumberShape::decimal);
}

VTextFieldOptions qtyFieldDecoration()
{
    return VTextFieldOptions{.keyboardType = VKeyboardType::decimal};
}

TextStyle qtyFieldTextStyle()
{
    return VMonoText::sizeStyle(VMonoSize::md).withWeight(700);
}

} // namespace velmora
