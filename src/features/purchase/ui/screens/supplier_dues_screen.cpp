#include "features/purchase/ui/screens/supplier_dues_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "features/purchase/ui/widgets/supplier_dues_active_chips.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

const ScreenRegistration supplierDuesScreens{
    {"/supplier-dues", [](const RouteMatch &) -> QWidget * { return new SupplierDuesScreen; }},
};

constexpr int kSavedToastMs = 2000;
constexpr MaterialIcon kDuesIcon{0xe8e5};    // trending_up: dues outstanding
constexpr MaterialIcon kSettledIcon{0xe86c}; // check_circle: nothing owed

} // namespace

SupplierDuesScreen::SupplierDuesScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("supplierDues"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _viewMode = new ListViewModeAction(screenKey, ListViewModeAction::defaultModes(), _bar);
    _filterAction = new FilterAppBarAction(whileAlive(this, [this] { openFilter(); }), _bar);
    _bar->addTrailing(appBarActionRow({_viewMode, _filterAction}, _bar));
    layout->addWidget(_bar);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);

    _errorBlock = new QWidget(_body);
    {
        auto *column = new QVBoxLayout(_errorBlock);
        column->addStretch(1);
        column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, kit.danger, _errorBlock), 0, Qt::AlignHCenter);
        _errorTitle = new VText(QString(), theme->textTheme.titleMedium.withWeight(700), _errorBlock);
        _errorTitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorTitle);
        _errorText = new VText(QString(), theme->textTheme.bodyMedium.withColor(kit.muted), _errorBlock);
        _errorText->setObjectName(QStringLiteral("duesError"));
        _errorText->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorText);
        _retry = new VButton(QString(), whileAlive(this, [this] { refresh(); }), {.variant = VButtonVariant::outlined}, _errorBlock);
        _retry->setObjectName(QStringLiteral("duesRetry"));
        column->addWidget(_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    _body->addWidget(_errorBlock);

    _reportView = new QWidget(_body);
    auto *report = new QVBoxLayout(_reportView);
    report->setContentsMargins(0, 0, 0, 0);
    report->setSpacing(0);
    _strip = new SavedFiltersStrip(
        screenKey, _filter.toJson(), !_filter.isEmpty(),
        whileAlive(this, [this](SavedFilter preset) { _applyPreset(std::move(preset)); }),
        whileAlive(this, [this] { _openSaveSheet(); }),
        whileAlive(this, [this] { showManageSavedFiltersSheet(this, screenKey); }),
        _reportView);
    report->addWidget(_strip);
    _chips = new SupplierDuesActiveChips(_filter, whileAlive(this, [this](SupplierDuesFilterState next) { _applyFilter(std::move(next)); }), _reportView);
    report->addWidget(_chips);
    _summary = new QWidget(_reportView);
    _summary->setObjectName(QStringLiteral("duesSummary"));
    report->addWidget(_summary);
    _buildSummaryCard();

    _list = new QStackedWidget(_reportView);
    auto *grid = new AdaptiveItemGrid<SupplierDueSummary>(
        screenKey, {},
        whileAlive(this, [this](const SupplierDueSummary &due, QWidget *parent) -> QWidget * {
            return new SupplierDueCard(due, whileAlive(this, [this](const SupplierDueSummary &d) {
                if (auto router = AppRouter::of(this))
                    router->pushNamed(QStringLiteral("supplier-due-detail"), {{QStringLiteral("id"), d.contactId}}, {}, QVariant(d.name));
            }), parent);
        }),
        QMarginsF(16, 4, 16, 24), std::nullopt, _list);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("duesGrid"));
    auto fitTiles = [grid](ListViewMode mode) { grid->setChildAspectRatio(mode == ListViewMode::grid3 ? 1.05 : 1.3); };
    fitTiles(_grid->mode());
    connect(_grid, &AdaptiveItemGridBase::modeChanged, this, fitTiles);
    _list->addWidget(_grid);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::people, .tone = VEmptyTone::neutral}, _list);
    _empty->setObjectName(QStringLiteral("duesEmpty"));
    _list->addWidget(_empty);
    report->addWidget(_list, 1);
    _body->addWidget(_reportView);
    layout->addWidget(_body, 1);

    // The desktop's refresh: what a pull on the list does on a touch screen.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] { refresh(); });

    if (_scope) {
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(whileAlive(this, [this](const auto &) { _retranslate(); })));
        _watch = _scope->listen(
            supplierDuesProvider,
            whileAlive(this, [this](const std::optional<QFuture<std::vector<SupplierDueSummary>>> &, const QFuture<std::vector<SupplierDueSummary>> &next) { _listen(next); }),
            true);
    }
    _retranslate();
    _applyFilter(_filter);
}

