/*
 * Builds the combo box a currency is picked in and fills it from a list, keeping each currency's
 * id as the item's data so that a pick can be reported by id.
 */
#include "features/currency/ui/widgets/currency_choice_box.h"

#include "features/currency/providers/currency_screen_providers.h"
#include "shared/widgets/kit_combo_box.h"

#include <QComboBox>

namespace velmora {

QComboBox *currencyChoiceBox(const char *name, std::function<void(const QString &id)> onChosen, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumHeight(44);
    kit::dressComboBox(box);
    // activated comes only from the user's own pick, so clearing and refilling the box does not
    // call onChosen.
    QObject::connect(box, &QComboBox::activated, box,
                     [box, onChosen = std::move(onChosen)](int index) { onChosen(box->itemData(index).toString()); });
    return box;
}

void offerCurrencies(QComboBox *box, const std::vector<CurrencyItem> &currencies, const std::optional<QString> &chosen, bool rtl)
{
    box->clear();
    for (const CurrencyItem &c : currencies)
        box->addItem(currencyChoiceText(c, rtl), c.id);
    box->setCurrentIndex(chosen ? box->findData(*chosen) : -1);
}

} // namespace velmora
