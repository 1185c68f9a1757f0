/*
 * Lays out the warehouse dropdown above a row with the currency dropdown and the exchange rate,
 * and reports picks through the two callbacks it is given. It keeps no choice of its own: the
 * owner fills the fields, sets their values and calls offer() to say which parts are shown.
 */
#include "features/opening_invoice/ui/widgets/opening_form_choices.h"

#include "features/opening_invoice/ui/widgets/opening_line_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora {

OpeningFormChoices::OpeningFormChoices(Chosen chosen, QWidget *parent) : QWidget(parent)
{
    const ResponsiveContext ctx(parent ? parent : this);
    auto *choiceColumn = columnIn(this);
    // The callback is moved into the handler, which then owns it. An invalid value means that
    // nothing is selected and is not passed on, so the owner only hears of real ids.
    _warehouse = new VDropdownField({.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                                     .labelIcon = MaterialIcon::warehouse,
                                     .onChanged = [picked = std::move(chosen.warehouse)](const QVariant &value) {
                                         if (value.isValid())
                                             picked(value.toString());
                                     }},
                                    this);
    _warehouse->setObjectName(QStringLiteral("openingFormWarehouse"));
    choiceColumn->addWidget(_warehouse);
    // The space is a widget so that offer() can hide it along with its neighbours.
    _gap = new QWidget(this);
    _gap->setFixedHeight(10);
    choiceColumn->addWidget(_gap);
    // Currency and rate share one parent, so a single call shows or hides both.
    _currencyRow = new QWidget(this);
    auto *currencyRow = rowIn(_currencyRow, {}, 10);
    _currency = new VDropdownField({.label = ctx.text(QStringLiteral("Currency"), QStringLiteral("العملات")),
                                    .onChanged = [picked = std::move(chosen.currency)](const QVariant &value) {
                                        if (value.isValid())
                                            picked(value.toString());
                                    }},
                                   _currencyRow);
    _currency->setObjectName(QStringLiteral("openingFormCurrency"));
    // Widths are shared 3 to 2: of 300 pixels the currency gets 180 and the rate 120, size limits
    // permitting.
    currencyRow->addWidget(_currency, 3);
    _rate = new VTextField({.label = ctx.text(QStringLiteral("Exchange rate"), QStringLiteral("سعر الصرف")),
                            .keyboardType = VKeyboardType::decimal,
                            .number = NumberField::factor()},
                           _currencyRow);
    _rate->setObjectName(QStringLiteral("openingFormRate"));
    _rate->setText(QStringLiteral("1"));
    // Numbers read left to right even in a right-to-left form. The direction also matters for the
    // alignment below, since Qt mirrors AlignLeft in a right-to-left widget.
    _rate->editor()->setLayoutDirection(Qt::LeftToRight);
    if (auto *edit = qobject_cast<QLineEdit *>(_rate->editor()))
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    currencyRow->addWidget(_rate, 2, Qt::AlignTop);
    choiceColumn->addWidget(_currencyRow);
}

// The gap is shown only between two visible parts; with just one of them it would leave 10 stray
// pixels.
void OpeningFormChoices::offer(bool warehouses, bool currencies)
{
    _warehouse->setVisible(warehouses);
    _currencyRow->setVisible(currencies);
    _gap->setVisible(warehouses && currencies);
}

} // namespace velmora
