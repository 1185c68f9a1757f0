/*
 * Shows the stock list with its search, sort menu, low-stock chips and three summary figures. The
 * controls write to providers; the window provider watches those and delivers a new window, which
 * _showList hands to the page holder and the grid. Cards are built from the held pages, and a page
 * that arrives later has them built again. The summary is first asked for once the list has
 * answered or failed, and runs on its own through _awaitSummary. Both coroutines hold a QPointer
 * to the screen and check it after they resume.
 */
#include "features/warehouses/ui/screens/stock_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/providers/stock_providers.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "features/warehouses/ui/widgets/stock_adjustment_sheet.h"
#include "features/warehouses/ui/widgets/stock_cards.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/row_pages.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_text.h"

#include <QAction>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace velmora {

namespace {

const ScreenRegistration stockScreens{
    {"/stock", [](const RouteMatch &) -> QWidget * { return new StockListScreen; }},
};

using WindowSnapshot = StreamSnapshot<StockWindow>;

// The cards of the list by position: each built from its product once its page has been read.
class StockGrid : public AdaptiveItemGridBase {
public:
    using AdaptiveItemGridBase::AdaptiveItemGridBase;
    void show(int count, IndexBuilder builder) { setSource(count, std::move(builder)); }
};

} // namespace

// The list a page at a time: the window of each delivery and the pages read as cards come into
// view, a few of them held.
class StockListScreen::Pages : public RowPages<Product, StockListQuery> {
public:
    using RowPages::RowPages;
};

