/*
 * Converts an amount between two currencies by way of providers: the widgets write the amount and
 * the two ids there, and watches bring changes back to the widgets. The currency boxes are
 * refilled when the currency list or either id changes, and the result is redrawn when the
 * converted amount does. With no source currency chosen, defaults are set in a later turn of the
 * event loop. Without a provider scope the tab still builds, with empty boxes and no result.
 */
#include "features/currency/ui/widgets/currency_converter_tab.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_form.h"
#include "features/currency/providers/currency_screen_providers.h"
#include "features/currency/ui/widgets/currency_choice_box.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

// The base is constructed first, so the widget already has its parent when the scope is looked up.
// All widgets are built before the watches are registered, because the refresh methods use them
// without null checks; the two calls at the end set the first state.
CurrencyConverterTab::CurrencyConverterTab(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("currencyConverter"));
    const ResponsiveContext ctx(this);
    _rtl = !ctx.l10n()->isEnglish();
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = pageScroll(this);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(page);

    auto *body = new QWidget;
    auto *column = columnIn(body, {}, 12);
    _amount = new VTextField({.label = ctx.text(QStringLiteral("Amount"), QStringLiteral("المبلغ")),
                              .prefixIcon = MaterialIcon::money,
                              .onChanged = [this](const QString &text) {
                                  // Text that does not read as a number sets the amount to 0.0, so
                                  // the previous amount does not linger in the provider.
                                  if (_scope)
                                      _scope->notifier(converterAmountProvider)->set(CurrencyForm::number(text).value_or(0.0));
                              },
                              .keyboardType = VKeyboardType::decimal,
                              // Any currency's amount: the figure is converted, never stored.
                              .number = NumberField{}},
                             body);
    _amount->setObjectName(QStringLiteral("converterAmountField"));
    column->addWidget(_amount);

    const TextStyle labelStyle = theme->textTheme.labelMedium.withColor(k.muted);
    // Adds a label and its box to the column. The callback keeps the address of the provider it is
    // given, so pass an object that outlives the box, not a temporary.
    const auto box = [&](const QString &label, const char *name, const auto &chosen) {
        column->addWidget(new VText(label, labelStyle, body));
        auto *combo = currencyChoiceBox(
            name,
            [this, provider = &chosen](const QString &id) {
                if (_scope)
                    _scope->notifier(*provider)->set(id);
            },
            body);
        column->addWidget(combo);
        return combo;
    };
    _from = box(ctx.text(QStringLiteral("From Currency"), QStringLiteral("من عملة")), "converterFrom", converterFromCurrencyProvider);
    auto *swapRow = new QHBoxLayout;
    swapRow->addStretch(1);
    _swap = new VIconButton(VIconData::exchange, [this] { _swapCurrencies(); },
                            {.variant = VButtonVariant::outlined,
                             .tooltip = ctx.text(QStringLiteral("Swap"), QStringLiteral("تبديل")),
                             .color = k.primary},
                            body);
    _swap->setObjectName(QStringLiteral("converterSwap"));
    swapRow->addWidget(_swap);
    swapRow->addStretch(1);
    column->addLayout(swapRow);
    _to = box(ctx.text(QStringLiteral("To Currency"), QStringLiteral("إلى عملة")), "converterTo", converterToCurrencyProvider);

    _resultBox = new QWidget(body);
    _resultBox->setObjectName(QStringLiteral("converterResult"));
    _resultBox->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the tint and the rounded corners on this box; a bare rule would also
    // reach the labels inside it.
    _resultBox->setStyleSheet(QStringLiteral("#converterResult { background: ") + k.primaryTint.name() + QStringLiteral("; ")
                              + cssRadius(AppCorner::field) + QStringLiteral(" }"));
    auto *resultColumn = columnIn(_resultBox, QMargins(16, 14, 16, 14), 4);
    resultColumn->addWidget(new VText(ctx.text(QStringLiteral("Result"), QStringLiteral("النتيجة")),
                                      theme->textTheme.labelMedium.withColor(k.primaryDeep), _resultBox));
    _result = new VText(QString(), theme->textTheme.headlineSmall.withWeight(700).withColor(k.primaryDeep), _resultBox);
    _result->setObjectName(QStringLiteral("converterResultText"));
    // A figure: the same order in both languages.
    _result->setLayoutDirection(Qt::LeftToRight);
    // The direction is fixed left to right, so it no longer moves the figure to the reading side;
    // the alignment does that by hand.
    _result->setAlignment(_rtl ? Qt::AlignRight : Qt::AlignLeft);
    resultColumn->addWidget(_result);
    column->addWidget(_resultBox);

    pageColumn->addWidget(new VCard(body, {.title = ctx.text(QStringLiteral("Currency Converter"), QStringLiteral("محول العملات"))},
                                    page));
    pageColumn->addStretch(1);

    if (_scope) {
        // One callback serves the three watches below. It ignores the value each one delivers, as
        // _refreshChoices reads the list and both ids again.
        const auto choices = whileAlive(this, [this] { _refreshChoices(); });
        _scope->watch(this, currencyRepositoryProvider, [choices](const std::vector<CurrencyItem> &) { choices(); });
        _scope->watch(this, converterFromCurrencyProvider, [choices](const std::optional<QString> &) { choices(); });
        _scope->watch(this, converterToCurrencyProvider, [choices](const std::optional<QString> &) { choices(); });
        _scope->watch(this, convertedAmountProvider, whileAlive(this, [this](const double &) { _refreshResult(); }));
    }
    _refreshChoices();
    _refreshResult();
}

