/*
 * Reports what is due to each supplier, with a summary above a grid of cards. The provider hands
 * over a future for each reading; _listen() numbers it, _await() waits for it and stores rows or
 * an error, and _showReport() turns the stored state into what is seen. The filter is applied to
 * the stored rows, so changing it reads nothing again. A tap on a card opens that supplier's
 * account.
 */
#include "features/purchase/ui/screens/supplier_dues_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "features/purchase/ui/widgets/supplier_dues_active_chips.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "features/purchase/ui/widgets/supplier_dues_summary_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration supplierDuesScreens{
    {"/supplier-dues", [](const RouteMatch &) -> QWidget * { return new SupplierDuesScreen; }},
};

FilterableListLook duesLook()
{
    return {
        .screenKey = SupplierDuesScreen::screenKey,
        .component = QStringLiteral("SupplierDuesScreen"),
        .title = {QStringLiteral("Supplier Dues Report"), QStringLiteral("تقرير مستحقات الموردين")},
        .empty = {QStringLiteral("No supplier dues found"), QStringLiteral("لا توجد مستحقات موردين")},
        .emptyIcon = MaterialIcon::people,
        .errorRetry = true,
        .errorName = QStringLiteral("duesError"),
        .emptyName = QStringLiteral("duesEmpty"),
        .gridName = QStringLiteral("duesGrid"),
        .retryName = QStringLiteral("duesRetry"),
        .gridPadding = QMarginsF(16, 4, 16, 24),
    };
}

} // namespace

SupplierDuesScreen::SupplierDuesScreen(QWidget *parent) : FilterableListFrame(duesLook(), parent)
{
    setObjectName(QStringLiteral("supplierDues"));
    // The chips and the total belong to the report: they show with its rows or its empty face only.
    _head = new QWidget(this);
    auto *head = columnIn(_head);
    // An edit made on the chips takes the same path as one from the filter page, through
    // _applyFilter().
    _chips = new SupplierDuesActiveChips(_filter, whileAlive(this, [this](SupplierDuesFilterState next) { _applyFilter(std::move(next)); }), _head);
    head->addWidget(_chips);
    _summary = new SupplierDuesSummaryCard(_head);
    head->addWidget(_summary);

    auto *grid = new AdaptiveItemGrid<SupplierDueSummary>(
        screenKey, {},
        whileAlive(this, [this](const SupplierDueSummary &due, QWidget *parent) -> QWidget * {
            // The name goes along as the route's extra, so the next screen can title itself
            // without reading the supplier.
            return new SupplierDueCard(due, whileAlive(this, [this](const SupplierDueSummary &d) {
                if (auto router = AppRouter::of(this))
                    router->pushNamed(QStringLiteral("supplier-due-detail"), {{QStringLiteral("id"), d.contactId}}, {}, QVariant(d.name));
            }), parent);
        }),
        look().gridPadding, std::nullopt, _bodyStack());
    auto fitTiles = [grid](ListViewMode mode) { grid->setChildAspectRatio(mode == ListViewMode::grid3 ? 1.05 : 1.3); };
    // The signal tells of later changes only, so the tiles are fitted once by hand for the mode
    // the grid starts in.
    fitTiles(grid->mode());
    connect(grid, &AdaptiveItemGridBase::modeChanged, this, fitTiles);
    _placeChipsAndGrid(_head, grid);

    // The desktop's refresh: what a pull on the list does on a touch screen.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] { refresh(); });

    _followLanguage();
    if (ProviderScope *scope = _providerScope()) {
        _watch = scope->listen(
            supplierDuesProvider,
            whileAlive(this, [this](const std::optional<QFuture<std::vector<SupplierDueSummary>>> &, const QFuture<std::vector<SupplierDueSummary>> &next) { _listen(next); }),
            true);
    }
    // Both calls reach _showReport(), which does nothing while there are neither rows nor an
    // error.
    _retranslate();
    _applyFilter(_filter);
}

SupplierDuesScreen::~SupplierDuesScreen() = default;

void SupplierDuesScreen::_retranslate()
{
    FilterableListFrame::_retranslate();
    // The report is narrowed in memory; an empty one says the same with or without a filter.
    const ResponsiveContext ctx(this);
    // Set after the base has run, so that this title is the one that stands.
    emptyState()->titleText()->setText(ctx.text(look().empty.en, look().empty.ar));
    _chips->setFilter(_filter);
    _showReport();
}

void SupplierDuesScreen::_listen(const QFuture<std::vector<SupplierDueSummary>> &reading)
{
    // Marks the reading as the newest. If reading 1 is still running when reading 2 arrives, the
    // counter is 2, and reading 1 is dropped when it lands, so a slow old answer cannot replace a
    // newer one.
    const int generation = ++_generation;
    // Only the first reading shows the placeholder; a reload keeps what is shown until it lands.
    if (!_rows && !_error) {
        _head->hide();
        _showLoading();
    }
    _await(reading, generation);
}

// Takes the future by value, as the reference held by _listen() need not last through the wait.
QCoro::Task<void> SupplierDuesScreen::_await(QFuture<std::vector<SupplierDueSummary>> reading, int generation)
{
    QPointer<SupplierDuesScreen> self(this);
    // The outcome is gathered in locals, since the screen may be gone after the wait; members are
    // touched only past the check below.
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
        // Rows from an earlier reading are kept: the error hides them, but openFilter() still
        // counts over them.
        self->_error = error;
    }
    self->_showReport();
}

void SupplierDuesScreen::refresh()
{
    if (ProviderScope *scope = _providerScope())
        scope->invalidate(supplierDuesProvider);
}

void SupplierDuesScreen::_applyFilter(SupplierDuesFilterState filter)
{
    _filter = std::move(filter);
    _chips->setFilter(_filter);
    _showFilterState(_filter.toJson(), _filter.isEmpty(), _filter.activeCount());
    _showReport();
}

// An error wins over rows, and with neither the placeholder is left alone. Otherwise the rows, the
// total and the count come from one report, so they always belong to the same filter.
void SupplierDuesScreen::_showReport()
{
    if (_error) {
        _head->hide();
        _showFailure(*_error);
        return;
    }
    if (!_rows)
        return;
    _report = supplierDuesReport(*_rows, _filter);
    _summary->setFigures(_report.total, _report.owingCount);
    // The cast is not checked at run time; it relies on the constructor having placed a grid of
    // exactly this item type.
    static_cast<AdaptiveItemGrid<SupplierDueSummary> *>(grid())->setItems(_report.rows);
    _head->show();
    _showAnswer(_report.rows.empty());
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
    // The page can outlive the screen, and closing it without a choice keeps the current filter.
    if (self && chosen)
        self->_applyFilter(*chosen);
}

QString SupplierDuesScreen::totalText() const
{
    return _summary->totalText();
}

QColor SupplierDuesScreen::totalColor() const
{
    return _summary->totalColor();
}

QString SupplierDuesScreen::countText() const
{
    return _summary->countText();
}

QList<SupplierDueCard *> SupplierDuesScreen::cards() const
{
    QList<SupplierDueCard *> out;
    // Asks only for tiles the grid has built, so the result can be shorter than the report.
    for (int index : grid()->builtIndexes())
        if (auto *card = qobject_cast<SupplierDueCard *>(grid()->itemWidget(index)))
            out << card;
    return out;
}

} // namespace velmora