SupplierDuesScreen::~SupplierDuesScreen() = default;

void SupplierDuesScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Supplier Dues Report"), QStringLiteral("تقرير مستحقات الموردين")));
    _errorTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    _retry->setLabel(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No supplier dues found"), QStringLiteral("لا توجد مستحقات موردين")));
    _chips->setFilter(_filter);
    _showReport();
}

void SupplierDuesScreen::_listen(const QFuture<std::vector<SupplierDueSummary>> &reading)
{
    const int generation = ++_generation;
    // Only the first reading shows the placeholder; a reload keeps what is shown until it lands.
    if (!_rows && !_error)
        _body->setCurrentWidget(_shimmer);
    _await(reading, generation);
}

QCoro::Task<void> SupplierDuesScreen::_await(QFuture<std::vector<SupplierDueSummary>> reading, int generation)
{
    QPointer<SupplierDuesScreen> self(this);
    std::optional<std::vector<SupplierDueSummary>> rows;
    std::optional<QString> error;
    try {
        rows = co_await reading;
    } catch (...) {
        error = exceptionText(std::current_exception());
        debugLog(QStringLiteral("SupplierDuesScreen"), *error);
    }
    if (!self || self->_generation != generation)
        co_return;
    if (rows) {
        self->_rows = std::move(rows);
        self->_error.reset();
    } else {
        self->_error = error;
    }
    self->_showReport();
}

void SupplierDuesScreen::refresh()
{
    if (_scope)
        _scope->invalidate(supplierDuesProvider);
}

void SupplierDuesScreen::_applyFilter(SupplierDuesFilterState filter)
{
    _filter = std::move(filter);
    _strip->setCurrentJson(_filter.toJson());
    _strip->setCanSave(!_filter.isEmpty());
    _chips->setFilter(_filter);
    _filterAction->setActiveCount(_filter.activeCount());
    _showReport();
}

void SupplierDuesScreen::_showReport()
{
    if (_error) {
        _errorText->setText(*_error);
        _body->setCurrentWidget(_errorBlock);
        return;
    }
    if (!_rows)
        return;
    _report = supplierDuesReport(*_rows, _filter);
    _buildSummaryCard();
    _buildDuesSliver();
    _body->setCurrentWidget(_reportView);
}

