#include "features/tax/ui/screens/tax_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/module_accents.h"
#include "core/utils/while_alive.h"
#include "features/tax/providers/tax_form.h"
#include "features/tax/providers/tax_providers.h"
#include "features/tax/ui/widgets/tax_card.h"
#include "features/tax/ui/widgets/tax_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kStar{0xe838};

const ScreenRegistration taxScreens{
    {"/tax", [](const RouteMatch &) -> QWidget * { return new TaxScreen; }},
};

} // namespace

DefaultTaxBanner::DefaultTaxBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("defaultTaxBanner"));
    setAttribute(Qt::WA_StyledBackground);
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    setStyleSheet(QStringLiteral("#defaultTaxBanner { background: %1; border: 1px solid %2; %3 }")
                      .arg(kit::css(k.badgeWarn.fill), kit::css(k.border), cssRadius(AppCorner::field)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new MaterialIconView(kStar, 22, ModuleAccents::amber, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _label = new VText(QString(), ctx.textTheme().labelSmall.withColor(k.muted), this);
    texts->addWidget(_label);
    _headline = new VText(QString(), ctx.textTheme().titleSmall.withWeight(700), this);
    _headline->setObjectName(QStringLiteral("defaultTaxHeadline"));
    _headline->setMaxLines(1);
    _headline->setElide(true);
    texts->addWidget(_headline);
    row->addLayout(texts, 1);
    _type = new VStatusBadge(QString(), {.variant = VBadgeVariant::warn}, this);
    row->addWidget(_type);
}

void DefaultTaxBanner::setTax(const TaxConfig &tax)
{
    const ResponsiveContext ctx(this);
    const bool arabic = !ctx.l10n()->isEnglish();
    _label->setText(ctx.text(QStringLiteral("Default Tax"), QStringLiteral("الضريبة الافتراضية")));
    _headline->setText(TaxCard::displayName(tax, arabic) + QStringLiteral(" (") + TaxForm::bannerRateText(tax.rate)
                       + QStringLiteral("%)"));
    _type->setLabel(TaxCard::typeLabel(tax.type, arabic));
}

QString DefaultTaxBanner::headline() const
{
    return _headline->text();
}

QString DefaultTaxBanner::typeText() const
{
    return _type->label();
}

TaxScreen::TaxScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("tax"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    // The bar's trailing place takes one widget: both actions stand in one row.
    auto *actions = new QWidget(_bar);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    _modeAction = new ListViewModeAction(QStringLiteral("taxes"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                                         actions);
    actionRow->addWidget(_modeAction);
    QPointer<TaxScreen> self(this);
    _inactive = new VIconButton(
        VIconData::eyeOff,
        [self] {
            if (self && self->_scope) {
                auto flag = self->_scope->notifier(showInactiveTaxesProvider);
                flag->set(!flag->state());
            }
        },
        {}, actions);
    _inactive->setObjectName(QStringLiteral("taxShowInactive"));
    actionRow->addWidget(_inactive);
    _bar->addTrailing(actions);
    layout->addWidget(_bar);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 12, 16, 4);
    top->setSpacing(10);
    _banner = new DefaultTaxBanner(this);
    _banner->hide();
    top->addWidget(_banner);
    _search = new VSearchBar(
        whileAlive(this, [this](const QString &text) {
            if (_scope)
                _scope->notifier(taxSearchProvider)->set(text);
        }),
        {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("taxSearch"));
    top->addWidget(_search);
    layout->addLayout(top);

    _grid = new AdaptiveItemGrid<TaxConfig>(
        QStringLiteral("taxes"), {},
        [this, self](const TaxConfig &tax, QWidget *parent) -> QWidget * {
            if (!self)
                return new QWidget(parent);
            TaxCardActions actions{
                .onOpen = whileAlive(this, [this](const TaxConfig &t) { _showAddEditTaxSheet(t); }),
                .onToggleActive =
                    [self](const TaxConfig &t) {
                        if (auto repository = self ? self->_repository() : nullptr)
                            self->_run(repository->toggleActive(t.id));
                    },
                .onSetDefault =
                    [self](const TaxConfig &t) {
                        if (auto repository = self ? self->_repository() : nullptr)
                            self->_run(repository->setDefault(t.id));
                    },
            };
            return new TaxCard(tax, std::move(actions), parent);
        },
        QMarginsF(16, 8, 16, VFloatingButton::clearance), std::nullopt, this);
    _grid->setObjectName(QStringLiteral("taxList"));
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::receipt, .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { _showAddEditTaxSheet(); })},
                             this);
    _states = new VListStates(_grid, _empty, this);
    layout->addWidget(_states, 1);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _showAddEditTaxSheet(); }), this);
    _add->setObjectName(QStringLiteral("taxAdd"));

    if (_scope) {
        auto refresh = whileAlive(this, [this](const auto &) {
            _refresh();
        });
        _scope->watch(this, filteredTaxesProvider, std::function<void(const std::vector<TaxConfig> &)>(refresh));
        _scope->watch(this, defaultTaxProvider, std::function<void(const std::optional<TaxConfig> &)>(refresh));
        _scope->watch(this, showInactiveTaxesProvider, std::function<void(const bool &)>(refresh));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _refresh();
        }));
    }
    _retranslate();
    _refresh();
}

