#include "features/units/ui/screens/unit_list_screen.h"

#include "core/db/stream_notifier.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/units/data/unit_l10n.h"
#include "features/units/providers/unit_form.h"
#include "features/units/providers/unit_providers.h"
#include "features/units/ui/widgets/unit_conversion_sheet.h"
#include "features/units/ui/widgets/unit_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kRuler{0xe41c};
constexpr MaterialIcon kSwap{0xe8d4};

using ConversionsNotifier = StreamNotifier<std::vector<UnitConversion>>;

// Kept once made, so the conversion tab opens at once the next time.
const StateNotifierProvider<ConversionsNotifier> _unitConversionsProvider{
    "_unitConversionsProvider", [](Ref &ref) {
        auto repository = ref.read(unitConversionRepositoryProvider);
        return ConversionsNotifier::create(
            [repository](std::function<void(std::vector<UnitConversion>)> onData, WatchErrorHandler onError) {
                return repository->watchAll(std::move(onData), std::move(onError));
            });
    }};

const ScreenRegistration unitScreens{
    {"/units", [](const RouteMatch &) -> QWidget * { return new UnitListScreen; }},
};

QString errorLine(const ResponsiveContext &ctx, const QString &text)
{
    return ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + text;
}

} // namespace

UnitListScreen::UnitListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("units"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("unitTabs"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    _tabs->addTab(QString());
    _tabs->addTab(QString());
    layout->addWidget(_tabs);
    _pages = new QStackedWidget(this);
    layout->addWidget(_pages, 1);
    QPointer<UnitListScreen> self(this);

    // Units tab: the search, then the list.
    auto *unitsPage = new QWidget(_pages);
    auto *unitsColumn = new QVBoxLayout(unitsPage);
    unitsColumn->setContentsMargins(0, 0, 0, 0);
    unitsColumn->setSpacing(0);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    _search = new VSearchBar(
        whileAlive(this, [this](const QString &text) {
            if (_scope)
                _scope->notifier(unitSearchProvider)->set(text);
        }),
        {.debounceMs = 300}, unitsPage);
    _search->setObjectName(QStringLiteral("unitSearch"));
    searchRow->addWidget(_search);
    unitsColumn->addLayout(searchRow);
    _unitGrid = new AdaptiveItemGrid<Unit>(
        QStringLiteral("units"), {},
        [self](const Unit &unit, QWidget *parent) -> QWidget * {
            return self ? self->_buildUnitTile(unit, parent) : new QWidget(parent);
        },
        QMarginsF(16, 8, 16, VFloatingButton::clearance), std::nullopt, unitsPage);
    _unitGrid->setObjectName(QStringLiteral("unitList"));
    _unitsEmpty = new VEmptyState(QString(), {.icon = kRuler, .actionLabel = QStringLiteral(" "),
                                              .onAction = whileAlive(this, [this] { _showAddEditSheet(); })},
                                  unitsPage);
    _unitStates = new VListStates(_unitGrid, _unitsEmpty, unitsPage);
    unitsColumn->addWidget(_unitStates, 1);
    _pages->addWidget(unitsPage);

    // Conversions tab.
    _conversionGrid = new AdaptiveItemGrid<UnitConversion>(
        QStringLiteral("unit_conversions"), {},
        [self](const UnitConversion &conversion, QWidget *parent) -> QWidget * {
            return self ? self->_buildConversionTile(conversion, parent) : new QWidget(parent);
        },
        QMarginsF(16, 12, 16, VFloatingButton::clearance), std::nullopt, _pages);
    _conversionGrid->setObjectName(QStringLiteral("conversionList"));
    _conversionsEmpty = new VEmptyState(QString(), {.icon = kSwap, .subtitle = QStringLiteral(" ")}, _pages);
    _conversionStates = new VListStates(_conversionGrid, _conversionsEmpty, _pages);
    _pages->addWidget(_conversionStates);
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _onAdd(); }), this);
    _add->setObjectName(QStringLiteral("unitAdd"));

    if (_scope) {
        _scope->watch(this, unitListProvider, [self](const StreamSnapshot<std::vector<Unit>> &) {
            if (self) {
                self->_refreshUnits();
                // Conversions are captioned with the units' names.
                self->_refreshConversions();
            }
        });
        _scope->watch(this, _unitConversionsProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<UnitConversion>> &) {
            _refreshConversions();
        }));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _refreshUnits();
            _refreshConversions();
        }));
    }
    _retranslate();
    _refreshUnits();
    _refreshConversions();
}