void SupplierDuesScreen::_buildSummaryCard()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const double total = _report.total;
    const bool owed = total > 0.01;
    _totalColor = owed ? LedgerAccents::owed : LedgerAccents::settled;
    if (!_summary->layout()) {
        auto *outer = new QVBoxLayout(_summary);
        outer->setContentsMargins(16, 8, 16, 8);
        auto *card = new QFrame(_summary);
        card->setObjectName(QStringLiteral("duesSummaryCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        _summaryIcon = new MaterialIconView(kDuesIcon, 32, _totalColor, card);
        row->addWidget(_summaryIcon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        _summaryLabel = new VText(QString(), theme->textTheme.labelMedium.withColor(kit.muted), card);
        texts->addWidget(_summaryLabel);
        _summaryTotal = new VText(QString(), kit::textStyle(AppTypeSize::display + 6, 800, 1.2, _totalColor), card);
        _summaryTotal->setObjectName(QStringLiteral("duesTotal"));
        _summaryTotal->setLayoutDirection(Qt::LeftToRight);
        _summaryTotal->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
        texts->addWidget(_summaryTotal);
        row->addLayout(texts, 1);
        auto *countBox = new QFrame(card);
        countBox->setObjectName(QStringLiteral("duesCountPill"));
        countBox->setAttribute(Qt::WA_StyledBackground);
        auto *countRow = new QHBoxLayout(countBox);
        countRow->setContentsMargins(10, 4, 10, 4);
        _summaryCount = new VText(QString(), kit::textStyle(AppTypeSize::small, 700, 1.3, kit.text), countBox);
        _summaryCount->setObjectName(QStringLiteral("duesCount"));
        countRow->addWidget(_summaryCount);
        row->addWidget(countBox, 0, Qt::AlignVCenter);
        outer->addWidget(card);
    }
    auto *card = _summary->findChild<QFrame *>(QStringLiteral("duesSummaryCard"));
    card->setStyleSheet(QString(QStringLiteral("#duesSummaryCard { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::tile)
                                + QStringLiteral(" }"))
                            .arg(LedgerAccents::tint(_totalColor, 0.08).name(QColor::HexArgb), LedgerAccents::tint(_totalColor, 0.3).name(QColor::HexArgb)));
    auto *countBox = _summary->findChild<QFrame *>(QStringLiteral("duesCountPill"));
    countBox->setStyleSheet(QString(QStringLiteral("#duesCountPill { background: %1; ") + cssRadius(AppCorner::pill * 2) + QStringLiteral(" }"))
                                .arg(LedgerAccents::tint(_totalColor, 0.15).name(QColor::HexArgb)));
    _summaryIcon->setIcon(owed ? kDuesIcon : kSettledIcon);
    _summaryIcon->setColor(_totalColor);
    _summaryLabel->setText(ctx.l10n()->totalOutstanding());
    _summaryTotal->setText(Formatters::amount(std::abs(total)));
    _summaryTotal->setTextStyle(kit::textStyle(AppTypeSize::display + 6, 800, 1.2, _totalColor));
    _summaryCount->setText(QString::number(_report.owingCount) + QLatin1Char(' ') + ctx.l10n()->suppliersWithDues());
}

void SupplierDuesScreen::_buildDuesSliver()
{
    static_cast<AdaptiveItemGrid<SupplierDueSummary> *>(_grid)->setItems(_report.rows);
    _list->setCurrentWidget(_report.rows.empty() ? static_cast<QWidget *>(_empty) : _grid);
}

void SupplierDuesScreen::openFilter()
{
    // Counted over the last list read; none yet (or a failed first read) counts 0.
    const int count = _rows ? supplierDuesMatchCount(*_rows, _filter) : 0;
    _openFilterSheet(count);
}

QCoro::Task<void> SupplierDuesScreen::_openFilterSheet(int matchCount)
{
    QPointer<SupplierDuesScreen> self(this);
    auto asking = showSupplierDuesFilterPage(this, _filter, matchCount);
    const std::optional<SupplierDuesFilterState> chosen = co_await asking;
    if (self && chosen)
        self->_applyFilter(*chosen);
}

void SupplierDuesScreen::_applyPreset(SavedFilter preset)
{
    _applyFilter(SupplierDuesFilterState::fromJson(preset.filterJson));
    if (!_scope)
        return;
    [](std::shared_ptr<SavedFiltersController> c, QString id) -> QCoro::Task<void> {
        try {
            auto touching = c->touchLastUsed(id);
            co_await touching;
        } catch (...) {
            debugLog(QStringLiteral("SupplierDuesScreen"), exceptionText(std::current_exception()));
        }
    }(_scope->read(savedFiltersControllerProvider), preset.id);
}

QCoro::Task<void> SupplierDuesScreen::_openSaveSheet()
{
    QPointer<SupplierDuesScreen> self(this);
    const bool rtl = sheetIsRtl(this);
    auto asking = showSaveFilterSheet(this);
    const std::optional<SaveFilterResult> chosen = co_await asking;
    if (!self || !chosen || !self->_scope)
        co_return;
    auto controller = self->_scope->read(savedFiltersControllerProvider);
    try {
        auto creating = controller->create(screenKey, chosen->name, self->_filter.toJson(), chosen->icon, chosen->color);
        co_await creating;
    } catch (...) {
        debugLog(QStringLiteral("SupplierDuesScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    self->_toast(rtl ? QStringLiteral("تم حفظ الفلتر") : QStringLiteral("Filter saved"));
}

void SupplierDuesScreen::_toast(const QString &message)
{
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = kSavedToastMs, .kind = VToastKind::ok});
}

bool SupplierDuesScreen::showsLoading() const
{
    return _body->currentWidget() == _shimmer;
}

bool SupplierDuesScreen::showsEmptyState() const
{
    return _body->currentWidget() == _reportView && _list->currentWidget() == _empty;
}

QString SupplierDuesScreen::errorText() const
{
    return _body->currentWidget() == _errorBlock ? _errorText->text() : QString();
}

QString SupplierDuesScreen::totalText() const
{
    return _summaryTotal->text();
}

QString SupplierDuesScreen::countText() const
{
    return _summaryCount->text();
}

QList<SupplierDueCard *> SupplierDuesScreen::cards() const
{
    QList<SupplierDueCard *> out;
    for (int index : _grid->builtIndexes())
        if (auto *card = qobject_cast<SupplierDueCard *>(_grid->itemWidget(index)))
            out << card;
    return out;
}

void SupplierDuesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

} // namespace velmora
