/*
 * Shows the vouchers as a grid of cards, narrowed by a search and by chips for type and status,
 * with a menu for new vouchers and a resync for a single one. The filters live in providers: the
 * chips and the search field write to them, and the screen watches the list and the two chip
 * filters to redraw itself. A delivery of the list runs _showList, which picks the failure,
 * loading or answer face and points the grid at the notifier's rows without copying them. The bar,
 * chips, faces and grid must exist before the watches start, since the callbacks use them.
 */
#include "features/vouchers/ui/screens/voucher_list_screen.h"

#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_engine.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/while_alive.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/ui/widgets/quick_voucher_sections.h"
#include "features/vouchers/ui/widgets/voucher_card.h"
#include "features/vouchers/ui/widgets/voucher_menu_sheet.h"
#include "features/vouchers/ui/widgets/voucher_type_chip.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/layouts/box_layout.h"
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
#include "shared/widgets/v_read_faces.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_toast.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration voucherListScreens{
    {"/vouchers", [](const RouteMatch &) -> QWidget * { return new VoucherListScreen; }},
};

// The push the resync asks for runs by itself; its failure is the engine's to report.
QCoro::Task<void> pushNow(std::shared_ptr<SyncEngine> engine)
{
    // No one awaits this task, so an exception has to end here, in the log. The engine is held by
    // value in the coroutine's frame and therefore lives until the push is over, even if the list
    // is closed.
    try {
        auto pushing = engine->pushPending();
        co_await pushing;
    } catch (...) {
        debugLog(QStringLiteral("VoucherList"), QStringLiteral("push after resync failed: ") + exceptionText(std::current_exception()));
    }
}

// The list's grid reads the vouchers where the list provider keeps them: a list of a hundred
// thousand vouchers is not copied for every delivery.
class VoucherGrid : public AdaptiveItemGridBase {
public:
    using CardBuilder = std::function<QWidget *(const Voucher &voucher, QWidget *parent)>;

    // Starts with no rows and a builder that makes nothing; the first showRows puts the real
    // source in place.
    VoucherGrid(CardBuilder build, const QMarginsF &padding, QWidget *parent)
        : AdaptiveItemGridBase(QStringLiteral("vouchers"), parent), _build(std::move(build))
    {
        setPadding(padding);
        setSource(0, [](int, QWidget *) -> QWidget * { return nullptr; });
    }