// Without a scope the widgets are still built, but nothing is subscribed, the page reader stays
// empty and the controls change no provider.
StockListScreen::StockListScreen(QWidget *parent)
    : FilterableListFrame({.screenKey = QStringLiteral("stock"),
                           .component = QStringLiteral("StockList"),
                           .viewModes = QList<ListViewMode>{},
                           .savedFilters = false,
                           .title = {QStringLiteral("Stock Management"), QStringLiteral("إدارة المخزون")},
                           .empty = {QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")},
                           .emptyIcon = MaterialIcon::inventory2,
                           .loadingRing = true,
                           .plainError = true,
                           .errorName = QStringLiteral("loadError"),
                           .emptyName = QStringLiteral("stockEmpty"),
                           .gridName = QStringLiteral("stockGrid"),
                           .gridPadding = QMarginsF(16, 10, 16, 16)},
                          parent)
    , _scope(_providerScope())
{
    setObjectName(QStringLiteral("stockList"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *actions = new QWidget(appBar());
    auto *actionRow = rowIn(actions, {}, 4);
    _search = new kit::LineEdit(actions);
    _search->setObjectName(QStringLiteral("stockSearch"));
    _search->setLook(theme->textTheme.bodyLarge, kit.hint, kit.primary);
    _search->setMinimumWidth(220);
    _search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _search->hide();
    // Every change, as typed, narrows the list.
    connect(_search, &QLineEdit::textChanged, this, whileAlive(this, [this](const QString &text) {
        if (_scope)
            _scope->notifier(stockSearchProvider)->set(text);
    }));
    actionRow->addWidget(_search, 1);
    _searchToggle = new VIconButton(VIconData::search, whileAlive(this, [this] { setSearching(!_searching); }), {}, actions);
    _searchToggle->setObjectName(QStringLiteral("stockSearchToggle"));
    actionRow->addWidget(_searchToggle);
    _sort = new VButton(QString(), whileAlive(this, [this] {
        // The returned task is dropped here. A QCoro task runs on without it, so chooseSort has to
        // guard itself against the screen going away.
        chooseSort();
    }), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = Glyphs::sort}, actions);
    _sort->setObjectName(QStringLiteral("stockSort"));
    _sort->setFixedSize(36, 36);
    actionRow->addWidget(_sort);
    appBar()->addTrailing(actions);

    auto *content = new QWidget(this);
    auto *column = columnIn(content, QMargins(16, 12, 16, 0), 10);

    // The three figures.
    _summaryBody = new QStackedWidget(content);
    auto *summaryLoading = new QWidget(_summaryBody);
    auto *loadingRow = new QHBoxLayout(summaryLoading);
    loadingRow->addWidget(new BusyRing(24, summaryLoading), 0, Qt::AlignCenter);
    _summaryBody->addWidget(summaryLoading);
    auto *figures = new QWidget(_summaryBody);
    auto *figureRow = rowIn(figures, {}, 10);
    // Position 0 is the product count, 1 the stock value, 2 the low-stock count; _retranslate and
    // _awaitSummary fill the cells by the same positions. The third figure starts in the colour of
    // a zero count.
    const MaterialIcon figureIcons[] = {MaterialIcon::inventory2, MaterialIcon::payments, MaterialIcon::warning};
    const QColor figureColours[] = {kit.primary, kit.available, kit.available};
    for (int i = 0; i < 3; ++i) {
        auto *cell = new QWidget(figures);
        auto *cellColumn = columnIn(cell, {}, 2);
        cellColumn->addWidget(new MaterialIconView(figureIcons[i], 22, figureColours[i], cell), 0, Qt::AlignHCenter);
        auto *value = new VText(QString(), theme->textTheme.titleLarge.withColor(figureColours[i]), cell);
        value->setAlignment(Qt::AlignHCenter);
        value->setMaxLines(1);
        value->setElide(true);
        cellColumn->addWidget(value);
        auto *label = new VText(QString(), theme->textTheme.labelMedium, cell);
        label->setAlignment(Qt::AlignHCenter);
        label->setMaxLines(1);
        label->setElide(true);
        cellColumn->addWidget(label);
        auto *card = new VCard(cell, {.padding = QMargins(10, 12, 10, 12)}, figures);
        figureRow->addWidget(card, 1);
        _summaryCards << card;
        _summaryValues << value;
        _summaryLabels << label;
    }
    _summaryBody->addWidget(figures);
    // A failed summary shows nothing.
    _summaryBody->addWidget(new QWidget(_summaryBody));
    column->addWidget(_summaryBody);

    auto *chips = rowIn(nullptr, {}, 8);
    // A tap writes the provider and leaves the chips alone. The watcher further down marks the
    // selected one, so chips and list also agree when the provider is changed from elsewhere.
    _allChip = new VChip(QString(), {.onTap = whileAlive(this, [this] {
                                         if (_scope)
                                             _scope->notifier(stockLowOnlyProvider)->set(false);
                                     })},
                         content);
    _allChip->setObjectName(QStringLiteral("stockAllChip"));
    _lowChip = new VChip(QString(), {.icon = MaterialIcon::warning, .onTap = whileAlive(this, [this] {
                                         if (_scope)
                                             _scope->notifier(stockLowOnlyProvider)->set(true);
                                     })},
                         content);
    _lowChip->setObjectName(QStringLiteral("stockLowChip"));
    chips->addWidget(_allChip);
    chips->addWidget(_lowChip);
    chips->addStretch(1);
    column->addLayout(chips);

    // Only the cards in view are built and only their pages read, so a catalogue of any size
    // scrolls alike and costs the screen the same.
    auto *grid = new StockGrid(look().screenKey, _bodyStack());
    grid->setPadding(look().gridPadding);
    _placeChipsAndGrid(content, grid);
    StockListScreen::Pages::PageReader pageReader;
    if (_scope) {
        // Captures the scope and not the screen, and looks the repository up at each read instead
        // of holding on to one.
        pageReader = [scope = _scope](StockListQuery query, int offset, int limit) {
            return scope->read(stockRepositoryProvider)->stockPage(std::move(query), offset, limit);
        };
    }
    // The page size is the same constant stockWindowProvider passes for its first rows, so a
    // delivered window and a page read cover equal spans.
    _pages = std::make_unique<Pages>(std::move(pageReader), kStockPageRows, 4);
    // A page read builds again the cards in view, which now have their products.
    connect(_pages.get(), &RowPagesSignals::rowsArrived, this, whileAlive(this, [this](int, int) { _showCards(); }));

    _followLanguage();
    if (_scope) {
        // Watched after the chips, the grid and _pages exist, since the callback and the _showList
        // it leads to use all of them. This is also where the list subscription starts, through
        // _followList.
        _scope->watch(this, stockLowOnlyProvider, std::function<void(const bool &)>(whileAlive(this, [this](const bool &lowOnly) {
                          _lowOnly = lowOnly;
                          _allChip->setSelected(!lowOnly);
                          _lowChip->setSelected(lowOnly);
                          _followList();
                      })));
        // In the low-stock view a new threshold also changes the query and so brings a new window.
        // In the view of all stock it does not, and this rebuild is what brings the cards up to
        // date.
        _scope->watch(this, lowStockThresholdProvider, std::function<void(const qint64 &)>(whileAlive(this, [this](const qint64 &threshold) {
                          if (threshold == _threshold)
                              return;
                          _threshold = threshold;
                          // The badges' colours follow the threshold.
                          _showCards();
                      })));
    }
    // The chips, the figure labels, the search hint and the sort tooltip have had no text so far.
    // This call uses all of those widgets, so it has to come after their creation.
    _retranslate();
}

// Defined here, where Pages is a complete type, because destroying the owned Pages needs its full
// definition.
StockListScreen::~StockListScreen() = default;

void StockListScreen::_retranslate()
{
    FilterableListFrame::_retranslate();
    const ResponsiveContext ctx(this);
    _search->setHint(ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")));
    _sort->setToolTip(ctx.text(QStringLiteral("Sort By"), QStringLiteral("ترتيب حسب")));
    _allChip->setLabel(ctx.text(QStringLiteral("All Stock"), QStringLiteral("كل المخزون")));
    _lowChip->setLabel(ctx.text(QStringLiteral("Low Stock"), QStringLiteral("مخزون منخفض")));
    const QString labels[] = {ctx.text(QStringLiteral("Total Products"), QStringLiteral("إجمالي المنتجات")),
                              ctx.text(QStringLiteral("Total Stock Value"), QStringLiteral("إجمالي قيمة المخزون")),
                              ctx.text(QStringLiteral("Low Stock Items"), QStringLiteral("منتجات بمخزون منخفض"))};
    for (int i = 0; i < 3; ++i)
        _summaryLabels[i]->setText(labels[i]);
}

// Switches the bar between title and search field. Opening leaves the list as it is until
// something is typed; closing also ends the search, so that a hidden field does not go on
// narrowing the list.
void StockListScreen::setSearching(bool searching)
{
    _searching = searching;
    // The bar shows its widgets through their actions.
    for (QAction *action : appBar()->actions()) {
        if (appBar()->widgetForAction(action) == appBar()->titleLabel())
            action->setVisible(!searching);
    }
    _search->setVisible(searching);
    _searchToggle->setIcon(searching ? VIconData::close : VIconData::search);
    if (searching) {
        _search->setFocus();
        return;
    }
    _search->clear();
    // clear() emits textChanged only if there was text to remove. This covers a field that is
    // already empty while the provider still holds a search.
    if (_scope)
        _scope->notifier(stockSearchProvider)->set(QString());
}

QCoro::Task<void> StockListScreen::chooseSort()
{
    // The screen can be destroyed while the menu is open, so after the co_await its members are
    // reached through this pointer. A dismissed menu leaves the order unchanged.
    QPointer<StockListScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString quantity = ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية"));
    auto choosing = ActionMenu::show(_sort, {
                                                {QStringLiteral("name"), ctx.text(QStringLiteral("Name (A-Z)"), QStringLiteral("الاسم (أ-ي)"))},
                                                {QStringLiteral("quantityAsc"), quantity + QStringLiteral(" ↑")},
                                                {QStringLiteral("quantityDesc"), quantity + QStringLiteral(" ↓")},
                                                {QStringLiteral("valueDesc"),
                                                 ctx.text(QStringLiteral("Stock Value"), QStringLiteral("قيمة المخزون")) + QStringLiteral(" ↓")},
                                            });
    const std::optional<QString> chosen = co_await choosing;
    if (!chosen || !self || !self->_scope)
        co_return;
    // The name order has no branch of its own: it is the starting value, and an id that matches no
    // branch ends up there too. The ids repeat those of the menu entries above, so the two places
    // have to change together.
    StockSort sort = StockSort::name;
    if (*chosen == QLatin1String("quantityAsc"))
        sort = StockSort::quantityAsc;
    else if (*chosen == QLatin1String("quantityDesc"))
        sort = StockSort::quantityDesc;
    else if (*chosen == QLatin1String("valueDesc"))
        sort = StockSort::valueDesc;
    // The low-stock view does not watch the sort order. A choice made there is kept and shows once
    // the view goes back to all stock.
    self->_scope->notifier(stockSortProvider)->set(sort);
}

void StockListScreen::_followList()
{
    if (!_scope)
        return;
    // Cleared before the new subscription, or _showList would take the other view's cards for rows
    // worth keeping and skip the loading state. Until rows arrive, products() and count() report
    // nothing.
    _rowsShown = false;
    _listSubscription = _scope->listen(stockWindowProvider,
                                       std::function<void(const std::optional<WindowSnapshot> &, const WindowSnapshot &)>(
                                           whileAlive(this, [this](const auto &, const WindowSnapshot &) { _showList(); })),
                                       true);
}

// Gives the grid the count of the whole list, not of the rows held, so that positions exist for
// rows not yet read. It has to run again whenever something the cards are built from changes: the
// window, an arrived page or the threshold.
void StockListScreen::_showCards()
{
    static_cast<StockGrid *>(grid())->show(_pages->count(), whileAlive(this, [this](int index, QWidget *parent) -> QWidget * {
        // A null row means its page is not held at the moment. The placeholder stands in until
        // rowsArrived leads back to _showCards.
        if (const Product *product = _pages->at(index))
            return _buildCard(*product, parent);
        // The card's place while its page is read.
        auto *placeholder = new QWidget(parent);
        // An empty widget has no size of its own, so without a fixed height the position would
        // have nothing to hold it open.
        placeholder->setFixedHeight(78);
        return placeholder;
    }));
}

void StockListScreen::_showList()
{
    if (!_scope)
        return;
    WindowSnapshot snapshot = _scope->read(stockWindowProvider);
    // Data goes before an error: a snapshot that carries both shows its rows, and the failure
    // appears when there is no data at all.
    if (!snapshot.data) {
        if (snapshot.error) {
            _showFailure(*snapshot.error);
            // The summary does not need the list's rows, so a failed list does not keep the
            // figures from being read.
            _watchSummary();
        } else if (!_showsRows() || !_rowsShown) {
            // A new search keeps the list it replaces until its rows arrive.
            _showLoading();
        }
        return;
    }
    // Both answers are taken before setWindow, which moves the query and the rows out of the
    // snapshot and replaces the query that _pages is compared by.
    const bool none = snapshot.data->count == 0;
    const bool otherList = !(snapshot.data->query == _pages->query());
    _pages->setWindow(std::move(snapshot.data->query), snapshot.data->count, std::move(snapshot.data->rows));
    _showCards();
    // A further delivery for the same query, as after a change of stock, keeps the scroll
    // position. A different search, order or view starts at the top.
    if (otherList)
        grid()->setScrollOffset(0);
    _rowsShown = true;
    _showAnswer(none);
    _watchSummary();
}

// The rows held at the moment, which can be fewer than the list has: with 500 products and one
// page of 60 held, this returns 60 rows while count() returns 500.
std::vector<Product> StockListScreen::products() const
{
    return _rowsShown ? _pages->heldRows() : std::vector<Product>{};
}

int StockListScreen::count() const
{
    return _rowsShown ? _pages->count() : 0;
}

void StockListScreen::_watchSummary()
{
    if (_summaryWatched || !_scope)
        return;
    // Set here and not inside the timer's callback, so that several deliveries before the timer
    // fires still start a single watch.
    _summaryWatched = true;
    // The figures read every product too: asked for once the list has its rows, they do not hold
    // the first rows back. Asked from the event loop, not from inside the list's notification.
    QTimer::singleShot(0, this, whileAlive(this, [this] {
        // Tested again because the callback runs in a later turn of the event loop, when the scope
        // may have gone since the check above.
        if (!_scope)
            return;
        _scope->watch(this, stockSummaryProvider, std::function<void(const QFuture<StockSummary> &)>(whileAlive(this, [this](const auto &) {
                                _awaitSummary();
                            })));
    }));
}

QWidget *StockListScreen::_buildCard(const Product &product, QWidget *parent)
{
    if (product.hasVariants) {
        // Which cards are expanded is kept on the screen, by product id. Cards are built anew when
        // a page or a window arrives, and one that kept this itself would fall shut each time.
        return new VariantStockCard(product, _expanded.count(product.id) > 0,
                                    whileAlive(this, [this](const QString &id, bool expanded) {
                                        if (expanded)
                                            _expanded.insert(id);
                                        else
                                            _expanded.erase(id);
                                    }),
                                    parent);
    }
    return new StockProductCard(product, _threshold, whileAlive(this, [this](const Product &p) {
        StockAdjustmentSheet::open(this, p);
    }), parent);
}

QCoro::Task<void> StockListScreen::_awaitSummary()
{
    if (!_scope)
        co_return;
    QPointer<StockListScreen> self(this);
    // Each run takes the next number, and a run that no longer has the newest one drops its
    // answer. If run 1 is still waiting when a new threshold starts run 2, run 1 finds 1 against 2
    // and returns, even when its figures come in last.
    const int generation = ++_summaryGeneration;
    QFuture<StockSummary> future = _scope->read(stockSummaryProvider);
    // Figures already shown stay while the new ones are read.
    if (!_summaryShown)
        _summaryBody->setCurrentIndex(0);
    // Stays empty when the future throws, which the check further down turns into the blank page.
    std::optional<StockSummary> summary;
    try {
        summary = co_await future;
    } catch (...) {
    }
    // The pointer is tested first, since the current number can be read only from a screen that
    // still exists.
    if (!self || generation != self->_summaryGeneration)
        co_return;
    if (!summary) {
        // Forgets the earlier figures, so that the next run shows the ring again and not the blank
        // page while it waits.
        _summaryShown = false;
        _summaryBody->setCurrentIndex(2);
        co_return;
    }
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    _summaryValues[0]->setText(QString::number(summary->totalProducts));
    _summaryValues[1]->setText(wholeAmountText(summary->totalValue.toDouble()));
    _summaryValues[2]->setText(QString::number(summary->lowStockCount));
    // Set on every answer and in both directions, so a count that falls back to 0 also loses the
    // danger colour.
    _summaryValues[2]->setTextStyle(_summaryValues[2]->textStyle().withColor(summary->lowStockCount == 0 ? kit.available : kit.danger));
    _summaryShown = true;
    _summaryBody->setCurrentIndex(1);
}

// Empty while the ring or the blank page is up. The labels can still hold older figures after a
// failure, so the page index decides and not their text.
QStringList StockListScreen::summaryValues() const
{
    if (_summaryBody->currentIndex() != 1)
        return {};
    return shownTexts(_summaryValues);
}

// Read from the label whichever page is up; before the first answer it is the colour the figure
// was built with.
QColor StockListScreen::lowStockValueColor() const
{
    return _summaryValues[2]->textStyle().color;
}

} // namespace velmora
