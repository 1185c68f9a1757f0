/*
 * Supplies ready-made pieces for product forms: a rounded picture area, a named text field, a
 * number validator and the options of the four figure fields. productFigureOptions() finds a
 * figure's row in one table by its enum number and builds the label, icon, check and keyboard from
 * it. The functions keep no state between calls, and the caller places what it gets.
 */
#include "features/products/ui/widgets/product_form_parts.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

ProductImagePlaceholder::ProductImagePlaceholder(const QString &caption, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("productImagePlaceholder"));
    setFixedSize(120, 120);
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    auto *column = columnIn(this, QMargins(8, 8, 8, 8), 6);
    column->addStretch(1);
    column->addWidget(new MaterialIconView(ProductFormIcons::addPhoto, 32, k.muted, this), 0, Qt::AlignHCenter);
    auto *text = new VText(caption, ctx.textTheme().labelSmall.withColor(k.muted), this);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
}

void ProductImagePlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
    p.fillPath(shape, kit::colors(this).hover);
}

VTextField *productField(QWidget *parent, const char *name, const VTextFieldOptions &options)
{
    auto *field = new VTextField(options, parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

VValidator productNumberValidator(NumberField field, bool english)
{
    // Captures the field and the language by value, so the validator stays usable after this call
    // has returned. What counts as an error is decided by ProductForm::numberError().
    return [field, english](const QString &t) { return ProductForm::numberError(t, field, english); };
}

namespace {

// What sets one figure's field apart: its label, icon, the numbers it takes and its keyboard.
struct FigureLook {
    const char *english;
    const char *arabic;
    MaterialIcon icon;
    // A function and not a value, so the NumberField is asked for when options are built, not when
    // this static table is set up.
    NumberField (*field)();
    VKeyboardType keyboard = VKeyboardType::decimal;
};

// In the order of ProductFigure.
const FigureLook kFigureLooks[] = {
    {"Purchase Price", "سعر الشراء", MaterialIcon::shoppingCart, &ProductForm::priceField},
    {"Stock Quantity", "الكمية في المخزون", MaterialIcon::inventory2, &ProductForm::quantityField, VKeyboardType::signedDecimal},
    {"Tax Rate (%)", "نسبة الضريبة (%)", ProductFormIcons::percent, &ProductForm::taxField},
    {"Discount Amount", "مبلغ الخصم", ProductFormIcons::discount, &ProductForm::priceField},
};

} // namespace

VTextFieldOptions productFigureOptions(ProductFigure figure, bool english)
{
    // The enum's number is the index, so a new figure needs its row at the same place: tax is 2
    // and picks the third row, "Tax Rate (%)".
    const FigureLook &look = kFigureLooks[static_cast<int>(figure)];
    return {.label = QString::fromUtf8(english ? look.english : look.arabic),
            .prefixIcon = look.icon,
            .validator = productNumberValidator(look.field(), english),
            .keyboardType = look.keyboard,
            .textInputAction = VTextInputAction::next,
            .number = look.field()};
}

QHBoxLayout *productFieldPair(QWidget *start, QWidget *end)
{
    // The row has no parent yet; the caller has to add it to a layout, which then owns it.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(start, 1);
    row->addWidget(end, 1);
    return row;
}

} // namespace velmora
