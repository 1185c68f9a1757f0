#include "features/vouchers/ui/screens/voucher_list_screen.h"

#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_engine.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/while_alive.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/ui/widgets/voucher_card.h"
#include "features/vouchers/ui/widgets/voucher_type_chip.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_toast.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;

const ScreenRegistration voucherListScreens{
    {"/vouchers", [](const RouteMatch &) -> QWidget * { return new VoucherListScreen; }},
};

QScrollArea *chipStrip(QWidget *row, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(46);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(row);
    return scroll;
}

// The push the resync asks for runs by itself; its failure is the engine's to report.
QCoro::Task<void> pushNow(std::shared_ptr<SyncEngine> engine)
{
    try {
        auto pushing = engine->pushPending();
        co_await pushing;
    } catch (...) {
        debugLog(QStringLiteral("VoucherList"), QStringLiteral("push after resync failed: ") + exceptionText(std::current_exception()));
    }
}

// A row of the new-voucher menu.
class MenuRow : public TapArea {
public:
    MenuRow(const VoucherMenuEntry &entry, MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
        : TapArea(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("voucherMenu:") + entry.route);
        const ResponsiveContext ctx(parent);
        const KitColors k = ctx.theme()->kit;
        const TextTheme &texts = ctx.theme()->textTheme;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 8, 4, 8);
        row->setSpacing(14);
        auto *tile = new OutlinedBox({.fill = kit::withOpacity(entry.color, 0.12), .radius = AppCorner::card}, this);
        tile->setFixedSize(44, 44);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(new MaterialIconView(icon, 22, entry.color, tile), 0, Qt::AlignCenter);
        row->addWidget(tile);
        auto *texts2 = new QVBoxLayout;
        texts2->setSpacing(2);
        auto *title = new VText(entry.title, texts.bodyLarge.withWeight(600).withColor(k.text), this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts2->addWidget(title);
        auto *subtitle = new VText(entry.subtitle, texts.bodySmall.withColor(k.muted), this);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts2->addWidget(subtitle);
        row->addLayout(texts2, 1);
    }
};

// The list's grid reads the vouchers where the list provider keeps them: a list of a hundred
// thousand vouchers is not copied for every delivery.
class VoucherGrid : public AdaptiveItemGridBase {
public:
    using CardBuilder = std::function<QWidget *(const Voucher &voucher, QWidget *parent)>;

    VoucherGrid(CardBuilder build, const QMarginsF &padding, QWidget *parent)
        : AdaptiveItemGridBase(QStringLiteral("vouchers"), parent), _build(std::move(build))
    {
        setPadding(padding);
        setSource(0, [](int, QWidget *) -> QWidget * { return nullptr; });
    }

    void showRows(std::shared_ptr<VoucherListNotifier> rows)
    {
        const int count = rows->state().data ? int(rows->state().data->size()) : 0;
        CardBuilder build = _build;
        setSource(count, [rows, build](int index, QWidget *parent) -> QWidget * {
            const auto &data = rows->state().data;
            // The notifier holds new rows a moment before the grid is told; what is built then
            // is replaced when it is.
            if (!data || index >= int(data->size()))
                return new QWidget(parent);
            return build((*data)[size_t(index)], parent);
        });
    }

private:
    CardBuilder _build;
};

} // namespace

