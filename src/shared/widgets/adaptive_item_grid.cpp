/*
 * Lays out a long run of items as a list, compact rows or a grid, with widgets just for the rows
 * near the view. Setters, scrolling, resizing and layout requests lead to `_relayout`, which finds
 * the row at the scroll offset, has `_ensureRow` build and measure the rows from there down,
 * corrects the offset for heights that turned out different, then drops and places widgets. Grid
 * heights follow from the width; list and compact heights are measured, and unmeasured rows count
 * at an average. `Impl` holds that arithmetic over prefix sums that reset in constant time. Code
 * that changes the mode or the count must do so before `clearMeasurements`, and lay out after it.
 */
#include "shared/widgets/adaptive_item_grid.h"

#include "core/theme/theme_data.h"
#include "shared/extensions/responsive_context.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <limits>
#include <map>

namespace velmora {

namespace {

// Values per row that all go back to 0 at once in constant time: a slot written in an earlier
// generation reads as 0. A new filter or width forgets every measurement of a long list; clearing
// it element by element would cost a pass over the whole list each time. The slots only grow, and
// a new, larger block is taken at a reset (when nothing needs keeping) without being written: only
// the pages of the rows measured are ever touched.
template <typename V> class Generations {
public:
    // Afterwards every slot reads as 0. A new block gets zeroed stamps and a counter of 1, so
    // nothing in it is current; a reused block only has its counter raised, so a slot stamped 4
    // goes stale once the generation is 5.
    void reset(int n)
    {
        if (size_t(n) > _capacity) {
            _values.reset(new V[size_t(n)]); // not initialised: read only under a current stamp
            _stamps.reset(static_cast<quint32 *>(std::calloc(size_t(n), sizeof(quint32))));
            if (!_stamps)
                throw std::bad_alloc();
            _capacity = size_t(n);
            _generation = 1;
            return;
        }
        // The counter skips 0 because that is the stamp of a slot not yet written; with a
        // generation of 0 such slots would pass for current and expose uninitialised values.
        if (++_generation == 0) { // wrapped: no old stamp may match again
            std::fill_n(_stamps.get(), _capacity, 0u);
            _generation = 1;
        }
    }
    // The stamp decides before the value is touched, and reading does not stamp the slot, so
    // asking about unmeasured rows writes no memory.
    V get(size_t i) const { return _stamps[i] == _generation ? _values[i] : V{}; }
    // Stamps a stale slot and zeroes it before handing out the reference, so `+=` starts from 0
    // and a caller can compare with the old value.
    V &at(size_t i)
    {
        if (_stamps[i] != _generation) {
            _stamps[i] = _generation;
            _values[i] = V{};
        }
        return _values[i];
    }

private:
    // The stamps come from `calloc`, so they have to go back through `free`, not `delete[]`.
    struct Free {
        void operator()(quint32 *p) const { std::free(p); }
    };
    std::unique_ptr<V[]> _values;
    std::unique_ptr<quint32[], Free> _stamps;
    size_t _capacity = 0;
    quint32 _generation = 1;
};

// Prefix sums over row heights that change one at a time.
class Fenwick {
public:
    void reset(int n)
    {
        _n = size_t(n);
        // The tree counts from 1, hence one slot more than there are rows; slot 0 stays unused.
        _tree.reset(n + 1);
    }
    void add(int index, qint64 delta)
    {
        // `i & (~i + 1)` is the lowest set bit of i. Row 4 starts at slot 5 and goes on to 6, 8,
        // 16 and so on up to `_n`: the slots whose ranges contain that row.
        for (size_t i = size_t(index) + 1; i <= _n; i += i & (~i + 1))
            _tree.at(i) += delta;
    }
    // Sum over [0, n).
    qint64 prefix(int n) const
    {
        qint64 sum = 0;
        // Removes the lowest set bit each time: `prefix(6)` adds slot 6 (rows 4 and 5) and slot 4
        // (rows 0 to 3), then stops at 0. An n of 0 gives 0.
        for (size_t i = size_t(n); i > 0; i -= i & (~i + 1))
            sum += _tree.get(i);
        return sum;
    }

private:
    Generations<qint64> _tree;
    size_t _n = 0;
};

// Draws the compact layout's hairlines above the rows without taking any input.
class DividerOverlay : public QWidget {
public:
    std::function<void(QPainter &)> painter;