std::vector<TaxConfig> TaxScreen::shownTaxes() const
{
    return static_cast<AdaptiveItemGrid<TaxConfig> *>(_grid)->items();
}

std::shared_ptr<TaxRepository> TaxScreen::_repository() const
{
    return _scope ? _scope->notifier(taxRepositoryProvider) : nullptr;
}

void TaxScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضرائب")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Tax"), QStringLiteral("إضافة ضريبة")));
    _empty->titleText()->setText(
        ctx.text(QStringLiteral("No tax configurations found"), QStringLiteral("لا توجد إعدادات ضريبية")));
    _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Tax"), QStringLiteral("إضافة ضريبة")));
}

void TaxScreen::_refresh()
{
    if (!_scope)
        return;
    const ResponsiveContext ctx(this);
    const bool showInactive = _scope->read(showInactiveTaxesProvider);
    // An open eye while inactive taxes show, a struck one while they are hidden.
    _inactive->setIcon(showInactive ? VIconData::eye : VIconData::eyeOff);
    _inactive->setTooltip(showInactive ? ctx.text(QStringLiteral("Hide Inactive"), QStringLiteral("إخفاء المعطلة"))
                                       : ctx.text(QStringLiteral("Show Inactive"), QStringLiteral("إظهار المعطلة")));
    const std::optional<TaxConfig> defaultTax = _scope->read(defaultTaxProvider);
    if (defaultTax)
        _banner->setTax(*defaultTax);
    _banner->setVisible(defaultTax.has_value());
    std::vector<TaxConfig> taxes = _scope->read(filteredTaxesProvider);
    const bool empty = taxes.empty();
    static_cast<AdaptiveItemGrid<TaxConfig> *>(_grid)->setItems(std::move(taxes));
    if (empty)
        _states->showEmpty();
    else
        _states->showContent();
}

void TaxScreen::_showAddEditTaxSheet(std::optional<TaxConfig> tax)
{
    if (std::shared_ptr<TaxRepository> repository = _repository())
        TaxFormSheet::open(this, std::move(tax), std::move(repository));
}

QCoro::Task<void> TaxScreen::_run(QCoro::Task<void> write)
{
    QPointer<TaxScreen> self(this);
    const QString errorPrefix = ResponsiveContext(this).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    // The card follows the list once the store has written; a failure is said, not hidden.
    try {
        co_await write;
    } catch (...) {
        if (self)
            VToast::show(self, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
    }
}

} // namespace velmora