VoucherListScreen::VoucherListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("vouchers"));
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Voucher List"), QStringLiteral("قائمة القيود")), this);
    auto *barBox = new QWidget(_bar);
    barBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _barRow = new QHBoxLayout(barBox);
    _barRow->setContentsMargins(0, 0, 8, 0);
    _barRow->setSpacing(4);
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        if (_scope && _searchShown)
            _scope->notifier(voucherSearchProvider)->set(text);
    }), {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = 300}, barBox);
    _search->setObjectName(QStringLiteral("voucherSearch"));
    _search->hide();
    _barRow->addWidget(_search, 1);
    _barSpacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    _barRow->addItem(_barSpacer);
    _refresh = new VIconButton(VIconData::sync, whileAlive(this, [this] {
        if (_scope)
            _scope->invalidate(voucherListProvider);
    }), {.tooltip = ctx.text(QStringLiteral("Refresh"), QStringLiteral("تحديث"))}, barBox);
    _refresh->setObjectName(QStringLiteral("voucherRefresh"));
    _barRow->addWidget(_refresh);
    _modeAction = new ListViewModeAction(QStringLiteral("vouchers"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, barBox);
    _barRow->addWidget(_modeAction);
    _searchToggle = new VIconButton(VIconData::search, whileAlive(this, [this] {
        toggleSearch();
    }), {.tooltip = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث"))}, barBox);
    _searchToggle->setObjectName(QStringLiteral("voucherSearchToggle"));
    _barRow->addWidget(_searchToggle);
    _bar->addWidget(barBox);
    layout->addWidget(_bar);

    auto *typeHolder = new QWidget;
    _typeRow = new QHBoxLayout(typeHolder);
    _typeRow->setContentsMargins(16, 6, 16, 4);
    _typeRow->setSpacing(8);
    layout->addWidget(chipStrip(typeHolder, this));
    auto *statusHolder = new QWidget;
    _statusRow = new QHBoxLayout(statusHolder);
    _statusRow->setContentsMargins(16, 2, 16, 6);
    _statusRow->setSpacing(8);
    layout->addWidget(chipStrip(statusHolder, this));
    _buildChips();

    _body = new QStackedWidget(this);
    auto *loading = new QWidget(_body);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(16, 8, 16, 8);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, loading);
    loadingColumn->addWidget(_shimmer);
    loadingColumn->addStretch(1);
    _body->addWidget(loading);

    _error = new QWidget(_body);
    _error->setObjectName(QStringLiteral("voucherListError"));
    auto *errorColumn = new QVBoxLayout(_error);
    errorColumn->addStretch(1);
    errorColumn->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, ctx.theme()->colorScheme.error, _error), 0,
                           Qt::AlignHCenter);
    auto *errorTitle = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")), texts.titleMedium.withWeight(600).withColor(k.text), _error);
    errorTitle->setAlignment(Qt::AlignHCenter);
    errorColumn->addWidget(errorTitle);
    _errorText = new VText(QString(), texts.bodySmall.withColor(k.muted), _error);
    _errorText->setAlignment(Qt::AlignHCenter);
    errorColumn->addWidget(_errorText);
    auto *retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), whileAlive(this, [this] {
        if (_scope)
            _scope->invalidate(voucherListProvider);
    }), {.variant = VButtonVariant::outlined}, _error);
    retry->setObjectName(QStringLiteral("voucherListRetry"));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(2);
    _body->addWidget(_error);

    _empty = new VEmptyState(ctx.text(QStringLiteral("No vouchers found"), QStringLiteral("لا توجد قيود")),
                             {.icon = MaterialIcon::receipt, .tone = VEmptyTone::neutral}, _body);
    _empty->setObjectName(QStringLiteral("voucherListEmpty"));
    _body->addWidget(_empty);

    auto *grid = new VoucherGrid(
        [this](const Voucher &v, QWidget *gridParent) -> QWidget * {
            const QString id = v.id;
            return new VoucherCard(
                v,
                whileAlive(this, [this, id] {
                    if (auto router = AppRouter::of(this)) {
                        auto pushed = router->pushNamed(QStringLiteral("voucher-detail"), {{QStringLiteral("id"), id}});
                        Q_UNUSED(pushed);
                    }
                }),
                whileAlive(this, [this, v] { resync(v); }),
                gridParent);
        },
        QMarginsF(16, 8, 16, 88), _body);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("voucherGrid"));
    connect(_grid, &AdaptiveItemGridBase::modeChanged, this, [this](ListViewMode) { _applyAspect(); });
    _applyAspect();
    _body->addWidget(_grid);
    layout->addWidget(_body, 1);

    _add = new VButton(QString(), whileAlive(this, [this] {
        showVoucherMenu();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("voucherAdd"));
    _add->setToolTip(ctx.text(QStringLiteral("New Voucher"), QStringLiteral("قيد جديد")));
    _add->setFixedSize(56, 56);
    _add->raise();

    if (_scope) {
        _scope->watch(this, voucherListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Voucher>> &) { _showList(); }));
        _scope->watch(this, voucherTypeFilterProvider, whileAlive(this, [this](const std::optional<QString> &) { _refreshChips(); }));
        _scope->watch(this, voucherStatusFilterProvider, whileAlive(this, [this](const std::optional<QString> &) { _refreshChips(); }));
    }
}

VoucherListScreen::~VoucherListScreen() = default;

void VoucherListScreen::_applyAspect()
{
    const ListViewMode mode = _grid->mode();
    _grid->setChildAspectRatio(mode == ListViewMode::grid3 ? 1.05 : 1.3);
}