    explicit DividerOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!painter)
            return;
        QPainter p(this);
        painter(p);
    }
};

// Stands in for a row's height until the first one is measured; from then on the average takes
// over.
constexpr int kDefaultRowEstimate = 48;

} // namespace

// State and geometry of the grid. `heights`, `knownSum`, `knownCount`, `measuredTotal` and
// `measuredCount` describe the same measurements and have to change together, which is why only
// `setHeight` and `clearMeasurements` write them.
struct AdaptiveItemGridBase::Impl {
    QString screenKey;
    ListViewMode mode = ListViewMode::list;
    bool fixedMode = false;
    QMarginsF padding;
    std::optional<qreal> ratio;
    int count = 0;
    IndexBuilder builder;

    // Measured heights of list and compact rows (0: not measured yet).
    Generations<int> heights;
    // Per row, the first holds the measured height and the second a 1 once it is measured, so the
    // two prefixes tell both the known height above a row and how many rows above it still need an
    // estimate.
    Fenwick knownSum, knownCount;
    qint64 measuredTotal = 0;
    int measuredCount = 0;
    int fallbackEstimate = kDefaultRowEstimate;
    // The viewport width the heights were taken at. -1 equals no real width and so makes the next
    // list or compact layout measure again.
    int measuredWidth = -1;

    // Keyed by item index, not by row. The pointers turn null if a widget is deleted elsewhere, so
    // each use has to allow for null.
    std::map<int, QPointer<QWidget>> built;
    // The rows the last layout needed for the view, with the spare one at each edge. Rows built
    // ahead may be in `built` but lie outside this range; -1 means no layout has filled it.
    int firstBuiltRow = -1, lastBuiltRow = -1;
    DividerOverlay *overlay = nullptr;
    bool inLayout = false;
    bool secondPass = false;
    int prefetchPages = 0;
    QTimer *idle = nullptr; // builds the rows ahead once the event loop is idle
    int scrollY = 0;

    int cols() const
    {
        switch (mode) {
        case ListViewMode::grid2:
            return 2;
        case ListViewMode::grid3:
            return 3;
        default:
            return 1;
        }
    }
    bool grid() const { return cols() > 1; }
    QMargins pad() const
    {
        const int l = qRound(padding.left()), t = qRound(padding.top()), r = qRound(padding.right()),
                  b = qRound(padding.bottom());
        // The sides are halved before rounding: a left padding of 15 gives 8 in compact mode and
        // 15 in a list.
        if (grid())
            return {l, 0, r, b};
        if (mode == ListViewMode::compact)
            return {qRound(padding.left() / 2), t, qRound(padding.right() / 2), b};
        return {l, t, r, b};
    }
    int rowGap() const { return mode == ListViewMode::compact ? 0 : gap; }
    // Rounds up so that a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows.
    int rowCount() const { return grid() ? (count + cols() - 1) / cols() : count; }
    int innerWidth(int viewportWidth) const
    {
        const QMargins p = pad();
        return std::max(0, viewportWidth - p.left() - p.right());
    }
    qreal aspect() const
    {
        if (ratio && *ratio > 0)
            return *ratio;
        return cols() == 3 ? 0.75 : 1.0;
    }
    // Shares out what the gaps leave: an inner width of 320 with 3 columns gives (320 - 20) / 3 =
    // 100, and at the default ratio of 0.75 a tile 133 high. Clamped to 0 for a view narrower than
    // its gaps.
    qreal tileWidth(int viewportWidth) const
    {
        return std::max<qreal>(0, (innerWidth(viewportWidth) - (cols() - 1) * gap) / qreal(cols()));
    }
    int tileHeight(int viewportWidth) const { return std::max(1, int(std::lround(tileWidth(viewportWidth) / aspect()))); }
    int estimate() const { return measuredCount ? int(measuredTotal / measuredCount) : fallbackEstimate; }

