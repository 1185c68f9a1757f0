/*
 * Edits the quantity of a cart line either directly or through the line total it should come to.
 * Typing a quantity recomputes the total. Typing a total recomputes the quantity, but only until a
 * quantity has been typed. Both handlers check the text first and turn Save off while either field
 * shows a refusal. Save closes the modal layer with the quantity alone; the total is a means of
 * reaching it and is not handed over.
 */
#include "features/pos/ui/widgets/edit_cart_item_dialog.h"
#include "core/l10n/app_localizations.h"

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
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

EditCartItemDialog::EditCartItemDialog(Money price, double quantity, QWidget *parent)
    : QWidget(parent), _price(price), _quantity(quantity), _total(price.times(quantity))
{
    setObjectName(QStringLiteral("editCartItemDialog"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *column = columnIn(this, QMargins(20, 18, 20, 16), 8);
    const TextTheme &texts = ctx.theme()->textTheme;
    column->addWidget(new VText(ctx.text(QStringLiteral("Edit Cart Item"), QStringLiteral("تعديل عنصر السلة")), texts.titleLarge.withColor(kit.text), this));
    column->addWidget(new VText(ctx.text(QStringLiteral("Unit Price"), QStringLiteral("سعر الوحدة")) + QStringLiteral(": ") + Formatters::amount(price),
                                texts.bodyMedium.withColor(kit.textSoft), this));
    column->addWidget(new VText(ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), texts.bodyMedium.withColor(kit.text), this));
    // The field shows the quantity as the cart tile writes it, while _quantity keeps the exact
    // double, so saving without an edit returns the number that was passed in.
    _qtyController = new QLineEdit(CartItemTile::quantityText(quantity), this);
    _qtyController->setObjectName(QStringLiteral("editQuantity"));
    _qtyController->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(_qtyController);
    _quantityError = new VText(QString(), texts.bodySmall.withColor(kit.danger), this);
    _quantityError->setObjectName(QStringLiteral("editQuantityError"));
    _quantityError->hide();
    column->addWidget(_quantityError);
    column->addWidget(new VText(ctx.text(QStringLiteral("Total Line Price"), QStringLiteral("السعر الإجمالي للبند")), texts.bodyMedium.withColor(kit.text), this));
    _totalController = new QLineEdit(_total.toString(), this);
    _totalController->setObjectName(QStringLiteral("editTotal"));
    _totalController->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(_totalController);
    _totalError = new VText(QString(), texts.bodySmall.withColor(kit.danger), this);
    _totalError->setObjectName(QStringLiteral("editTotalError"));
    _totalError->hide();
    column->addWidget(_totalError);
    _note = new VText(QString(), texts.bodySmall.withColor(kit.muted), this);
    column->addWidget(_note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(modalCancelButton(this, ctx));
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        if (auto *layer = VModalLayer::of(this))
            layer->finish(_quantity);
    }), {}, this);
    buttons->addWidget(_save);
    column->addLayout(buttons);
    // textEdited: only the cashier's typing leads, not the rewrites below.
    connect(_qtyController, &QLineEdit::textEdited, this, &EditCartItemDialog::_onQuantityChanged);
    connect(_totalController, &QLineEdit::textEdited, this, &EditCartItemDialog::_onTotalChanged);
    // With the lead still "none", this shows the formula note, the same one as after a typed
    // quantity.
    _refreshNote();
}

QString EditCartItemDialog::note() const
{
    return _note->text();
}

// The note follows the field that last drove the other: only the "price" lead says that the
// quantity is calculated.
void EditCartItemDialog::_refreshNote()
{
    const ResponsiveContext ctx(this);
    _note->setText(_lead == QLatin1String("price")
                       ? ctx.text(QStringLiteral("Quantity will be auto-calculated from total price."),
                                  QStringLiteral("سيتم حساب الكمية تلقائياً من السعر الإجمالي."))
                       : ctx.text(QStringLiteral("Total = Unit Price × Quantity."), QStringLiteral("الإجمالي = سعر الوحدة × الكمية.")));
}