std::vector<Unit> UnitListScreen::shownUnits() const
{
    return static_cast<AdaptiveItemGrid<Unit> *>(_unitGrid)->items();
}

std::vector<UnitConversion> UnitListScreen::shownConversions() const
{
    return static_cast<AdaptiveItemGrid<UnitConversion> *>(_conversionGrid)->items();
}

std::vector<Unit> UnitListScreen::_units() const
{
    if (!_scope)
        return {};
    const auto snapshot = _scope->read(unitListProvider);
    return snapshot.data.value_or(std::vector<Unit>{});
}

void UnitListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Units"), QStringLiteral("الوحدات")));
    _tabs->setTabText(0, ctx.text(QStringLiteral("Units"), QStringLiteral("الوحدات")));
    _tabs->setTabText(1, ctx.text(QStringLiteral("Unit Conversions"), QStringLiteral("تحويلات الوحدات")));
    _add->setToolTip(ctx.text(QStringLiteral("Add"), QStringLiteral("إضافة")));
    _unitsEmpty->titleText()->setText(ctx.text(QStringLiteral("No units found"), QStringLiteral("لا توجد وحدات")));
    _unitsEmpty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Unit"), QStringLiteral("إضافة وحدة")));
    _conversionsEmpty->titleText()->setText(ctx.text(QStringLiteral("Unit Conversions"), QStringLiteral("تحويلات الوحدات")));
    _conversionsEmpty->subtitleText()->setText(
        ctx.text(QStringLiteral("Allow selling in alternative units"), QStringLiteral("السماح بالبيع بوحدات بديلة")));
}

void UnitListScreen::_refreshUnits()
{
    const auto snapshot = _scope ? _scope->read(unitListProvider) : StreamSnapshot<std::vector<Unit>>{};
    if (snapshot.error) {
        _unitStates->showError(errorLine(ResponsiveContext(this), *snapshot.error));
        return;
    }
    if (!snapshot.data) {
        _unitStates->showLoading();
        return;
    }
    static_cast<AdaptiveItemGrid<Unit> *>(_unitGrid)->setItems(*snapshot.data);
    if (snapshot.data->empty())
        _unitStates->showEmpty();
    else
        _unitStates->showContent();
}

void UnitListScreen::_refreshConversions()
{
    const auto snapshot =
        _scope ? _scope->read(_unitConversionsProvider) : StreamSnapshot<std::vector<UnitConversion>>{};
    if (snapshot.error) {
        _conversionStates->showError(errorLine(ResponsiveContext(this), *snapshot.error));
        return;
    }
    if (!snapshot.data) {
        _conversionStates->showLoading();
        return;
    }
    static_cast<AdaptiveItemGrid<UnitConversion> *>(_conversionGrid)->setItems(*snapshot.data);
    if (snapshot.data->empty())
        _conversionStates->showEmpty();
    else
        _conversionStates->showContent();
}

QWidget *UnitListScreen::_buildUnitTile(const Unit &unit, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const QString shortName = unit.shortName.value_or(QString());
    auto *tile = new VListTile({.icon = kRuler, .title = UnitL10n::localizedName(unit, ctx.isRtl()), .subtitle = shortName,
                                .onTap = whileAlive(this, [this, unit] { _showAddEditSheet(unit); })},
                               parent);
    tile->setObjectName(QStringLiteral("unitTile:") + unit.id);
    if (!shortName.isEmpty()) {
        auto *badge = new VStatusBadge(shortName, {.variant = VBadgeVariant::info});
        badge->setObjectName(QStringLiteral("unitShortBadge"));
        tile->addTrailing(badge);
    }
    auto *edit = new VIconButton(VIconData::edit, whileAlive(this, [this, unit] { _showAddEditSheet(unit); }),
                                 {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))});
    edit->setObjectName(QStringLiteral("unitEdit"));
    tile->addTrailing(edit);
    auto *remove = new VIconButton(VIconData::trash, whileAlive(this, [this, unit] { _confirmDelete(unit); }),
                                   {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                    .color = ctx.theme()->palette.error});
    remove->setObjectName(QStringLiteral("unitDelete"));
    tile->addTrailing(remove);
    return tile;
}