    qint64 rowsBefore(int row, int viewportWidth) const
    {
        if (grid())
            return qint64(row) * tileHeight(viewportWidth);
        // Measured rows count with their real height, the others with the average. If 4 of the
        // first 10 rows are measured at 200 together and the average is 50, row 10 starts after
        // 200 + 6 * 50 = 500. Each new measurement can therefore move rows that are not measured
        // yet.
        return knownSum.prefix(row) + (row - knownCount.prefix(row)) * qint64(estimate());
    }
    qint64 rowOffset(int row, int viewportWidth) const
    {
        return pad().top() + rowsBefore(row, viewportWidth) + qint64(row) * rowGap();
    }
    int rowHeight(int row, int viewportWidth) const
    {
        if (grid())
            return tileHeight(viewportWidth);
        const int h = heights.get(size_t(row));
        return h > 0 ? h : estimate();
    }
    qint64 total(int viewportWidth) const
    {
        const int n = rowCount();
        if (n == 0)
            return pad().top() + pad().bottom();
        // The offset of the row after the last includes a gap that nothing follows, so one is
        // taken off. Three rows of 48 with a padding of 16 above and below: 16 + 144 + 30 = 190,
        // less 10, plus 16 makes 196.
        return rowOffset(n, viewportWidth) - rowGap() + pad().bottom();
    }
    // The row whose extent (with the gap after it) holds y; the nearest row when y is outside.
    int rowAt(qint64 y, int viewportWidth) const
    {
        const int n = rowCount();
        if (n == 0)
            return -1;
        // Finds the first row whose successor starts beyond y. With rows of 48, a gap of 10 and a
        // top padding of 16, row 1 starts at 74, so y = 70, inside the gap, still belongs to row
        // 0. A y past the end narrows down to the last row.
        int lo = 0, hi = n - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (rowOffset(mid + 1, viewportWidth) > y)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    // Records a height and tells whether it differs from the one known. `h` must be at least 1, as
    // 0 means unmeasured. A row going from 48 to 60 takes 48 out of the sums and adds 60 without
    // being counted again; the slot is overwritten last because the old height is needed until
    // then.
    bool setHeight(int row, int h)
    {
        int &slot = heights.at(size_t(row));
        if (slot == h)
            return false;
        if (slot == 0) {
            knownCount.add(row, 1);
            ++measuredCount;
        } else {
            knownSum.add(row, -slot);
            measuredTotal -= slot;
        }
        knownSum.add(row, h);
        measuredTotal += h;
        slot = h;
        return true;
    }
    void clearMeasurements()
    {
        // Taken before the totals are cleared, so the average of the old rows serves as the
        // estimate for the new ones and the content height does not fall back to the default.
        fallbackEstimate = estimate();
        const int n = grid() ? 0 : rowCount();
        heights.reset(n);
        knownSum.reset(n);
        knownCount.reset(n);
        measuredTotal = 0;
        measuredCount = 0;
    }
    void destroy(QWidget *w)
    {
        if (!w)
            return;
        w->hide();
        // Later: the widget may be the one whose event led here (a tap that changed the items).
        w->deleteLater();
    }
    void destroyAll()
    {
        for (auto &[index, w] : built)
            destroy(w);
        built.clear();
        firstBuiltRow = lastBuiltRow = -1;
    }
    // Asks for the height at this width where the widget supports it, otherwise takes its size
    // hints, then applies its own minimum and maximum height. The result is at least 1, which
    // `setHeight` relies on.
    static int measure(QWidget *w, int width)
    {
        int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        if (h <= 0)
            h = w->minimumSizeHint().height();
        return std::clamp(std::max(1, h), std::max(1, w->minimumHeight()), std::max(1, w->maximumHeight()));
    }
};

AdaptiveItemGridBase::AdaptiveItemGridBase(QString screenKey, QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Impl>())
{
    d->screenKey = std::move(screenKey);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);