QString EditCartItemDialog::quantityError() const
{
    // The label's own hidden flag is read, not its visibility on screen, so this also works before
    // the dialog is shown.
    return _quantityError->isHidden() ? QString() : _quantityError->text();
}

QString EditCartItemDialog::totalError() const
{
    return _totalError->isHidden() ? QString() : _totalError->text();
}

// Serves both fields: it checks the text against the field's rules and shows or hides that field's
// label. Save then depends on both labels, so a valid quantity does not turn it on while the total
// is still refused. The label has to be updated before that test.
void EditCartItemDialog::_showRefusal(VText *label, const QString &text, const NumberField &field)
{
    const std::optional<QString> refusal = NumberText::fieldError(text, field, AppLocalizations::englishAt(this));
    label->setText(refusal.value_or(QString()));
    label->setVisible(refusal.has_value());
    _save->setEnabled(_quantityError->isHidden() && _totalError->isHidden());
}

void EditCartItemDialog::_onQuantityChanged(const QString &text)
{
    // A quantity the line cannot take (not one, a finer one than stock keeps, past the largest)
    // says why and keeps "Save" off; an empty field reads 1 as before.
    _showRefusal(_quantityError, text, NumberField::quantity());
    // Text that gives no number counts as 1, so the total still follows while the refusal stands.
    // A number below 0.01 is raised to 0.01, the same floor that a quantity worked out from a
    // total gets.
    double value = NumberText::read(text, NumberField::quantity()).number().value_or(1.0);
    if (value < 0.01)
        value = 0.01;
    _lead = QStringLiteral("quantity");
    // This is never set back. From here on the typed quantity holds, and a later edit of the total
    // no longer changes it.
    _quantityTyped = true;
    _quantity = value;
    // At a price of 2.50, a quantity of 3 makes a total of 7.50. The product can exceed what Money
    // holds even when the quantity itself is valid, hence the catch.
    try {
        _total = _price.times(value);
    } catch (const MoneyRangeError &) {
        // A price kept from before its bound, at this quantity: no total the till holds.
        _quantityError->setText(NumberText::faultMessage(NumberText::Fault::tooLarge, NumberField::amount(_price.scale()),
                                                         AppLocalizations::englishAt(this)));
        // _showRefusal may just have turned Save on, since the text is a valid quantity, so the
        // label and the button are set again here. The return leaves _total and its field at their
        // previous values.
        _quantityError->show();
        _save->setEnabled(false);
        return;
    }
    _totalController->setText(_total.toString());
    _refreshNote();
}

void EditCartItemDialog::_onTotalChanged(const QString &text)
{
    // A line's total at the cart's places, up to what its price at the largest quantity makes.
    const NumberField field = NumberField::amount(_price.scale());
    _showRefusal(_totalError, text, field);
    // Refused text counts as a total of zero, at the price's scale. The refusal already keeps Save
    // off in that case.
    Money value = Money::zero(_price.scale());
    if (NumberText::read(text, field).ok())
        value = NumberText::money(text, _price.scale()).value_or(value);
    if (value.isNegative())
        value = Money::zero(_price.scale());
    // After a typed quantity only _total is stored. The quantity, the lead and the note stay as
    // they are.
    if (_quantityTyped) {
        _total = value;
        return;
    }
    _lead = QStringLiteral("price");
    _total = value;
    // A zero or negative price gives no usable ratio, so the quantity then stays unchanged. At a
    // price of 4.00, a total of 10.00 gives 2.5, and a total of 0 gives the floor of 0.01.
    if (_price.isPositive()) {
        // A quantity is a ratio of two amounts here, not money.
        _quantity = std::max(0.01, value.toDouble() / _price.toDouble());
        _qtyController->setText(CartItemTile::quantityText(_quantity));
    }
    _refreshNote();
}

} // namespace velmora