    // Called for each delivery that carries data. The source shares ownership of the notifier, so
    // the rows stay reachable for as long as the grid may still build cards from them.
    void showRows(std::shared_ptr<VoucherListNotifier> rows)
    {
        // The count is fixed here, while the rows are looked up at build time and may have changed
        // by then. If the grid was told 50 and the notifier now holds 48, indexes 48 and 49 get a
        // blank widget instead of a read past the end.
        const int count = rows->state().data ? int(rows->state().data->size()) : 0;
        // The closure takes its own copy of the card builder and so does not need the grid object
        // itself.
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

// Builds the parts in the order they depend on each other: the bar, the chips, the faces, the
// grid, the add button and finally the watches.
VoucherListScreen::VoucherListScreen(QWidget *parent)
    : FilterableListFrame({.screenKey = QStringLiteral("vouchers"),
                           .component = QStringLiteral("VoucherList"),
                           // The bar's own row carries the modes, beside the search and the refresh.
                           .viewModes = QList<ListViewMode>{},
                           .savedFilters = false,
                           .title = {QStringLiteral("Voucher List"), QStringLiteral("قائمة القيود")},
                           .empty = {QStringLiteral("No vouchers found"), QStringLiteral("لا توجد قيود")},
                           .emptyIcon = MaterialIcon::receipt,
                           .emptyName = QStringLiteral("voucherListEmpty"),
                           .gridName = QStringLiteral("voucherGrid")},
                          parent)
{
    setObjectName(QStringLiteral("vouchers"));
    const ResponsiveContext ctx(this);
    _buildBar();

    auto *chips = new QWidget(this);
    auto *chipColumn = columnIn(chips);
    auto *types = new StatusChipStrip(QStringLiteral("voucherTypeFilter"), 46, QMargins(16, 6, 16, 4), chips);
    auto *statuses = new StatusChipStrip(QStringLiteral("voucherStatusFilter"), 46, QMargins(16, 2, 16, 6), chips);
    chipColumn->addWidget(types);
    chipColumn->addWidget(statuses);
    // The chips are created as children of the strips' rows and then added in list order, so that
    // order is also the order on screen.
    _buildChips(types->row(), statuses->row());
    for (auto *chip : _typeChips)
        types->addChip(chip);
    for (auto *chip : _statusChips)
        statuses->addChip(chip);
    // Each chip is built unselected, so a filter that is already set is marked here.
    _refreshChips();

    _buildFaces();
    auto *grid = new VoucherGrid(
        [this](const Voucher &v, QWidget *gridParent) -> QWidget * {
            // The reference points at a row the notifier may replace while the card is still
            // showing, so the callbacks capture copies: the id for opening the voucher and the
            // whole voucher for the resync.
            const QString id = v.id;
            return new VoucherCard(
                v,
                whileAlive(this, [this, id] { openNamed(this, QStringLiteral("voucher-detail"), {{QStringLiteral("id"), id}}); }),
                whileAlive(this, [this, v] { resync(v); }),
                gridParent);
        },
        QMarginsF(16, 8, 16, 88), _bodyStack());
    // The card shape depends on the view mode, so it is set again at each change of mode and once
    // below for the mode the grid starts in.
    connect(grid, &AdaptiveItemGridBase::modeChanged, this, [this](ListViewMode) { _applyAspect(); });
    // Has to come before _applyAspect, which reaches the grid through the frame's grid().
    _placeChipsAndGrid(chips, grid);
    _applyAspect();

    _add = new VButton(QString(), whileAlive(this, [this] {
        showVoucherMenu();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("voucherAdd"));
    _add->setToolTip(ctx.text(QStringLiteral("New Voucher"), QStringLiteral("قيد جديد")));
    // The grid's bottom padding of 88 is 32 more than this height, which gives the last cards room
    // to scroll up from behind the button. Change the two together.
    _add->setFixedSize(56, 56);
    _keepAtEndCorner(_add);
    // The texts are those of the language the screen opened in.
    _retranslate();

    // The callbacks ignore the values they are given and read the current state themselves. The
    // search filter is not watched: the field is filled from it when the search opens. Without a
    // scope nothing is watched and no list is delivered.
    if (auto *scope = _providerScope()) {
        scope->watch(this, voucherListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Voucher>> &) { _showList(); }));
        scope->watch(this, voucherTypeFilterProvider, whileAlive(this, [this](const std::optional<QString> &) { _refreshChips(); }));
        scope->watch(this, voucherStatusFilterProvider, whileAlive(this, [this](const std::optional<QString> &) { _refreshChips(); }));
    }
}

void VoucherListScreen::_buildBar()
{
    const ResponsiveContext ctx(this);
    auto *barBox = new QWidget(appBar());
    // Lets the box take the free width of the tool bar, which the search field or the spacer
    // inside it then fills.
    barBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _barRow = rowIn(barBox, QMargins(0, 0, 8, 0), 4);
    // The text arrives up to 300 ms after the last key, possibly when the search has just been
    // closed. The check on _searchShown drops such a late text, which would otherwise narrow the
    // list again after toggleSearch had cleared the filter.
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        if (_providerScope() && _searchShown)
            _providerScope()->notifier(voucherSearchProvider)->set(text);
    }), {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = 300}, barBox);
    _search->setObjectName(QStringLiteral("voucherSearch"));
    _search->hide();
    _barRow->addWidget(_search, 1);
    // Takes the free width while the search is hidden and so pushes the buttons to the end. The
    // row owns it; the pointer is kept so that toggleSearch can collapse it.
    _barSpacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    _barRow->addItem(_barSpacer);
    // Only marks the list's provider as outdated. The new rows come in through the watch, like any
    // other delivery.
    _refresh = new VIconButton(VIconData::sync, whileAlive(this, [this] {
        if (_providerScope())
            _providerScope()->invalidate(voucherListProvider);
    }), {.tooltip = ctx.text(QStringLiteral("Refresh"), QStringLiteral("تحديث"))}, barBox);
    _refresh->setObjectName(QStringLiteral("voucherRefresh"));
    _barRow->addWidget(_refresh);
    // Uses the frame's screen key, the same "vouchers" string that VoucherGrid hands to its base.
    // Keep the two equal.
    _modeAction = new ListViewModeAction(look().screenKey,
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, barBox);
    _barRow->addWidget(_modeAction);
    _searchToggle = new VIconButton(VIconData::search, whileAlive(this, [this] {
        toggleSearch();
    }), {.tooltip = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث"))}, barBox);
    _searchToggle->setObjectName(QStringLiteral("voucherSearchToggle"));
    _barRow->addWidget(_searchToggle);
    appBar()->addWidget(barBox);
}

// The list's own faces: the shimmer inset like the cards, and a failure that offers a retry.
void VoucherListScreen::_buildFaces()
{
    _setLoadingFace(shimmerFace(_bodyStack(), QMargins(16, 8, 16, 8)));
    const RetryFace failed = retryFace(QStringLiteral("voucherListError"), whileAlive(this, [this] {
        if (_providerScope())
            _providerScope()->invalidate(voucherListProvider);
    }), _bodyStack());
    _error = failed.face;
    failed.retry->setObjectName(QStringLiteral("voucherListRetry"));
    _setErrorFace(_error, failed.text);
}

VoucherListScreen::~VoucherListScreen() = default;

// Cards in three columns get a nearly square shape, 1.05; the list, two-column and compact modes
// share the wider 1.3.
void VoucherListScreen::_applyAspect()
{
    const ListViewMode mode = grid()->mode();
    grid()->setChildAspectRatio(mode == ListViewMode::grid3 ? 1.05 : 1.3);
}

// Fills _typeChips and _statusChips. _refreshChips matches them by position with its own lists of
// codes, so a chip that is added, removed or moved here needs the same change there.
void VoucherListScreen::_buildChips(QWidget *typeRow, QWidget *statusRow)
{
    const ResponsiveContext ctx(this);
    const AppLocalizations &l10n = *ctx.l10n();
    // Makes the callback for one chip, which only stores the code in the provider. The chip does
    // not select itself: the watch on the provider runs _refreshChips, which marks the right one.
    // A code of nullopt removes the filter.
    const auto setType = [this](std::optional<QString> type) {
        return whileAlive(this, [this, type] {
            if (_providerScope())
                _providerScope()->notifier(voucherTypeFilterProvider)->set(type);
        });
    };
    const auto setStatus = [this](std::optional<QString> status) {
        return whileAlive(this, [this, status] {
            if (_providerScope())
                _providerScope()->notifier(voucherStatusFilterProvider)->set(status);
        });
    };
    const QString all = ctx.text(QStringLiteral("View All"), QStringLiteral("عرض الكل"));
    auto *allTypes = new VoucherTypeChip(all, false, setType(std::nullopt), std::nullopt, typeRow);
    _typeChips << allTypes;
    for (const QString &type : {VoucherType::receipt, VoucherType::payment, VoucherType::journal, VoucherType::contra})
        _typeChips << new VoucherTypeChip(voucherTypeLabel(l10n, type), false, setType(type), voucherTypeColor(type), typeRow);

    _statusChips << new VoucherTypeChip(all, false, setStatus(std::nullopt), std::nullopt, statusRow);
    _statusChips << new VoucherTypeChip(ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), false, setStatus(VoucherStatus::draft),
                                        VoucherColors::amber, statusRow);
    _statusChips << new VoucherTypeChip(ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمد")), false,
                                        setStatus(VoucherStatus::approved), VoucherColors::green, statusRow);
    _statusChips << new VoucherTypeChip(ctx.text(QStringLiteral("Reversed"), QStringLiteral("معكوس")), false,
                                        setStatus(VoucherStatus::reversed), VoucherColors::slate, statusRow);
}

