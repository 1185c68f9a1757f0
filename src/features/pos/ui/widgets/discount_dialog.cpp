/*
 * Lets the cashier type a discount for one unit of a cart line and closes the surrounding modal
 * layer with it. The constructor fills the field with the current discount. Save runs save(),
 * which checks the text and then either shows a refusal under the field or passes on an amount
 * held between zero and the unit price. The cart itself is not touched here: the result leaves
 * through the layer.
 */
#include "features/pos/ui/widgets/discount_dialog.h"

#include "core/l10n/app_localizations.h"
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
    _error = new VText(QString(), texts.bodySmall.withColor(ctx.theme()->kit.danger), this);
    _error->setObjectName(QStringLiteral("discountError"));
    _error->hide();
    column->addWidget(_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(modalCancelButton(this, ctx));
    buttons->addWidget(new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] { save(); }), {}, this));
    column->addLayout(buttons);
    // Focus waits for the next turn of the event loop, when the constructor has finished and the
    // caller has had the chance to show the dialog. With the field as context, the timer is
    // dropped if the field dies first.
    QTimer::singleShot(0, _field, [f = QPointer<QLineEdit>(_field)] {
        if (f)
            f->setFocus();
    });
}

QString DiscountDialog::error() const
{
    // isHidden() asks only whether the label itself was hidden, so the answer holds even before
    // the dialog is on screen, when isVisible() would be false.
    return _error->isHidden() ? QString() : _error->text();
}

void DiscountDialog::save()
{
    const int scale = _price.scale();
    // A discount per unit at the cart's places: a text that is not one says why and keeps the
    // dialog open, rather than taking the discount away as 0.
    const NumberField field = NumberField::signedUnitPrice(scale);
    const std::optional<QString> refusal = NumberText::fieldError(_field->text(), field, AppLocalizations::englishAt(this));
    _error->setText(refusal.value_or(QString()));
    _error->setVisible(refusal.has_value());
    if (refusal)
        return;
    Money value = NumberText::money(_field->text(), scale).value_or(Money::zero(scale));
    // A negative price leaves no room for a discount: none then.
    const Money ceiling = _price.isNegative() ? Money::zero(scale) : _price;
    // With a price of 5.00, a typed 7 becomes 5.00 and an accepted -1 becomes 0. std::clamp needs
    // a lower bound no greater than the upper one, which the ceiling above ensures for a negative
    // price.
    value = std::clamp(value, Money::zero(scale), ceiling);
    if (auto *layer = VModalLayer::of(this))
        layer->finish(value);
}

} // namespace velmora