void VoucherListScreen::_buildChips()
{
    const ResponsiveContext ctx(this);
    const AppLocalizations &l10n = *ctx.l10n();
    const auto setType = [this](std::optional<QString> type) {
        return whileAlive(this, [this, type] {
            if (_scope)
                _scope->notifier(voucherTypeFilterProvider)->set(type);
        });
    };
    const auto setStatus = [this](std::optional<QString> status) {
        return whileAlive(this, [this, status] {
            if (_scope)
                _scope->notifier(voucherStatusFilterProvider)->set(status);
        });
    };
    const QString all = ctx.text(QStringLiteral("View All"), QStringLiteral("عرض الكل"));
    auto *allTypes = new VoucherTypeChip(all, false, setType(std::nullopt), std::nullopt, _typeRow->parentWidget());
    _typeChips << allTypes;
    for (const QString &type : {VoucherType::receipt, VoucherType::payment, VoucherType::journal, VoucherType::contra})
        _typeChips << new VoucherTypeChip(voucherTypeLabel(l10n, type), false, setType(type), voucherTypeColor(type), _typeRow->parentWidget());
    for (auto *chip : _typeChips)
        _typeRow->addWidget(chip);
    _typeRow->addStretch(1);

    _statusChips << new VoucherTypeChip(all, false, setStatus(std::nullopt), std::nullopt, _statusRow->parentWidget());
    _statusChips << new VoucherTypeChip(ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), false, setStatus(VoucherStatus::draft),
                                        VoucherColors::amber, _statusRow->parentWidget());
    _statusChips << new VoucherTypeChip(ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمد")), false,
                                        setStatus(VoucherStatus::approved), VoucherColors::green, _statusRow->parentWidget());
    _statusChips << new VoucherTypeChip(ctx.text(QStringLiteral("Reversed"), QStringLiteral("معكوس")), false,
                                        setStatus(VoucherStatus::reversed), VoucherColors::slate, _statusRow->parentWidget());
    for (auto *chip : _statusChips)
        _statusRow->addWidget(chip);
    _statusRow->addStretch(1);
    _refreshChips();
}

void VoucherListScreen::_refreshChips()
{
    if (!_scope)
        return;
    const std::optional<QString> type = _scope->read(voucherTypeFilterProvider);
    const std::optional<QString> status = _scope->read(voucherStatusFilterProvider);
    static const QList<std::optional<QString>> typeCodes{std::nullopt, VoucherType::receipt, VoucherType::payment,
                                                          VoucherType::journal, VoucherType::contra};
    static const QList<std::optional<QString>> statusCodes{std::nullopt, VoucherStatus::draft, VoucherStatus::approved,
                                                            VoucherStatus::reversed};
    for (int i = 0; i < _typeChips.size(); ++i)
        _typeChips[i]->setSelected(typeCodes[i] == type);
    for (int i = 0; i < _statusChips.size(); ++i)
        _statusChips[i]->setSelected(statusCodes[i] == status);
}

void VoucherListScreen::_showList()
{
    if (!_scope)
        return;
    // The notifier's own state, read in place: a copy of a long list costs a frame.
    std::shared_ptr<VoucherListNotifier> rows = _scope->notifier(voucherListProvider);
    const StreamSnapshot<std::vector<Voucher>> &snapshot = rows->state();
    if (snapshot.error) {
        _errorText->setText(*snapshot.error);
        _body->setCurrentWidget(_error);
        return;
    }
    if (!snapshot.data) {
        _body->setCurrentIndex(0);
        return;
    }
    const bool empty = snapshot.data->empty();
    static_cast<VoucherGrid *>(_grid)->showRows(rows);
    _body->setCurrentWidget(empty ? static_cast<QWidget *>(_empty) : _grid);
}

QWidget *VoucherListScreen::currentBody() const
{
    return _body->currentWidget();
}

QList<VoucherCard *> VoucherListScreen::shownCards() const
{
    return builtItemsOf<VoucherCard>(_grid);
}