// Sets the selection of every chip from the two filter providers, so the chips show what is stored
// there no matter who changed it.
void VoucherListScreen::_refreshChips()
{
    ProviderScope *scope = _providerScope();
    if (!scope)
        return;
    const std::optional<QString> type = scope->read(voucherTypeFilterProvider);
    const std::optional<QString> status = scope->read(voucherStatusFilterProvider);
    // Same order as in _buildChips, with nullopt first for "View All".
    static const QList<std::optional<QString>> typeCodes{std::nullopt, VoucherType::receipt, VoucherType::payment,
                                                          VoucherType::journal, VoucherType::contra};
    static const QList<std::optional<QString>> statusCodes{std::nullopt, VoucherStatus::draft, VoucherStatus::approved,
                                                            VoucherStatus::reversed};
    // With the type filter at payment, the code at index 2 is equal, so the third chip is selected
    // and the other four are cleared. Without a filter, nullopt equals nullopt at index 0 and
    // "View All" is selected.
    for (int i = 0; i < _typeChips.size(); ++i)
        _typeChips[i]->setSelected(typeCodes[i] == type);
    for (int i = 0; i < _statusChips.size(); ++i)
        _statusChips[i]->setSelected(statusCodes[i] == status);
}

void VoucherListScreen::_showList()
{
    if (!_providerScope())
        return;
    // The notifier's own state, read in place: a copy of a long list costs a frame.
    std::shared_ptr<VoucherListNotifier> rows = _providerScope()->notifier(voucherListProvider);
    // A reference into the notifier, which the shared pointer above keeps alive for the length of
    // this method.
    const StreamSnapshot<std::vector<Voucher>> &snapshot = rows->state();
    // The error is checked before the data, so a snapshot that carries both shows the failure. One
    // with neither is still loading.
    if (snapshot.error) {
        _showFailure(*snapshot.error);
        return;
    }
    if (!snapshot.data) {
        _showLoading();
        return;
    }
    const bool empty = snapshot.data->empty();
    // The cast holds because the constructor gives the frame a VoucherGrid. The grid gets its rows
    // before the answer face is shown, so the face does not appear with the previous rows; an
    // empty list goes the same way with a count of 0.
    static_cast<VoucherGrid *>(grid())->showRows(rows);
    _showAnswer(empty);
}

