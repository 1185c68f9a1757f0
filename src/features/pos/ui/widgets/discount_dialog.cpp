#include "features/pos/ui/widgets/discount_dialog.h"

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

DiscountDialog::DiscountDialog(Money current, Money price, QWidget *parent) : QWidget(parent), _price(price)
{
    setObjectName(QStringLiteral("discountDialog"));
    const ResponsiveContext ctx(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    const TextTheme &texts = ctx.theme()->textTheme;
    const QColor ink = ctx.theme()->kit.text;
    column->addWidget(new VText(ctx.text(QStringLiteral("Item Discount"), QStringLiteral("خصم المنتج")), texts.titleLarge.withColor(ink), this));
    column->addWidget(new VText(ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")), texts.bodyMedium.withColor(ink), this));
    _field = new QLineEdit(current.toString(), this);
    _field->setObjectName(QStringLiteral("discountField"));
    _field->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(modalCancelButton(this, ctx));
    buttons->addWidget(new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        const int scale = _price.scale();
        Money value = Money::zero(scale);
        if (NumberText::read(_field->text(), NumberText::Kind::signedAmount).ok())
            value = NumberText::money(_field->text(), scale).value_or(value);
        // A negative price leaves no room for a discount: none then.
        const Money ceiling = _price.isNegative() ? Money::zero(scale) : _price;
        value = std::clamp(value, Money::zero(scale), ceiling);
        if (auto *layer = VModalLayer::of(this))
            layer->finish(value);
    }), {}, this));
    column->addLayout(buttons);
    QTimer::singleShot(0, _field, [f = QPointer<QLineEdit>(_field)] {
        if (f)
            f->setFocus();
    });
}

} // namespace velmora