QString UnitListScreen::conversionUnitName(const QString &unitId) const
{
    const ResponsiveContext ctx(this);
    for (const Unit &unit : _units()) {
        if (unit.id == unitId)
            return UnitL10n::localizedName(unit, ctx.isRtl());
    }
    return unitId;
}

QWidget *UnitListScreen::_buildConversionTile(const UnitConversion &conversion, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const QString title = conversionUnitName(conversion.fromUnitId) + QStringLiteral("  ->  ")
                          + conversionUnitName(conversion.toUnitId);
    const QString subtitle = ctx.text(QStringLiteral("Conversion Factor"), QStringLiteral("معامل التحويل"))
                             + QStringLiteral(": ") + UnitForm::factorText(conversion.conversionFactor);
    auto *tile = new VListTile({.icon = kSwap, .title = title, .subtitle = subtitle}, parent);
    tile->setObjectName(QStringLiteral("conversionTile:") + QString::number(conversion.id));
    auto *remove = new VIconButton(VIconData::trash, whileAlive(this, [this, conversion] { _confirmDeleteConversion(conversion); }),
                                   {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                    .color = ctx.theme()->palette.error});
    remove->setObjectName(QStringLiteral("conversionDelete"));
    tile->addTrailing(remove);
    return tile;
}

void UnitListScreen::_onAdd()
{
    // The tab is read when the button is pressed.
    if (_tabs->currentIndex() == 1)
        _showAddConversionSheet();
    else
        _showAddEditSheet();
}

void UnitListScreen::_showAddEditSheet(std::optional<Unit> unit)
{
    if (!_scope)
        return;
    UnitFormSheet::open(this, std::move(unit), _scope->read(unitRepositoryProvider));
}

void UnitListScreen::_showAddConversionSheet()
{
    if (!_scope)
        return;
    // The units the list holds now, narrowed by its search.
    std::vector<Unit> units = _units();
    if (units.size() < 2) {
        VToast::show(this, ResponsiveContext(this).text(QStringLiteral("No units found"), QStringLiteral("لا توجد وحدات")));
        return;
    }
    UnitConversionSheet::open(this, std::move(units), _scope->read(unitConversionRepositoryProvider));
}

QCoro::Task<void> UnitListScreen::_confirmDelete(Unit unit)
{
    QPointer<UnitListScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString deleted = ctx.text(QStringLiteral("Unit deleted"), QStringLiteral("تم حذف الوحدة"));
    const QString errorPrefix = errorLine(ctx, QString());
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this unit?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذه الوحدة؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    std::shared_ptr<UnitRepository> repository = self->_scope->read(unitRepositoryProvider);
    try {
        auto removing = repository->remove(unit.id);
        co_await removing;
    } catch (...) {
        if (self)
            VToast::show(self, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
        co_return;
    }
    if (self)
        VToast::show(self, deleted);
}

QCoro::Task<void> UnitListScreen::_confirmDeleteConversion(UnitConversion conversion)
{
    QPointer<UnitListScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString deleted = ctx.text(QStringLiteral("Unit conversion deleted"), QStringLiteral("تم حذف تحويل الوحدات"));
    const QString errorPrefix = errorLine(ctx, QString());
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this conversion?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا التحويل؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    std::shared_ptr<UnitConversionRepository> repository = self->_scope->read(unitConversionRepositoryProvider);
    try {
        auto removing = repository->remove(conversion.id);
        co_await removing;
    } catch (...) {
        if (self)
            VToast::show(self, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
        co_return;
    }
    if (self)
        VToast::show(self, deleted);
}

} // namespace velmora