void VoucherListScreen::toggleSearch()
{
    _searchShown = !_searchShown;
    // A tool bar shows and hides its items through their actions, not through the widgets.
    for (QAction *action : _bar->actions())
        if (_bar->widgetForAction(action) == _bar->titleLabel())
            action->setVisible(!_searchShown);
    _search->setVisible(_searchShown);
    _barSpacer->changeSize(0, 0, _searchShown ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
    _barRow->invalidate();
    _searchToggle->setIcon(_searchShown ? VIconData::close : VIconData::search);
    if (_searchShown) {
        // The field shows the search the list is narrowed by.
        if (_scope)
            _search->controller()->setText(_scope->read(voucherSearchProvider));
        if (QWidget *editor = _search->editor())
            editor->setFocus();
    } else {
        // Closing the search shows the whole list again.
        if (_scope)
            _scope->notifier(voucherSearchProvider)->set(QString());
    }
}

QList<VoucherMenuEntry> VoucherListScreen::menuEntries() const
{
    const AppLocalizations &l10n = *ResponsiveContext(this).l10n();
    return {
        {QStringLiteral("quick-receipt"), l10n.quickReceipt(), l10n.quickReceiptDesc(), VoucherColors::green},
        {QStringLiteral("quick-payment"), l10n.quickPayment(), l10n.quickPaymentDesc(), VoucherColors::red},
        {QStringLiteral("quick-income"), l10n.quickIncome(), l10n.quickIncomeDesc(), VoucherColors::green},
        {QStringLiteral("quick-expense"), l10n.quickExpense(), l10n.quickExpenseDesc(), VoucherColors::amber},
        {QStringLiteral("journal-entry"), l10n.choose(QStringLiteral("Journal Entry"), QStringLiteral("قيد يومية")),
         l10n.choose(QStringLiteral("Voucher Items"), QStringLiteral("بنود القيد")), VoucherColors::blue},
    };
}

QCoro::Task<void> VoucherListScreen::showVoucherMenu()
{
    QPointer<VoucherListScreen> self(this);
    const ResponsiveContext ctx(this);
    auto *sheet = new QWidget(this);
    sheet->setObjectName(QStringLiteral("voucherMenu"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(4);
    column->addWidget(new VText(ctx.text(QStringLiteral("New Voucher"), QStringLiteral("قيد جديد")),
                                ctx.theme()->textTheme.titleMedium.withWeight(700).withColor(ctx.theme()->kit.text), sheet));
    const QList<VoucherMenuEntry> entries = menuEntries();
    const MaterialIcon icons[] = {VoucherIcons::arrowIn, VoucherIcons::arrowOut, VoucherIcons::arrowIn, VoucherIcons::arrowOut,
                                  MaterialIcon::editNote};
    for (int i = 0; i < entries.size(); ++i) {
        if (i == 4) {
            auto *divider = new QFrame(sheet);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        QPointer<QWidget> sheetGuard(sheet);
        const QString route = entries[i].route;
        column->addWidget(new MenuRow(entries[i], icons[i], [sheetGuard, route] {
            if (sheetGuard)
                if (auto *layer = VModalLayer::of(sheetGuard))
                    layer->finish(route);
        }, sheet));
    }
    auto choosing = VBottomSheet::show<QString>(this, sheet, {.dragHandle = true});
    const std::optional<QString> route = co_await choosing;
    if (!self || !route)
        co_return;
    if (auto router = AppRouter::of(self)) {
        auto pushed = router->pushNamed(*route);
        Q_UNUSED(pushed);
    }
}

QCoro::Task<void> VoucherListScreen::resync(Voucher voucher)
{
    QPointer<VoucherListScreen> self(this);
    if (!_scope)
        co_return;
    VoucherResyncResult result;
    try {
        auto repository = _scope->read(voucherRepositoryProvider);
        auto resyncing = repository->resync(voucher.id);
        result = co_await resyncing;
    } catch (...) {
        result = {VoucherResyncOutcome::failed, exceptionText(std::current_exception())};
    }
    if (result.outcome == VoucherResyncOutcome::requeued) {
        if (self && self->_scope) {
            try {
                pushNow(self->_scope->read(syncEngineProvider));
            } catch (...) {
                debugLog(QStringLiteral("VoucherList"), QStringLiteral("no sync engine: ") + exceptionText(std::current_exception()));
            }
        }
    }
    if (!self)
        co_return;
    QString message;
    VToastKind kind = VToastKind::neutral;
    switch (result.outcome) {
    case VoucherResyncOutcome::requeued:
        message = QStringLiteral("تمت إعادة جدولة المزامنة — جارٍ الرفع…");
        kind = VToastKind::ok;
        break;
    case VoucherResyncOutcome::alreadySynced:
        message = QStringLiteral("القيد متزامن مسبقاً");
        kind = VToastKind::info;
        break;
    case VoucherResyncOutcome::notFound:
        message = QStringLiteral("لم يُعثر على القيد محلياً");
        kind = VToastKind::warn;
        break;
    case VoucherResyncOutcome::failed:
        message = QStringLiteral("فشلت إعادة المزامنة: ") + result.error.value_or(QStringLiteral("سبب غير معروف"));
        kind = VToastKind::danger;
        break;
    }
    VToast::show(self, message, {.durationMs = 3000, .kind = kind});
}

void VoucherListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void VoucherListScreen::_placeAddButton()
{
    const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - _add->width() - kFabMargin;
    _add->move(x, height() - _add->height() - kFabMargin);
    _add->raise();
}

} // namespace velmora
