/*
 * Shows one stock take's lines for counting and writes an edited count straight to the repository.
 * The way back to the screen is the watched item stream: a new snapshot goes through _showLines,
 * which holds the lines in _all and works out the figures, and then through _applyQuery, which
 * gives the list either all lines or those the search leaves. Typing and scanning both end in
 * setQuery. Completing and cancelling each run through their own DocumentSteps and then leave the
 * page. The coroutines copy what they need into locals before they suspend, because the screen can
 * be destroyed while they wait.
 */
#include "features/stock_take/ui/screens/stock_take_count_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/scanner/scan_one_code.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/providers/stock_take_providers.h"
#include "features/stock_take/ui/widgets/count_progress_parts.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/stock_take/ui/widgets/stock_take_widgets.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Constructing this object as the program loads is what ties the path to the screen; nothing in
// this file reads it afterwards.
const ScreenRegistration countScreens{
    {"/stock-take/:id/count",
     [](const RouteMatch &m) -> QWidget * { return new StockTakeCountScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// A count write is not awaited by the card: its failure leaves the card as the user set it.
QCoro::Task<bool> storeCount(std::shared_ptr<StockTakeRepository> repository, QString itemId, double counted)
{
    // The repository is a by-value parameter, so the coroutine's frame keeps it alive until the
    // write ends, even when the screen is closed in the meantime.
    try {
        auto write = repository->updateItemCount(std::move(itemId), counted);
        co_await write;
        co_return true;
    } catch (...) {
        // The exception stops here: the caller learns of a failure only through the false that
        // follows, and the log holds the reason.
        debugLog(QStringLiteral("StockTakeCount"), QStringLiteral("count not stored: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

} // namespace

// Rounding can give 100 while a line is still open: 299 of 300 is 99.67 and reads 100, and 1 of 8
// is 12.5 and reads 13. Use the counts themselves to tell whether everything is counted.
int countedPercent(int counted, int total)
{
    // Without lines the division would be 0 by 0, and turning the resulting NaN into an int is
    // undefined.
    if (total <= 0)
        return 0;
    return int(std::round(double(counted) / double(total) * 100.0));
}

// The frame does not scroll, because the list takes the spare height and the search field and
// strip stay in place above it. _completing reports its changes to _refreshBottom, which uses
// _bottom, so no completion may start before the constructor has made that bar.
StockTakeCountScreen::StockTakeCountScreen(QString stockTakeId, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 12, .top = 12, .bottom = 0, .scrolls = false}, parent), _id(std::move(stockTakeId)),
      _completing(this, [this] { _refreshBottom(); }), _cancelling(this)
{
    setObjectName(QStringLiteral("stockTakeCount"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // Opened straight from the create screen, which it replaced: back leads to the list.
    appBar()->setFallbackLocation(QStringLiteral("/stock-take"));
    auto *actions = new QWidget(appBar());
    auto *actionRow = rowIn(actions, {}, 4);
    _scan = new QToolButton(actions);
    _scan->setObjectName(QStringLiteral("countScan"));
    _scan->setAutoRaise(true);
    _scan->setIcon(Glyphs::scanner.toIcon(theme->palette.text, 22));
    connect(_scan, &QToolButton::clicked, this, whileAlive(this, [this] { scanBarcode(); }));
    actionRow->addWidget(_scan);
    const MoreMenuButton more = moreMenuButton(QStringLiteral("countMore"), actions, 22);
    _menu = more.menu;
    actionRow->addWidget(more.button);
    appBar()->addTrailing(actions);

    _error = stockLoadErrorText(body());
    _error->setObjectName(QStringLiteral("countLoadError"));
    setFaces(new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, body()), _error, nullptr);

    QWidget *page = content();
    QVBoxLayout *col = column();
    // The controller is shared with the search field so that scanBarcode can write the code into
    // it.
    _searchText = new VTextController(QString(), this);
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) { setQuery(text); }), {.debounceMs = 150, .controller = _searchText}, page);
    _search->setObjectName(QStringLiteral("countSearch"));
    col->addWidget(_search);

    _strip = new CountProgressStrip(page);
    col->addWidget(_strip);

    // The empty state swaps places with the list alone and is not a face of the frame. A search
    // that finds nothing therefore leaves the search field visible for changing the query.
    _lines = new QStackedWidget(page);
    // The repository is looked up for each count when it is stored, not held by the list. Without
    // a provider scope the result is null.
    const std::function<std::shared_ptr<StockTakeRepository>()> repositoryOf = whileAlive(this, [this]() -> std::shared_ptr<StockTakeRepository> {
        return scope() ? scope()->read(stockTakeRepositoryProvider) : nullptr;
    });
    _list = new CountLineList([repositoryOf](QString itemId, double counted) -> QCoro::Task<bool> {
        if (auto repository = repositoryOf())
            return storeCount(repository, std::move(itemId), counted);
        // The list expects a task in either case, so without a repository it gets one that yields
        // false. The lambda captures nothing, which matters: its closure is gone after this
        // statement, and a coroutine that read captures from it would be left with a dangling
        // reference.
        return []() -> QCoro::Task<bool> { co_return false; }();
    }, _lines);
    _lines->addWidget(_list);
    _empty = new VEmptyState(QString(), {.icon = StockIcons::searchOff, .tone = VEmptyTone::neutral}, _lines);
    _empty->setObjectName(QStringLiteral("countEmpty"));
    _lines->addWidget(_empty);
    col->addWidget(_lines, 1);

    // The totals and the completion, below the lines once they have loaded.
    QHBoxLayout *totals = addActionBar(QStringLiteral("countTotals"), QMargins());
    _bottom = new CountTotalsBar(int(ctx.contentPadding()), whileAlive(this, [this] { completeStockTake(); }), actionBar());
    totals->addWidget(_bottom);

    if (auto *scope = this->scope()) {
        scope->watch(this, stockTakeItemsProvider(_id), std::function<void(const StockTakeItemsSnapshot &)>(whileAlive(this, [this](const auto &) { _showLines(); })));
        scope->watch(this, appLocalizationsProvider,
                     std::function<void(const std::shared_ptr<const AppLocalizations> &)>(whileAlive(this, [this](const auto &) { _retranslate(); })));
    }
    // The first fill is done by hand and does not rely on a change arriving. Both calls reach into
    // the bar, the strip and the list, so they have to stay behind the creation of those widgets.
    _retranslate();
    _showLines();
}

StockTakeCountScreen::~StockTakeCountScreen() = default;

// Runs at construction and again whenever the localizations change.
void StockTakeCountScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    appBar()->setTitle(ctx.text(QStringLiteral("Count Items"), QStringLiteral("عد العناصر")));
    _scan->setToolTip(ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود")));
    // The action is made anew with the current language. Clearing first deletes the old one, which
    // the menu owns; otherwise each change of language would add another cancel entry.
    _menu->clear();
    QAction *cancel = _menu->addAction(MaterialIcon::cancel.toIcon(theme->colorScheme.error, 18),
                                       ctx.text(QStringLiteral("Cancel Stock Take"), QStringLiteral("إلغاء الجرد")), this, whileAlive(this, [this] { cancelStockTake(); }));
    cancel->setData(QStringLiteral("cancel"));
    _bottom->setTexts(ctx.text(QStringLiteral("Matched"), QStringLiteral("متطابق")), ctx.text(QStringLiteral("With Variance"), QStringLiteral("مع فروقات")),
                      ctx.text(QStringLiteral("Complete Stock Take"), QStringLiteral("إكمال الجرد")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
    _refreshBottom();
}

// Reads the current snapshot itself, so the watcher and the constructor can both call it without
// passing data.
void StockTakeCountScreen::_showLines()
{
    if (!scope())
        return;
    StockTakeItemsSnapshot snapshot = scope()->read(stockTakeItemsProvider(_id));
    // With no data to show, the totals and the complete button are hidden too. _all and the
    // figures keep their last values until data comes again.
    if (!showsSnapshotData(snapshot, _error)) {
        actionBar()->hide();
        return;
    }
    // Every key typed brings all the lines back: they are held once, shared with the list, and
    // their names are lowered for the search only when one is typed.
    _all = std::make_shared<const std::vector<StockTakeItem>>(std::move(*snapshot.data));
    // _lowerNames runs parallel to _all by index, and _applyQuery only compares the sizes to see
    // whether it is current. If it were not emptied here, a product renamed in a list of the same
    // length would still be found under its old name.
    _lowerNames.clear();
    // Before any card sees the lines: a count that comes back behind the typing is recognised.
    _list->echoes().observe(*_all);
    _counted = 0;
    _matched = 0;
    for (const StockTakeItem &line : *_all) {
        _counted += line.countedAt ? 1 : 0;
        // The exact comparison works because countVariance rounds before the value is stored. A
        // variance that is NaN equals nothing and so falls among the lines with variance.
        _matched += line.variance == 0.0 ? 1 : 0;
    }
    const int total = int(_all->size());
    // Taken as the remainder, so both figures add up to the number of lines. With 10 lines, 4 of
    // them counted and 7 at variance 0, the bar gets 7 and 3, the ratio is 0.4 and the strip reads
    // 40%.
    _withVariance = total - _matched;
    _ratio = total > 0 ? double(_counted) / double(total) : 0.0;
    _strip->setVisible(total > 0);
    _strip->setProgress(progressText(), percentText(), _ratio);
    showContent();
    actionBar()->show();
    _refreshBottom();
    _applyQuery();
}

QString StockTakeCountScreen::progressText() const
{
    const ResponsiveContext ctx(this);
    // QString::number ignores the locale, so the figures keep the digits 0 to 9 in Arabic as well,
    // as in "4/10".
    const QString figures = QString::number(_counted) + QLatin1Char('/') + QString::number(_all->size());
    return figures + ctx.text(QStringLiteral(" counted"), QStringLiteral(" تم عدها"));
}

QString StockTakeCountScreen::percentText() const
{
    return QString::number(countedPercent(_counted, int(_all->size()))) + QLatin1Char('%');
}

void StockTakeCountScreen::setQuery(const QString &query)
{
    // A scan sets the query at once, and the search field may deliver the same text again after
    // its delay; the repeat ends here without rebuilding the list.
    if (query == _query)
        return;
    _query = query;
    _applyQuery();
}

// Matches a part of the name regardless of case: "COL" finds "Cola". The query is not trimmed, so
// a space counts as a character to find.
void StockTakeCountScreen::_applyQuery()
{
    if (_query.isEmpty()) {
        // Without a query the list shares _all through the pointer; only a search copies lines.
        _list->setLines(_all);
        _lines->setCurrentWidget(_all->empty() ? static_cast<QWidget *>(_empty) : _list);
        return;
    }
    // The sizes differ on the first search after new lines have arrived. Later keystrokes reuse
    // the lowered names.
    if (_lowerNames.size() != _all->size()) {
        _lowerNames.clear();
        _lowerNames.reserve(_all->size());
        for (const StockTakeItem &line : *_all)
            _lowerNames.push_back(line.productName.toLower());
    }
    std::vector<StockTakeItem> shown;
    const QString needle = _query.toLower();
    for (size_t i = 0; i < _all->size(); ++i)
        if (_lowerNames[i].contains(needle))
            shown.push_back((*_all)[i]);
    // Has to be asked before the move below, which leaves the vector's content unspecified.
    const bool none = shown.empty();
    _list->setLines(std::move(shown));
    _lines->setCurrentWidget(none ? static_cast<QWidget *>(_empty) : _list);
}

QColor StockTakeCountScreen::varianceCountColor() const
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    return _withVariance > 0 ? kit.danger : kit.primaryDeep;
}

// Brings the bar in line with the figures and with the state of the completion, so it is called
// after a change of either.
void StockTakeCountScreen::_refreshBottom()
{
    _bottom->setFigures(_matched, _withVariance, varianceCountColor(), _completing.busy());
}

bool StockTakeCountScreen::showsLoading() const
{
    return showing(loadingFace());
}

QString StockTakeCountScreen::errorText() const
{
    return showing(_error) ? _error->text() : QString();
}

bool StockTakeCountScreen::showsEmptyState() const
{
    // _lines keeps its current page while another face covers it, so the empty state counts as
    // shown only when neither of those faces is.
    return !showing(loadingFace()) && !showing(_error) && _lines->currentWidget() == _empty;
}

QList<CountItemCard *> StockTakeCountScreen::cards() const
{
    return _list->cards();
}

// Asks for confirmation, has the repository complete the stock take and then opens the report. The
// question tells how many lines are still uncounted, since those are treated differently from
// counted ones.
QCoro::Task<void> StockTakeCountScreen::completeStockTake()
{
    if (!_completing.idle() || !scope())
        co_return;
    // Both pointers turn null when their widget is destroyed during a wait. The toast goes to the
    // window, not to this page.
    QPointer<StockTakeCountScreen> self(this);
    QPointer<QWidget> where(window());
    std::shared_ptr<StockTakeRepository> repository = scope()->read(stockTakeRepositoryProvider);
    const QString id = _id;
    std::optional<QString> failure;
    int uncounted = 0;
    try {
        // Read from the repository and not from _all, so the number in the question comes from
        // what is stored, whatever the search is showing.
        auto reading = repository->getItems(id);
        const std::vector<StockTakeItem> lines = co_await reading;
        uncounted = int(std::count_if(lines.begin(), lines.end(), [](const StockTakeItem &l) { return !l.countedAt; }));
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // No member may be touched before this check; the failure is kept in a local until then.
    if (!self)
        co_return;
    if (failure) {
        stockToast(where, *failure, VToastKind::danger);
        co_return;
    }
    const ResponsiveContext ctx(this);
    QString message = ctx.text(QStringLiteral("Are you sure you want to complete this stock take? Product quantities will be "
                                              "updated to match counted quantities."),
                               QStringLiteral("هل أنت متأكد من إكمال هذا الجرد؟ سيتم تحديث كميات المنتجات لتطابق الكميات المعدودة."));
    if (uncounted > 0) {
        // This notice follows the layout, not the string table.
        const QString notice = ctx.isRtl() ? QString(QString::number(uncounted) + QStringLiteral(" عنصر لم يُعَدّ — سيبقى بكميته الحالية دون تغيير."))
                                           : QString(QString::number(uncounted)
                                                     + QStringLiteral(" item(s) not counted — they will keep their current quantity (no change)."));
        // The notice comes first, then a blank line, then the general question. With 3 lines left
        // uncounted the text opens with "3 item(s) not counted".
        message = notice + QStringLiteral("\n\n") + message;
    }
    const QString heading = ctx.text(QStringLiteral("Complete Stock Take"), QStringLiteral("إكمال الجرد"));
    const QString done = ctx.text(QStringLiteral("Stock take completed successfully"), QStringLiteral("تم إكمال الجرد بنجاح"));
    // Fetched while the screen surely exists; after the wait only locals are used.
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    auto completing = _completing.run({.title = heading, .question = message, .done = done}, {.icon = MaterialIcon::checkCircle},
                                      [repository, id] { return failureOf(repository->complete(id)); });
    // The page changes only when the run yields true; otherwise the user stays with the lines.
    // Replacing the page keeps the count screen from lying behind the report.
    if (co_await completing)
        replaceTopPage(router, QStringLiteral("stock-take-report"), id);
}

QCoro::Task<void> StockTakeCountScreen::cancelStockTake()
{
    if (!scope())
        co_return;
    const ResponsiveContext ctx(this);
    std::shared_ptr<StockTakeRepository> repository = scope()->read(stockTakeRepositoryProvider);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    const QString id = _id;
    auto cancelling = _cancelling.run({.title = ctx.text(QStringLiteral("Cancel Stock Take"), QStringLiteral("إلغاء الجرد")),
                                       .question = ctx.text(QStringLiteral("Are you sure you want to cancel this stock take?"),
                                                            QStringLiteral("هل أنت متأكد من إلغاء هذا الجرد؟")),
                                       .done = ctx.text(QStringLiteral("Stock take cancelled"), QStringLiteral("تم إلغاء الجرد"))},
                                      {.destructive = true, .icon = MaterialIcon::cancel},
                                      [repository, id] { return failureOf(repository->cancel(id)); });
    // The order of the conditions matters: pop runs only after a successful cancel with a router
    // at hand, and the list is opened only if there was no page to go back to.
    if (co_await cancelling && router && !router->pop())
        router->go(QStringLiteral("/stock-take"));
}

QCoro::Task<void> StockTakeCountScreen::scanBarcode()
{
    QPointer<StockTakeCountScreen> self(this);
    auto scanning = scanOneCode(this);
    const QString code = co_await scanning;
    // An empty code leaves the present search as it was.
    if (code.isEmpty() || !self)
        co_return;
    self->_searchText->setText(code);
    // Called directly so the lines narrow at once, without the field's 150 ms delay.
    self->setQuery(code);
    // Earlier toasts are removed so that quick successive scans show the latest code and do not
    // queue up.
    VToast::removeAll(self);
    const ResponsiveContext ctx(self);
    VToast::show(self, ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود")) + QStringLiteral(": ") + code,
                 {.durationMs = 2000});
}

} // namespace velmora