QWidget *VoucherListScreen::currentBody() const
{
    // Relies on the frame's body being a QStackedWidget.
    return static_cast<QStackedWidget *>(_bodyStack())->currentWidget();
}

// Covers only the cards the grid has built, which can be fewer than the rows in the list.
QList<VoucherCard *> VoucherListScreen::shownCards() const
{
    return builtItemsOf<VoucherCard>(grid());
}

// Opens or closes the search field in the bar, in the place of the title. Closing also removes the
// search filter, so the list is never left narrowed by a field the user cannot see.
void VoucherListScreen::toggleSearch()
{
    // Flipped first, because the steps below read the new value and the search callback uses it to
    // drop a text that is still waiting when the search closes.
    _searchShown = !_searchShown;
    // A tool bar shows and hides its items through their actions, not through the widgets.
    for (QAction *action : appBar()->actions())
        if (appBar()->widgetForAction(action) == appBar()->titleLabel())
            action->setVisible(!_searchShown);
    _search->setVisible(_searchShown);
    // Changing a spacer's size does not make its layout recompute, so the row has to be
    // invalidated afterwards. Without that the field would go on sharing the width with the old
    // spacer.
    _barSpacer->changeSize(0, 0, _searchShown ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
    _barRow->invalidate();
    _searchToggle->setIcon(_searchShown ? VIconData::close : VIconData::search);
    if (_searchShown) {
        // The field shows the search the list is narrowed by.
        if (_providerScope())
            _search->controller()->setText(_providerScope()->read(voucherSearchProvider));
        if (QWidget *editor = _search->editor())
            editor->setFocus();
    } else {
        // Closing the search shows the whole list again.
        if (_providerScope())
            _providerScope()->notifier(voucherSearchProvider)->set(QString());
    }
}

// The quick vouchers come from the shared table of forms, so a form added there appears here
// without a change. The journal entry is not in that table and is appended last. The first value
// of an entry is the route name that showVoucherMenu opens.
QList<VoucherMenuEntry> VoucherListScreen::menuEntries() const
{
    const AppLocalizations &l10n = *ResponsiveContext(this).l10n();
    QList<VoucherMenuEntry> entries;
    for (const QuickVoucherForm &form : quickVoucherForms())
        entries.append({form.route, l10n.text(form.name), l10n.text(form.description), form.accent});
    entries.append({QStringLiteral("journal-entry"), l10n.choose(QStringLiteral("Journal Entry"), QStringLiteral("قيد يومية")),
                    l10n.choose(QStringLiteral("Voucher Items"), QStringLiteral("بنود القيد")), VoucherColors::blue});
    return entries;
}

// Waits for the sheet to return a route name. The screen may be closed in the meantime, hence the
// guarded pointer.
QCoro::Task<void> VoucherListScreen::showVoucherMenu()
{
    QPointer<VoucherListScreen> self(this);
    auto *sheet = buildVoucherMenuSheet(menuEntries(), this);
    auto choosing = VBottomSheet::show<QString>(this, sheet, {.dragHandle = true});
    const std::optional<QString> route = co_await choosing;
    // No route means that the sheet was closed without a choice.
    if (!self || !route)
        co_return;
    openNamed(self, *route);
}

// Takes the voucher by value, so the coroutine has its own copy while it waits, even if the card
// that started it has been rebuilt or removed.
QCoro::Task<void> VoucherListScreen::resync(Voucher voucher)
{
    QPointer<VoucherListScreen> self(this);
    ProviderScope *scope = _providerScope();
    if (!scope)
        co_return;
    VoucherResyncResult result;
    // An exception is turned into the failed outcome with its text, so everything below has a
    // single result to look at.
    try {
        auto repository = scope->read(voucherRepositoryProvider);
        auto resyncing = repository->resync(voucher.id);
        result = co_await resyncing;
    } catch (...) {
        result = {VoucherResyncOutcome::failed, exceptionText(std::current_exception())};
    }
    // Requeueing does not upload anything by itself here, so a push is started for it. Getting the
    // engine needs the scope of a screen that still exists, so a closed screen starts no push.
    if (result.outcome == VoucherResyncOutcome::requeued) {
        if (self && self->_providerScope()) {
            try {
                // Not awaited: the toast appears at once while the push goes on. The surrounding
                // try covers a failure to get the engine; errors of the push itself are caught
                // inside pushNow.
                pushNow(self->_providerScope()->read(syncEngineProvider));
            } catch (...) {
                debugLog(QStringLiteral("VoucherList"), QStringLiteral("no sync engine: ") + exceptionText(std::current_exception()));
            }
        }
    }
    if (!self)
        co_return;
    QString message;
    VToastKind kind = VToastKind::neutral;
    // Each outcome sets its own text and kind. The successful case speaks of an upload under way,
    // not a finished one, because the push has only just been started.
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
        // The error text is optional in the result, so an outcome without one gets a general
        // wording.
        message = QStringLiteral("فشلت إعادة المزامنة: ") + result.error.value_or(QStringLiteral("سبب غير معروف"));
        kind = VToastKind::danger;
        break;
    }
    VToast::show(self, message, {.durationMs = 3000, .kind = kind});
}

} // namespace velmora