    d->overlay = new DividerOverlay(viewport());
    d->overlay->hide();
    d->overlay->painter = [this](QPainter &p) {
        if (!isCompactLayout() || d->firstBuiltRow < 0)
            return;
        const int w = viewport()->width();
        const QMargins pad = d->pad();
        QColor c = ResponsiveContext(this).theme()->colorScheme.outlineVariant;
        c.setAlphaF(0.5f);
        QPen pen(c);
        pen.setWidthF(0.5);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        // Each line lies on the top edge of the next row, which is also the bottom of row r since
        // compact rows have no gap. Stopping before the last built row leaves no line under the
        // end of the list.
        for (int r = d->firstBuiltRow; r < d->lastBuiltRow; ++r) {
            const qreal y = qreal(d->rowOffset(r + 1, w) - d->scrollY);
            p.drawLine(QPointF(pad.left(), y), QPointF(w - pad.right(), y));
        }
    };
    ResponsiveContext::watchTheme(d->overlay);

    if (auto *scope = d->screenKey.isEmpty() ? nullptr : ProviderScope::of(this)) {
        scope->watch(this, listViewModeProvider(d->screenKey), [this](const ListViewMode &m) {
            if (!d->fixedMode)
                _applyMode(m);
        });
    }
}

AdaptiveItemGridBase::~AdaptiveItemGridBase()
{
    // Deletes the rows while `d` still exists. As children of the viewport they would otherwise go
    // in the base class destructor, after the members are gone.
    for (auto &[index, w] : d->built)
        delete w.data();
    d->built.clear();
}

const QString &AdaptiveItemGridBase::screenKey() const
{
    return d->screenKey;
}

ListViewMode AdaptiveItemGridBase::mode() const
{
    return d->mode;
}

void AdaptiveItemGridBase::setFixedMode(ListViewMode mode)
{
    // Set before the mode is applied; from then on the watcher of the screen's setting ignores
    // changes.
    d->fixedMode = true;
    _applyMode(mode);
}

int AdaptiveItemGridBase::columns() const
{
    return d->cols();
}

void AdaptiveItemGridBase::setPadding(const QMarginsF &padding)
{
    if (padding == d->padding)
        return;
    d->padding = padding;
    d->measuredWidth = -1; // the rows' width changes
    _relayout();
}

QMarginsF AdaptiveItemGridBase::padding() const
{
    return d->padding;
}

QMargins AdaptiveItemGridBase::effectivePadding() const
{
    return d->pad();
}

void AdaptiveItemGridBase::setChildAspectRatio(std::optional<qreal> ratio)
{
    d->ratio = ratio;
    _relayout();
}

qreal AdaptiveItemGridBase::tileAspectRatio() const
{
    return d->aspect();
}

int AdaptiveItemGridBase::itemCount() const
{
    return d->count;
}

std::vector<int> AdaptiveItemGridBase::builtIndexes() const
{
    std::vector<int> out;
    for (const auto &[index, w] : d->built) {
        if (w)
            out.push_back(index);
    }
    return out;
}

QWidget *AdaptiveItemGridBase::itemWidget(int index) const
{
    auto it = d->built.find(index);
    return it == d->built.end() ? nullptr : it->second.data();
}

QRect AdaptiveItemGridBase::itemRect(int index) const
{
    if (index < 0 || index >= d->count)
        return {};
    const int vw = viewport()->width();
    const QMargins pad = d->pad();
    if (!d->grid()) {
        const qint64 y = d->rowOffset(index, vw);
        return QRect(pad.left(), int(y), d->innerWidth(vw), d->rowHeight(index, vw));
    }
    const int cols = d->cols();
    const int row = index / cols;
    const int col = index % cols;
    // Right-to-left text mirrors the columns only: with 3 columns, item 0 moves to visual column
    // 2. The paddings stay on their absolute sides.
    const int visual = layoutDirection() == Qt::RightToLeft ? cols - 1 - col : col;
    const qreal tw = d->tileWidth(vw);
    // Both edges are rounded from the exact position instead of adding a rounded width, so errors
    // do not pile up across the row. At an inner width of 321 with 3 columns the tiles are 100,
    // 101 and 100 wide and the last one ends exactly at 321.
    const int x0 = pad.left() + int(std::lround(visual * (tw + gap)));
    const int x1 = pad.left() + int(std::lround(visual * (tw + gap) + tw));
    return QRect(x0, int(d->rowOffset(row, vw)), x1 - x0, d->tileHeight(vw));
}

