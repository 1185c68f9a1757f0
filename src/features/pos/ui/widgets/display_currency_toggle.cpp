/*
 * Shows which currency amounts are displayed in and lets the user switch it from a menu anchored
 * to the chip. _refresh() derives the offered list, the label and the visibility from two
 * providers, and runs again when either changes. A menu choice goes through choose() to the
 * provider's notifier, so the chip never sets its own label on a tap: the new state comes back
 * through the watch.
 */
#include "features/pos/ui/widgets/display_currency_toggle.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/ui/widgets/anchored_menu.h"
#include "shared/extensions/responsive_context.h"

namespace velmora {

_DisplayCurrencyToggle::_DisplayCurrencyToggle(QWidget *parent)
    : VChip(QString(), {.icon = MaterialIcon::currencyExchange}, parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("displayCurrencyToggle"));
    setToolTip(ResponsiveContext(parent ? parent : this).text(QStringLiteral("Display Currency"), QStringLiteral("عملة العرض")));
    setOnTap(whileAlive(this, [this] { openMenu(); }));
    if (_scope) {
        // One generic lambda serves both watches. The delivered value is ignored because
        // _refresh() reads both providers afresh, so the list and the choice are matched against
        // each other each time.
        auto again = whileAlive(this, [this](const auto &) { _refresh(); });
        _scope->watch(this, activeCurrenciesProvider, std::function<void(const std::vector<CurrencyItem> &)>(again));
        _scope->watch(this, displayCurrencyProvider, std::function<void(const std::optional<QString> &)>(again));
    }
    _refresh();
}

void _DisplayCurrencyToggle::_refresh()
{
    _currencies.clear();
    _chosenId.reset();
    if (_scope) {
        for (const CurrencyItem &c : _scope->read(activeCurrenciesProvider))
            if (!c.isBase)
                _currencies.push_back(c);
        // A stored id that matches no offered currency leaves _chosenId empty, so the label and
        // the menu's check mark both fall back to the base currency.
        const std::optional<QString> id = _scope->read(displayCurrencyProvider);
        QString label = ResponsiveContext(this).text(QStringLiteral("Base"), QStringLiteral("أساسي"));
        for (const CurrencyItem &c : _currencies)
            if (id && c.id == *id) {
                _chosenId = c.id;
                label = c.code;
                break;
            }
        setLabel(label);
    }
    setVisible(!_currencies.empty());
}

QList<QPair<QString, bool>> _DisplayCurrencyToggle::menuEntries() const
{
    QList<QPair<QString, bool>> entries{
        {ResponsiveContext(this).text(QStringLiteral("Base Currency"), QStringLiteral("العملة الأساسية")), !_chosenId}};
    for (const CurrencyItem &c : _currencies)
        entries.push_back({c.code + QStringLiteral(" (") + c.symbol + QStringLiteral(")"), _chosenId == c.id});
    return entries;
}

AnchoredMenu *_DisplayCurrencyToggle::openMenu()
{
    QList<AnchoredMenuEntry> entries;
    for (const auto &[text, checked] : menuEntries())
        entries.push_back({text, checked});
    auto *menu = AnchoredMenu::open(this, entries);
    connect(menu, &VModalLayer::finished, this, whileAlive(this, [this, menu] {
        // A result without a value means there is no entry to apply, and any_cast<int> would throw
        // on it.
        if (menu->result().has_value())
            choose(std::any_cast<int>(menu->result()));
    }));
    return menu;
}

void _DisplayCurrencyToggle::choose(int index)
{
    // The menu has one row more than _currencies, the base row at 0. With two currencies the valid
    // indexes are 0, 1 and 2, and 2 picks _currencies[1].
    if (!_scope || index < 0 || index > int(_currencies.size()))
        return;
    auto notifier = _scope->notifier(displayCurrencyProvider);
    // The state changes at once; the preference is written on its own.
    notifier->setCurrency(index == 0 ? std::nullopt : std::optional<QString>(_currencies[size_t(index - 1)].id));
}

} // namespace velmora