// Refills both boxes from the same list, then shows the ids the providers hold. A call that
// arrives while the boxes are being refilled returns at once because of _updating.
void CurrencyConverterTab::_refreshChoices()
{
    if (!_scope || _updating)
        return;
    _updating = true;
    const std::vector<CurrencyItem> offered = offeredCurrencies(_scope->read(currencyRepositoryProvider));
    offerCurrencies(_from, offered, _scope->read(converterFromCurrencyProvider), _rtl);
    offerCurrencies(_to, offered, _scope->read(converterToCurrencyProvider), _rtl);
    _updating = false;
    // Only a missing source asks for defaults; a missing target alone is left unset. The defaults
    // wait for the event loop because this method also runs from the watches on the very providers
    // they write.
    if (!_scope->read(converterFromCurrencyProvider) && !offered.empty()) {
        QTimer::singleShot(0, this, whileAlive(this, [this] { _applyDefaults(); }));
    }
}

// Checks the source again, since an id may have been set between queuing and running, or several
// refreshes may have queued this call. The first run that sets a source makes the later ones
// return here.
void CurrencyConverterTab::_applyDefaults()
{
    if (!_scope || _scope->read(converterFromCurrencyProvider))
        return;
    const std::vector<CurrencyItem> offered = offeredCurrencies(_scope->read(currencyRepositoryProvider));
    if (offered.empty())
        return;
    // With USD and EUR offered in that order, the source becomes USD and the target EUR, replacing
    // a target set earlier. With USD alone, the target stays as it was.
    _scope->notifier(converterFromCurrencyProvider)->set(offered[0].id);
    if (offered.size() >= 2)
        _scope->notifier(converterToCurrencyProvider)->set(offered[1].id);
}

void CurrencyConverterTab::_swapCurrencies()
{
    if (!_scope)
        return;
    // Both ids are read before either is written. Going from USD to EUR, writing the source first
    // and reading it afterwards would leave EUR on both sides.
    const std::optional<QString> from = _scope->read(converterFromCurrencyProvider);
    const std::optional<QString> to = _scope->read(converterToCurrencyProvider);
    _scope->notifier(converterFromCurrencyProvider)->set(to);
    _scope->notifier(converterToCurrencyProvider)->set(from);
}

// Shows the box only for a result above zero, so zero hides it and clears its text. Without a
// scope the result counts as 0.0.
void CurrencyConverterTab::_refreshResult()
{
    const double result = _scope ? _scope->read(convertedAmountProvider) : 0.0;
    _resultBox->setVisible(result > 0.0);
    // An amount in the target currency, with that currency's places.
    int places = 2;
    // The target is looked up in the whole repository list, not just among the offered currencies.
    // With no target, or an id the list does not have, the 2 places stand.
    if (_scope) {
        const std::optional<QString> to = _scope->read(converterToCurrencyProvider);
        for (const CurrencyItem &currency : _scope->read(currencyRepositoryProvider)) {
            if (to && currency.id == *to) {
                places = Money::scaleFor(currency.decimalPlaces);
                break;
            }
        }
    }
    _result->setText(result > 0.0 ? Formatters::amount(result, {.decimals = places}) : QString());
}

bool CurrencyConverterTab::showsResult() const
{
    // Asks whether the box would show if the tab did, so the answer holds even while the tab
    // itself is hidden, for instance before its window opens.
    return _resultBox->isVisibleTo(this);
}

QString CurrencyConverterTab::resultText() const
{
    return showsResult() ? _result->text() : QString();
}

} // namespace velmora
