/*
 * Lists the active currencies in a combo box and reports the one the user picks. Two free
 * functions hold the rules, one turning currencies into entries and the other turning an entry's
 * id into the reported currency. The widget keeps the currencies, the entries and the selected id,
 * and _rebuild() derives the rows, the visibility and the shown row from them after a change of
 * currencies or selection. A pick goes through choose(), which calls the callback;
 * setSelectedCurrencyId() does not.
 */
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

QString currencyEntryLabel(const CurrencyItem &c)
{
    return c.symbol.isEmpty() ? c.code : QString(c.code + QLatin1Char(' ') + c.symbol);
}

} // namespace

// A base currency followed by two others gives three entries, the first without an id. With no
// base marked, the same two others still give three, headed by the dash. A second currency marked
// base gets no entry.
std::vector<CurrencyPickerEntry> currencyPickerEntries(const std::vector<CurrencyItem> &currencies)
{
    std::vector<CurrencyPickerEntry> entries;
    QString baseLabel = QStringLiteral("—");
    for (const CurrencyItem &c : currencies) {
        if (c.isBase) {
            baseLabel = currencyEntryLabel(c);
            break;
        }
    }
    // Added even for an empty list, so index 0 exists after every build and shownIndex() can fall
    // back to it.
    entries.push_back({baseLabel, std::nullopt});
    for (const CurrencyItem &c : currencies)
        if (!c.isBase)
            entries.push_back({currencyEntryLabel(c), c.id});
    return entries;
}

std::optional<CurrencyItem> currencyPickerChoice(const std::vector<CurrencyItem> &currencies,
                                                 const std::optional<QString> &currencyId)
{
    if (!currencyId)
        return std::nullopt;
    for (const CurrencyItem &c : currencies) {
        if (c.id == *currencyId)
            return c.isBase ? std::nullopt : std::optional<CurrencyItem>(c);
    }
    return std::nullopt;
}

VoucherCurrencyPicker::VoucherCurrencyPicker(QString label, bool dense, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _dense(dense)
{
    setObjectName(QStringLiteral("voucherCurrencyPicker"));
    const ResponsiveContext ctx(parent ? parent : this);
    auto *column = columnIn(this, {}, 4);
    _caption = new VText(_label, {}, this);
    // A form that heads the picker with a section label of its own gives no label.
    _caption->setHidden(_label.isEmpty());
    column->addWidget(_caption);
    _combo = new QComboBox(this);
    _combo->setObjectName(QStringLiteral("voucherCurrencyCombo"));
    _combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::dressComboBox(_combo);
    column->addWidget(_combo);
    // Qt emits activated for the user's choice only, not when the index is set from code, so
    // showing a selection is not reported as a pick.
    connect(_combo, &QComboBox::activated, this, [this](int index) { choose(index); });
    // The rows' icons are tinted with a theme colour when they are made, so restyling has to
    // refill the list as well.
    kit::followTheme(this, [this] {
        const ResponsiveContext c(this);
        const TextTheme &texts = c.theme()->textTheme;
        _caption->setTextStyle((_dense ? texts.labelSmall : texts.labelMedium).withColor(c.theme()->kit.muted));
        _combo->setFont(kit::fontOf(_dense ? texts.bodySmall : texts.bodyMedium.withWeight(500)));
        _combo->setIconSize(QSize(18, 18));
        _rebuild();
    });
    // Without a scope the currencies stay empty, which _rebuild() treats as too few to show the
    // picker.
    if (auto *scope = ProviderScope::of(parent ? parent : this)) {
        scope->watch(this, activeCurrenciesProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &currencies) {
            _currencies = currencies;
            _rebuild();
        }));
    }
}

// The id is kept even when no listed currency has it, since the currencies may arrive later; the
// base entry is shown until a rebuild finds it.
void VoucherCurrencyPicker::setSelectedCurrencyId(std::optional<QString> id)
{
    _selected = std::move(id);
    _rebuild();
}

void VoucherCurrencyPicker::_rebuild()
{
    // Visibility below goes by currencies, not entries: a single currency that is not the base
    // makes two entries, yet the picker stays hidden.
    _entries = currencyPickerEntries(_currencies);
    // Shown only with a parent: a parentless widget made visible would become a window.
    if (parentWidget())
        setVisible(_currencies.size() >= 2);
    else
        setHidden(_currencies.size() < 2);
    const KitColors k = kit::colors(this);
    // Clearing and filling the combo moves its current index; choose() ignores calls while this is
    // set.
    _filling = true;
    _combo->clear();
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_dense)
            _combo->addItem(_entries[i].label);
        else
            _combo->addItem(MaterialIcon::currencyExchange.toIcon(k.muted, 18), _entries[i].label);
    }
    _combo->setCurrentIndex(shownIndex());
    _filling = false;
}

QStringList VoucherCurrencyPicker::entryLabels() const
{
    QStringList out;
    for (const auto &e : _entries)
        out << e.label;
    return out;
}

// The search starts at 1 because entry 0 has no id. An id that is unknown, or that belongs to the
// base currency, ends at 0.
int VoucherCurrencyPicker::shownIndex() const
{
    if (_selected)
        for (size_t i = 1; i < _entries.size(); ++i)
            if (_entries[i].currencyId == _selected)
                return int(i);
    return 0;
}

void VoucherCurrencyPicker::choose(int index)
{
    if (_filling || index < 0 || index >= int(_entries.size()))
        return;
    // The base entry has no id and so yields none, which clears the selection. The selection is
    // stored before the callback runs, so a callback that reads selectedCurrencyId() gets the new
    // value.
    const std::optional<CurrencyItem> chosen = currencyPickerChoice(_currencies, _entries[size_t(index)].currencyId);
    _selected = chosen ? std::optional<QString>(chosen->id) : std::nullopt;
    if (_onChanged)
        _onChanged(chosen);
}

} // namespace velmora