int AdaptiveItemGridBase::contentHeight() const
{
    return int(std::min<qint64>(d->total(viewport()->width()), std::numeric_limits<int>::max()));
}

int AdaptiveItemGridBase::scrollOffset() const
{
    return d->scrollY;
}

void AdaptiveItemGridBase::setScrollOffset(int offset)
{
    // The bar limits the value to the range the last layout set. The explicit layout after it also
    // covers a value that did not change and so caused no scroll.
    verticalScrollBar()->setValue(offset);
    _relayout();
}

void AdaptiveItemGridBase::scrollToIndex(int index)
{
    if (index < 0 || index >= d->count)
        return;
    const int row = d->grid() ? index / d->cols() : index;
    // The row becomes the anchor of the next layout, so its measured top lands at the top.
    setScrollOffset(int(d->rowOffset(row, viewport()->width())));
}

// The count has to be set before `clearMeasurements`, which sizes its tables by it.
void AdaptiveItemGridBase::setSource(int count, IndexBuilder builder)
{
    d->destroyAll();
    d->count = std::max(0, count);
    d->builder = std::move(builder);
    d->clearMeasurements();
    _relayout();
}

// A kept widget is not passed through the new builder, so it goes on showing what the old one
// made; `moved` should only map an index whose content is still right. Its height is measured
// again in the layout.
void AdaptiveItemGridBase::setSource(int count, IndexBuilder builder, const std::function<int(int oldIndex)> &moved)
{
    count = std::max(0, count);
    std::map<int, QPointer<QWidget>> kept;
    for (auto &[index, w] : d->built) {
        const int to = w && moved ? moved(index) : -1;
        // If two old indexes map to the same new one, the lower old index keeps its widget, as the
        // map runs in ascending order, and the other widget is destroyed. Targets outside the new
        // count are dropped as well.
        if (to >= 0 && to < count && !kept.count(to))
            kept.emplace(to, w);
        else
            d->destroy(w);
    }
    d->built = std::move(kept);
    d->firstBuiltRow = d->lastBuiltRow = -1;
    d->count = count;
    d->builder = std::move(builder);
    d->clearMeasurements();
    _relayout();
}

void AdaptiveItemGridBase::_applyMode(ListViewMode mode)
{
    const bool changed = mode != d->mode;
    d->mode = mode;
    if (!changed)
        return;
    d->destroyAll();
    d->clearMeasurements();
    d->measuredWidth = -1;
    {
        // With signals on, going back to the top would scroll and lay out at once; the one layout
        // below does it.
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(0);
    }
    _relayout();
    // Emitted after the layout, so a listener already reads the new mode's geometry.
    Q_EMIT modeChanged(mode);
}

void AdaptiveItemGridBase::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _relayout();
}

void AdaptiveItemGridBase::scrollContentsBy(int, int)
{
    // The viewport's pixels are not shifted; the layout moves each built row to its new place
    // instead. Scrolls caused during a layout end at its `inLayout` guard.
    _relayout();
}

bool AdaptiveItemGridBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched->parent() == viewport())
        _relayout();
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool AdaptiveItemGridBase::viewportEvent(QEvent *event)
{
    // A row widget asked for a new size (its content changed): measure again.
    if (event->type() == QEvent::LayoutRequest) {
        _relayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void AdaptiveItemGridBase::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _relayout();
}

// Makes sure the row's widgets exist and, outside the grid, measures the row again even if it was
// already built, which is how a changed content reaches the heights. Returns whether a height
// changed; a grid row gives false, since its height comes from the width.
bool AdaptiveItemGridBase::_ensureRow(int row, int rowWidth)
{
    bool changed = false;
    const bool grid = d->grid();
    const int cols = d->cols();
    const int begin = grid ? row * cols : row;
    // The last grid row may be short: 7 items in 3 columns give row 2 the range 6 to 7, one item.
    const int end = grid ? std::min(d->count, begin + cols) : row + 1;
    for (int i = begin; i < end; ++i) {
        auto it = d->built.find(i);
        QWidget *w = it == d->built.end() ? nullptr : it->second.data();
        if (!w && d->builder) {
            w = d->builder(i, viewport());
            if (!w)
                continue;
            // For builders that ignore the parent they are given. It comes before `show`, because
            // changing the parent hides a widget.
            if (w->parentWidget() != viewport())
                w->setParent(viewport());
            d->built[i] = w;
            // A row whose own children change size (a card inside a frame of its own) tells
            // its frame, not the list: the list listens on the row too.
            w->installEventFilter(this);
            w->show();
        }
        if (w && !grid)
            changed |= d->setHeight(row, Impl::measure(w, rowWidth));
    }
    return changed;
}

void AdaptiveItemGridBase::setPrefetchPages(int pages)
{
    d->prefetchPages = std::max(0, pages);
    if (d->prefetchPages > 0 && !d->idle) {
        d->idle = new QTimer(this);
        d->idle->setSingleShot(true);
        d->idle->setInterval(0);
        connect(d->idle, &QTimer::timeout, this, [this] { _prefetch(); });
    }
    _relayout();
}

int AdaptiveItemGridBase::prefetchPages() const
{
    return d->prefetchPages;
}

void AdaptiveItemGridBase::_prefetch()
{
    const int n = d->rowCount();
    if (d->prefetchPages <= 0 || d->inLayout || !isVisible() || n == 0 || d->lastBuiltRow < 0)
        return;
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    const int rowWidth = d->innerWidth(vw);
    // The lower edge of the view plus the pages ahead: scrolled to 1000 with a view of 600 and 2
    // pages, rows starting above 2800 are built.
    const qint64 reach = qint64(d->scrollY) + vh + qint64(d->prefetchPages) * vh;
    // A slice of the idle time at a time: a key pressed meanwhile waits no longer than this.
    constexpr qint64 kSliceNs = 6'000'000;
    QElapsedTimer slice;
    slice.start();
    bool built = false;
    for (int r = d->lastBuiltRow + 1; r < n && d->rowOffset(r, vw) < reach; ++r) {
        const auto it = d->built.find(d->grid() ? r * d->cols() : r);
        if (it != d->built.end() && it->second)
            continue;
        // Checked only once a row has been built, so a row slower than the slice cannot stop the
        // passes from advancing.
        if (built && slice.nsecsElapsed() > kSliceNs)
            break;
        _ensureRow(r, rowWidth);
        built = true;
    }
    // Places them below the view; the next idle pass goes on where this one stopped.
    if (built)
        _relayout();
}

void AdaptiveItemGridBase::_relayout()
{
    // Building, showing and resizing rows or setting the bar's range can lead back here; those
    // calls return at once.
    if (d->inLayout)
        return;
    d->inLayout = true;
    QScrollBar *bar = verticalScrollBar();
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    const bool grid = d->grid();
    if (!grid && vw != d->measuredWidth) {
        d->clearMeasurements();
        d->measuredWidth = vw;
    }
    const int rowWidth = d->innerWidth(vw);

    auto ensureRow = [&](int row) { return _ensureRow(row, rowWidth); };

    qint64 y = bar->value();
    int from = -1, last = -1;
    const int n = d->rowCount();
    // Heights measured in a pass can move the anchor row and bring other rows into view, so it
    // repeats until nothing changes, at most 4 times.
    for (int pass = 0; pass < 4 && n > 0; ++pass) {
        const int first = d->rowAt(y, vw);
        // How far the view's top is into its first row. If y is 500 and that row starts at 480,
        // this is 20; should measuring the row above push the start to 495, y becomes 515 and the
        // content in view stays put.
        const qint64 delta = y - d->rowOffset(first, vw);
        bool changed = false;
        // One row beyond each edge stays built, so a small scroll never shows an empty strip.
        from = std::max(0, first - 1);
        int r = from;
        // The offset is worked out afresh for each row, as measuring the one before may have moved
        // it. `r <= first` builds the anchor row whatever the view's height.
        while (r < n && (r <= first || d->rowOffset(r, vw) < y + vh)) {
            changed |= ensureRow(r);
            last = r;
            ++r;
        }
        if (r < n) {
            changed |= ensureRow(r);
            last = r;
        }
        const qint64 maxY = std::max<qint64>(0, d->total(vw) - vh);
        const qint64 anchored = std::clamp<qint64>(d->rowOffset(first, vw) + delta, 0, maxY);
        if (anchored == y && !changed)
            break;
        y = anchored;
    }

    const qint64 maxY = std::max<qint64>(0, d->total(vw) - vh);
    // The range is set with the bar's signals on, so that the area shows the bar when the rows
    // outgrow the view and hides it when they fit; a scroll it causes meanwhile is this layout's.
    bar->setRange(0, int(std::min<qint64>(maxY, std::numeric_limits<int>::max())));
    bar->setPageStep(std::max(1, vh));
    {
        // Signals are off because the rows are placed below for this very offset. `scrollY` is
        // then read back from the bar, so geometry and bar agree.
        const QSignalBlocker block(bar);
        bar->setValue(int(std::min<qint64>(y, maxY)));
    }
    d->scrollY = bar->value();

    // Drop the widgets that left the window, and those beyond the reach kept for a page's move.
    int keepFrom = from, keepTo = last;
    if (d->prefetchPages > 0 && n > 0) {
        const qint64 reach = qint64(d->prefetchPages) * vh;
        // Widens the window by the same reach above and below, so rows built ahead, and those just
        // scrolled past, survive this layout.
        keepFrom = std::min(from, d->rowAt(std::max<qint64>(0, d->scrollY - reach), vw));
        keepTo = std::max(last, d->rowAt(qint64(d->scrollY) + vh + reach, vw));
    }
    for (auto it = d->built.begin(); it != d->built.end();) {
        const int row = grid ? it->first / d->cols() : it->first;
        if (!it->second || n == 0 || row < keepFrom || row > keepTo || it->first >= d->count) {
            d->destroy(it->second);
            it = d->built.erase(it);
        } else {
            ++it;
        }
    }
    d->firstBuiltRow = n > 0 ? from : -1;
    d->lastBuiltRow = n > 0 ? last : -1;

    for (auto &[index, w] : d->built) {
        QRect r = itemRect(index);
        // `itemRect` is in content coordinates; taking off the scroll offset gives the place in
        // the viewport. Kept rows out of view are placed too, just outside it.
        r.translate(0, -d->scrollY);
        if (w->geometry() != r)
            w->setGeometry(r);
    }

    d->overlay->setVisible(isCompactLayout());
    if (isCompactLayout()) {
        d->overlay->setGeometry(viewport()->rect());
        // Rows built in this layout were stacked above the overlay as newer siblings, so it has to
        // be raised each time.
        d->overlay->raise();
        d->overlay->update();
    }
    // Cleared before the second pass below, which would otherwise return at the guard.
    d->inLayout = false;
    if (d->prefetchPages > 0 && d->idle && n > 0)
        d->idle->start();
    // The bar came or went and the rows' width changed with it: lay them out once more for it.
    if (viewport()->width() != vw && !d->secondPass) {
        // A resize that the bar caused during the layout was turned away by the guard, so it is
        // made up for here. The flag allows one repeat only; otherwise rows that fit at one width
        // and not at the other could make the bar come and go without end.
        d->secondPass = true;
        _relayout();
        d->secondPass = false;
    }
}

} // namespace velmora
