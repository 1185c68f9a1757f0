/*
 * Fills three tabs for one contact: statement lines, orders and purchases, the last two narrowed
 * by a chosen product. Futures from watched providers carry a number, so that after an await only
 * the newest read may change its tab; purchases come from a feed with callbacks instead. The
 * statement tab passes its lines to the FilterableList base through a stored handler, while the
 * other two rebuild their rows from stored fields when the data or the narrowing changes. The
 * product bar only writes the chosen id to a provider, and the narrowed tabs listen to that
 * provider rather than to the bar.
 */
#include "features/contacts/ui/widgets/contact_detail_tabs.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/theme/app_metrics.h"
#include "core/theme/contact_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/contacts/ui/widgets/contact_statement_active_chips.h"
#include "features/contacts/ui/widgets/contact_statement_filter_sheet.h"
#include "features/contacts/ui/widgets/statement_entry_card.h"
#include "features/orders/ui/widgets/order_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/list_view_mode.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/label_pill.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kTabBagIcon{0xf1cc};      // shopping_bag
const QString kStatementKey = QStringLiteral("contact_statement");

// A document's row of a tab: its card, named for the tests, opening the document on a tap.
QWidget *tabRow(QWidget *body, const QString &name, std::function<void()> onTap)
{
    auto *card = new VCard(body, {.padding = QMargins(14, 10, 14, 10), .onTap = std::move(onTap)});
    card->setObjectName(name);
    return card;
}

// What one read of a tab brought: its value, or the failure's text.
template <typename T> struct TabRead {
    std::optional<T> value;
    std::optional<QString> failure;
};

// Awaits a read a tab started; nothing once the tab is gone or a newer read has started (the tab's
// count of reads has moved on).
template <typename T, typename Tab>
QCoro::Task<std::optional<TabRead<T>>> latestRead(QPointer<Tab> tab, QFuture<T> future, quint64 generation, quint64 Tab::*reads)
{
    TabRead<T> read;
    try {
        read.value = co_await future;
    } catch (...) {
        read.failure = exceptionText(std::current_exception());
    }
    // Both checks have to come after the await, when the tab may have been destroyed or may have
    // begun another read. The pointer is tested first because the counter lives in the tab. If
    // read 3 ends while the counter stands at 4, its result is dropped, and so is its failure, so
    // an old error can't cover newer rows.
    if (!tab || generation != tab.data()->*reads)
        co_return std::nullopt;
    co_return read;
}

QString errorLine(const QWidget *w, const QString &text)
{
    return ResponsiveContext(w).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + text;
}

// The value of a tab's latest read; nothing when the read failed (the failure then shows on the
// tab's faces), the tab is gone or a newer read has started.
template <typename T, typename Tab>
QCoro::Task<std::optional<T>> latestValue(QPointer<Tab> tab, QFuture<T> future, quint64 generation, quint64 Tab::*reads)
{
    auto reading = latestRead(tab, std::move(future), generation, reads);
    std::optional<TabRead<T>> read = co_await reading;
    if (!read || !tab)
        co_return std::nullopt;
    if (read->failure) {
        tab->states()->showError(errorLine(tab, *read->failure));
        co_return std::nullopt;
    }
    co_return std::move(read->value);
}

// Follows a provider of a tab's reads: each new read empties `into` and shows the spinner; the
// latest read's value fills `into` and runs `then`, and a failed one shows on the tab's faces.
template <typename T, typename Tab>
QCoro::Task<void> storeLatest(QPointer<Tab> tab, QFuture<T> future, quint64 generation, quint64 Tab::*reads,
                              std::optional<T> Tab::*into, void (Tab::*then)())
{
    auto reading = latestValue(tab, std::move(future), generation, reads);
    std::optional<T> value = co_await reading;
    if (!value || !tab)
        co_return;
    tab.data()->*into = std::move(value);
    (tab.data()->*then)();
}

template <typename T, typename Tab, typename Source>
void followReads(Tab *tab, ProviderScope *scope, const Source &provider, quint64 Tab::*reads, std::optional<T> Tab::*into,
                 void (Tab::*then)())
{
    if (!scope)
        return;
    scope->watch(tab, provider, whileAlive(tab, [tab, reads, into, then](const QFuture<T> &future) {
        (tab->*into).reset();
        // The stored value is already empty here. A product change during the read calls _rebuild,
        // which returns early on an empty field and so leaves the spinner up instead of drawing
        // the old rows.
        tab->states()->showLoading();
        // The counter goes up before the coroutine starts, so a read still running no longer
        // matches. If the counter was 4, this read is number 5 and the fourth is ignored when it
        // ends.
        storeLatest(QPointer<Tab>(tab), future, ++(tab->*reads), reads, into, then);
    }));
}

// A status in upper case on a faint tint of its colour.
LabelPill *statusTag(const QString &text, const QColor &color, QWidget *parent)
{
    auto *tag = new LabelPill(text,
                              {.fill = kit::withOpacity(color, 0.12),
                               .text = ResponsiveContext(parent).theme()->textTheme.labelSmall.withWeight(700).withColor(color),
                               .radius = AppCorner::tag, .paddingH = 6, .paddingV = 2, .fontHeight = true, .textOverPadding = true},
                              parent);
    tag->setObjectName(QStringLiteral("purchaseStatus"));
    return tag;
}

} // namespace

// ---- the filter button ----

_StatementFilterButton::_StatementFilterButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("statementFilterButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(ResponsiveContext(this).text(QStringLiteral("Filter"), QStringLiteral("تصفية")));
}

void _StatementFilterButton::setCount(int count)
{
    _count = count;
    update();
}

// The width is only a starting figure, as the size policy lets the button grow sideways; the
// height of 40 is fixed by that same policy. The count plays no part, so setCount needs a repaint
// but no new layout.
QSize _StatementFilterButton::sizeHint() const
{
    return QSize(200, 40);
}

void _StatementFilterButton::paintEvent(QPaintEvent *)
{
    const auto theme = ResponsiveContext(this).theme();
    const KitColors k = theme->kit;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(k.border, 1));
    p.setBrush(isDown() ? k.hover : k.card);
    // Half a pixel in on each side puts the middle of the one-pixel border on pixel centres, which
    // keeps the line sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
    const TextStyle style = theme->textTheme.labelLarge.withWeight(600).withColor(k.text);
    const QFont font = kit::fontOf(style);
    const QFontMetricsF m(font);
    const qreal icon = 18, gap = 8;
    const qreal textWidth = m.horizontalAdvance(text());
    const QString countText = QString::number(_count);
    const TextStyle countStyle = theme->textTheme.labelSmall.withWeight(700);
    const QFont countFont = kit::fontOf(countStyle);
    // The 12 is 6 on each side of the digits. At a count of 0 the pill and its gap both drop out
    // of the total, so the icon and label are centred alone.
    const qreal pillWidth = _count > 0 ? QFontMetricsF(countFont).horizontalAdvance(countText) + 12 : 0;
    const qreal total = icon + gap + textWidth + (_count > 0 ? gap + pillWidth : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = (width() - total) / 2;
    // Hands out boxes from the leading edge, so the pieces must be placed in reading order. In a
    // button 200 wide with a label 40 wide and no count, total is 66 and x starts at 67: the icon
    // begins at 67 and the label at 93. Mirrored for right-to-left, the icon's left edge is 200 -
    // 67 - 18 = 115 and the label's is 200 - 93 - 40 = 67.
    auto place = [&](qreal w) {
        const QRectF r(rtl ? width() - x - w : x, 0, w, height());
        x += w + gap;
        return r;
    };
    const QRectF iconBox = place(icon);
    MaterialIcon::paint(p, QRectF(iconBox.x(), height() / 2.0 - icon / 2, icon, icon), MaterialIcon::tune, k.text);
    p.setFont(font);
    p.setPen(k.text);
    p.drawText(place(textWidth), Qt::AlignCenter, text());
    if (_count > 0) {
        const QRectF pill = place(pillWidth);
        const QRectF box(pill.x(), height() / 2.0 - 9, pill.width(), 18);
        p.setPen(Qt::NoPen);
        p.setBrush(theme->colorScheme.primary);
        p.drawRoundedRect(box, AppCorner::pill, AppCorner::pill);
        p.setFont(countFont);
        p.setPen(theme->colorScheme.onPrimary);
        p.drawText(box, Qt::AlignCenter, countText);
    }
}

// ---- the statement tab ----

_StatementTab::_StatementTab(QString contactId, QWidget *parent)
    : FilterableList({.screenKey = kStatementKey,
                      .component = QStringLiteral("ContactStatement"),
                      .viewModes = QList<ListViewMode>{},
                      .filterAction = false,
                      .saveFailureToast = true,
                      .empty = {QStringLiteral("No transactions found"), QStringLiteral("لا توجد حركات")},
                      .reload = FilterableListLook::Reload::keepAnswered,
                      .gridName = QStringLiteral("statementList"),
                      .gridPadding = QMarginsF(0, 4, 0, 24),
                      .appBar = false,
                      .retryStates = true,
                      .emptyCompact = true,
                      .margins = QMargins(16, 8, 16, 0),
                      .spacing = 8},
                     parent)
    , _contactId(std::move(contactId))
{
    setObjectName(QStringLiteral("statementTab"));
    _filterButton = new _StatementFilterButton(this);
    connect(_filterButton, &QAbstractButton::clicked, this, whileAlive(this, [this] { openFilter(); }));
    _placeUnderStrip(_filterButton);
    // Among the children too the button comes before the chips, as on the screen.
    _filterButton->stackUnder(activeChips());
    _start();
    ProviderScope *scope = _providerScope();
    if (!scope)
        return;
    // The filter goes both to the base list and, as a number of active criteria, to the button,
    // which has to exist before this watch begins.
    scope->watch(this, contactStatementFilterProvider(_contactId), whileAlive(this, [this](const ContactStatementFilterState &filter) {
        _applyFilter(filter);
        _filterButton->setCount(filter.activeCount());
    }));
    scope->watch(this, contactStatementProvider(_contactId),
                 whileAlive(this, [this](const QFuture<std::vector<StatementEntry>> &future) { _follow(future); }));
}

// Takes one read of the statement from start to finish. The old lines and the old failure are
// cleared before the await, so a _deliver that happens meanwhile, from a new row watch, finds
// neither and leaves the loading face alone.
QCoro::Task<void> _StatementTab::_follow(QFuture<std::vector<StatementEntry>> future)
{
    QPointer<_StatementTab> self(this);
    _entries.reset();
    _failure.reset();
    _showLoading();
    auto reading = latestRead(self, std::move(future), ++_reads, &_StatementTab::_reads);
    std::optional<TabRead<std::vector<StatementEntry>>> read = co_await reading;
    if (!read || !self)
        co_return;
    if (read->failure)
        self->_failure = errorLine(self, *read->failure);
    self->_entries = std::move(read->value);
    self->_deliver();
}

// Meets the base's request for rows without touching the database: the lines come from the
// statement provider, so only the handler is kept. The lines may have arrived before the handler
// or may come later; _deliver is called from both sides, and whichever happens second hands the
// rows over.
WatchSubscription _StatementTab::_watchRows(std::shared_ptr<AppDatabase>, const ContactStatementFilterState &, RowsHandler onRows,
                                           WatchErrorHandler)
{
    *_onRows = std::move(onRows);
    _deliver();
    // Ending the subscription empties the slot, after which _deliver has no handler to call. The
    // closure holds its own copy of the pointer, so it doesn't have to go through the tab.
    return WatchSubscription([slot = _onRows] { *slot = {}; });
}

// Can be called before everything has arrived: with no failure and either the lines or the handler
// absent, it does nothing. The full list stays in _entries and a narrowed one goes out, so other
// criteria can be applied without reading again.
void _StatementTab::_deliver()
{
    if (_failure)
        _showFailure(*_failure);
    else if (_entries && *_onRows)
        (*_onRows)(StatementView::narrowed(*_entries, filter()));
}

QCoro::Task<std::optional<ContactStatementFilterState>> _StatementTab::_askFilter()
{
    return showContactStatementFilterPage(this, filter(), _entries ? int(_entries->size()) : 0);
}

QWidget *_StatementTab::_buildItem(const StatementEntry &entry, QWidget *parent)
{
    auto *card = new StatementEntryCard(entry, parent);
    card->setOnTap(whileAlive(this, [this, entry] {
        openEntry(entry);
    }));
    return card;
}

void _StatementTab::_retryTapped()
{
    if (ProviderScope *scope = _providerScope())
        scope->invalidate(contactStatementProvider(_contactId));
}

void _StatementTab::_retranslate()
{
    FilterableList::_retranslate();
    // The statement names no filter when it has no lines: its dates narrow what is read as much as
    // its criteria narrow what shows.
    const ResponsiveContext ctx(this);
    emptyState()->titleText()->setText(ctx.text(look().empty.en, look().empty.ar));
}

// Writes to two providers, the contact's filter and the statement's date range. A range needs both
// ends: a filter with a first day but no last one gives no range, the same as a filter without
// dates.
void _StatementTab::applyFilter(ContactStatementFilterState filter)
{
    ProviderScope *scope = _providerScope();
    if (!scope)
        return;
    // The statement's dates follow the filter's, so the lines loaded are the lines the chips say.
    std::optional<StatementDateRange> range;
    if (filter.dateRange.from && filter.dateRange.to)
        range = StatementDateRange{*filter.dateRange.from, *filter.dateRange.to};
    scope->notifier(contactStatementFilterProvider(_contactId))->set(filter);
    auto dates = scope->notifier(statementDateRangeProvider);
    // Set only on a real change, so altering a criterion other than the dates doesn't touch the
    // provider that decides what is read.
    if (dates->state() != range)
        dates->set(range);
}

// A PURCHASE_PV line whose description holds an invoice number goes to that invoice if the
// repository finds it. Otherwise the line's voucher opens, and a line without a voucher id does
// nothing. The entry is taken by value because a reference could be dangling after the await.
QCoro::Task<void> _StatementTab::openEntry(StatementEntry entry)
{
    QPointer<_StatementTab> self(this);
    ProviderScope *scope = _providerScope();
    if (!scope)
        co_return;
    if (entry.voucherType.toUpper() == QLatin1String("PURCHASE_PV")) {
        if (const std::optional<QString> number = StatementView::purchaseInvoiceNumberIn(entry.description)) {
            std::optional<PurchaseInvoice> invoice;
            try {
                auto finding = scope->read(contactPurchasesRepositoryProvider)->invoiceByNumber(*number);
                invoice = co_await finding;
            } catch (...) {
                // Not readable: the voucher opens instead, as for a number with no local invoice.
            }
            if (!self)
                co_return;
            if (invoice) {
                if (auto router = AppRouter::of(self))
                    router->pushNamed(QStringLiteral("purchase-invoice-detail"), {{QStringLiteral("id"), invoice->id}});
                co_return;
            }
        }
    }
    if (self && entry.voucherId) {
        if (auto router = AppRouter::of(self))
            router->pushNamed(QStringLiteral("voucher-detail"), {{QStringLiteral("id"), *entry.voucherId}});
    }
}

// ---- the product filter bar and its picker ----

_ProductFilterBar::_ProductFilterBar(QString contactId, QWidget *parent)
    : QWidget(parent), _contactId(std::move(contactId)), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("productFilterBar"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *row = rowIn(this, {}, 8);
    // Made without a label: _refresh writes it, from the watch or, without a scope, by the direct
    // call at the end of the constructor.
    _pick = new VButton(QString(), whileAlive(this, [this] { pick(); }),
                        {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::inventory2}, this);
    _pick->setObjectName(QStringLiteral("productFilterPick"));
    row->addWidget(_pick, 1);
    _chip = new QWidget(this);
    _chip->setObjectName(QStringLiteral("productFilterChip"));
    auto *chipRow = rowIn(_chip, QMargins(8, 2, 2, 2), 4);
    chipRow->addWidget(new MaterialIconView(MaterialIcon::check, 14, theme->colorScheme.primary, _chip));
    _chipLabel = elidedLine(new VText(QString(), theme->textTheme.labelMedium.withColor(theme->kit.text), _chip));
    _chipLabel->setMaximumWidth(120);
    chipRow->addWidget(_chipLabel);
    auto *remove = new QToolButton(_chip);
    remove->setObjectName(QStringLiteral("productFilterClear"));
    remove->setAutoRaise(true);
    remove->setFixedSize(22, 22);
    remove->setIcon(MaterialIcon::close.toIcon(theme->kit.muted, 14));
    connect(remove, &QToolButton::clicked, this, whileAlive(this, [this] { clear(); }));
    chipRow->addWidget(remove);
    row->addWidget(_chip);
    if (_scope) {
        _scope->watch(this, contactItemFilterProductIdsProvider(_contactId), whileAlive(this, [this](const QStringList &ids) {
            _refresh(ids);
        }));
    } else {
        _refresh({});
    }
}

// Brings the button, chip and name into line with the chosen ids. A general word goes on the chip
// at once and the product's name replaces it when the read ends, so the former product's name
// doesn't linger in between.
void _ProductFilterBar::_refresh(const QStringList &ids)
{
    const ResponsiveContext ctx(this);
    const bool chosen = !ids.isEmpty();
    _pick->setLabel(chosen ? ctx.text(QStringLiteral("Change product"), QStringLiteral("تغيير المنتج"))
                           : ctx.text(QStringLiteral("Filter by product"), QStringLiteral("فلترة بمنتج")));
    _chip->setVisible(chosen);
    // Raised even when nothing is chosen, so a name still being read for the former product is
    // discarded. If A was chosen as number 5 and then B as 6, A's answer, carrying 5, changes
    // nothing.
    ++_generation;
    if (!chosen)
        return;
    _chipText = ctx.text(QStringLiteral("Product"), QStringLiteral("منتج"));
    _chipLabel->setText(_chipText);
    _readName(ids.first(), _generation);
}

// Relies on _scope being set, which holds because ids that aren't empty reach _refresh only
// through the scope's watch. A product that isn't found, like a failed read, leaves the general
// word in place.
QCoro::Task<void> _ProductFilterBar::_readName(QString id, quint64 generation)
{
    QPointer<_ProductFilterBar> self(this);
    std::optional<Product> product;
    try {
        auto reading = _scope->read(contactPurchasesRepositoryProvider)->productById(id);
        product = co_await reading;
    } catch (...) {
        // "Product" stays.
    }
    if (!self || generation != self->_generation || !product)
        co_return;
    self->_chipText = product->name;
    self->_chipLabel->setText(product->name);
}

// Writes the choice to the provider and leaves the display alone; the watches on that provider
// then update the bar and the tab. A picker that ends without a product keeps the earlier choice.
QCoro::Task<void> _ProductFilterBar::pick()
{
    QPointer<_ProductFilterBar> self(this);
    auto picking = showInlineProductPicker(this);
    const std::optional<Product> product = co_await picking;
    if (self && product && self->_scope)
        self->_scope->notifier(contactItemFilterProductIdsProvider(self->_contactId))->set({product->id});
}

void _ProductFilterBar::clear()
{
    if (_scope)
        _scope->notifier(contactItemFilterProductIdsProvider(_contactId))->set({});
}

_InlineProductPickerSheet::_InlineProductPickerSheet(std::shared_ptr<ContactPurchasesRepository> repository, QWidget *parent)
    : QWidget(parent), _repository(std::move(repository))
{
    setObjectName(QStringLiteral("productPickerSheet"));
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *layout = columnIn(this, QMargins(16, 4, 16, 12), 8);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("productPickerSearch"));
    _search->setPlaceholderText(ctx.text(QStringLiteral("Search…"), QStringLiteral("بحث…")));
    _search->addAction(MaterialIcon::search.toIcon(theme->kit.muted, 18), QLineEdit::LeadingPosition);
    layout->addWidget(_search);
    auto *content = new QWidget;
    _rows = columnIn(content);
    _rows->addStretch(1);
    auto *scroll = pageScroll(this);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    _none = new VText(ctx.text(QStringLiteral("No matches"), QStringLiteral("لا توجد نتائج")),
                      theme->textTheme.bodyMedium.withColor(theme->kit.muted), this);
    _none->setAlignment(Qt::AlignHCenter);
    _none->hide();
    layout->addWidget(_none);
    connect(_search, &QLineEdit::textChanged, this, whileAlive(this, [this](const QString &text) {
        _watch(text);
    }));
    _watch(QString());
}

void _InlineProductPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _search->setFocus();
}

// Runs for each change of the search text. The former subscription is dropped before the new one
// is made, so that rows for "ca" don't arrive on top of those for "cat". Without a repository no
// rows are ever built.
void _InlineProductPickerSheet::_watch(const QString &text)
{
    _subscription = WatchSubscription();
    if (!_repository)
        return;
    try {
        _subscription = _repository->watchProducts(text, whileAlive(this, [this](std::vector<Product> rows) {
            _products = std::move(rows);
            _rebuild();
        }));
    } catch (...) {
        // A search that can't be started shows as one without matches, rather than leaving the
        // rows of the text typed before.
        _products.clear();
        _rebuild();
    }
}

bool _InlineProductPickerSheet::showsNoMatches() const
{
    // Asks isHidden, not isVisible: the latter is false for a child of a sheet that isn't on the
    // screen yet, even when the line itself has been switched on.
    return !_none->isHidden();
}

void _InlineProductPickerSheet::_rebuild()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    dropLayoutItems(_rows, 1, true);
    int at = 0;
    for (const Product &product : _products) {
        // A tap anywhere on the row chooses the product.
        auto *row = new VTapArea(whileAlive(this, [this, product] { choose(product); }), this);
        row->setObjectName(QStringLiteral("productPickerRow:") + product.id);
        auto *line = rowIn(row, QMargins(4, 8, 4, 8), 12);
        line->addWidget(new MaterialIconView(MaterialIcon::inventory2, 20, theme->kit.muted, row));
        auto *texts = columnIn(nullptr, {}, 2);
        texts->addWidget(new VText(product.name, theme->textTheme.bodyMedium.withColor(theme->kit.text), row));
        if (product.code && !product.code->isEmpty())
            texts->addWidget(new VText(*product.code, theme->textTheme.bodySmall.withColor(theme->kit.muted), row));
        line->addLayout(texts, 1);
        // Counting up from 0 keeps the order of the list and leaves the constructor's stretch
        // below the last row, where it pushes a short list to the top.
        _rows->insertWidget(at++, row);
    }
    _none->setVisible(_products.empty());
}

// Ends the modal layer with the product as its result, which showInlineProductPicker is awaiting.
// The sheet therefore has to sit inside such a layer when a row is tapped.
void _InlineProductPickerSheet::choose(const Product &product)
{
    VModalLayer::of(this)->finish(product);
}

QCoro::Task<std::optional<Product>> showInlineProductPicker(QWidget *context)
{
    auto *scope = ProviderScope::of(context);
    auto repository = scope ? scope->read(contactPurchasesRepositoryProvider) : nullptr;
    auto *sheet = new _InlineProductPickerSheet(std::move(repository), context);
    auto showing = VBottomSheet::show<Product>(context, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.95, .dragHandle = true});
    co_return co_await showing;
}

// ---- the tabs narrowed by a product ----

_ProductNarrowedTab::_ProductNarrowedTab(QString contactId, const Look &look, QWidget *parent)
    : QWidget(parent), _contactId(std::move(contactId)), _scope(ProviderScope::of(this))
{
    setObjectName(look.name);
    const ResponsiveContext ctx(this);
    auto *layout = columnIn(this, QMargins(16, 8, 16, 0), 8);
    _bar = new _ProductFilterBar(_contactId, this);
    layout->addWidget(_bar);
    _content = new QWidget;
    _column = columnIn(_content, QMargins(0, 0, 0, 16), 8);
    auto *empty = new VEmptyState(ctx.text(look.emptyEn, look.emptyAr),
                                  {.icon = look.emptyIcon, .tone = VEmptyTone::neutral, .compact = true}, this);
    auto *scroll = pageScroll(this);
    scroll->setWidget(_content);
    _states = new _TabStates(scroll, empty, whileAlive(this, [this] { _retry(); }), this);
    layout->addWidget(_states, 1);
}

// Kept out of the base constructor because it leads to _narrow, which the subclasses define: a
// virtual call made while the base is being built doesn't reach them. Both subclasses call it from
// their own constructors.
void _ProductNarrowedTab::_followProducts()
{
    if (_scope)
        _scope->watch(this, contactItemFilterProductIdsProvider(_contactId), whileAlive(this, [this](const QStringList &ids) {
            _narrow(ids);
        }));
}

template <typename Ids>
void _ProductNarrowedTab::_narrowBy(const ProviderFamily<QFuture<std::optional<Ids>>, ContactProducts> &family,
                                    const QStringList &ids, std::optional<Ids> *narrowing)
{
    // Each choice of products has its own provider from the family, so the watch for the former
    // choice has to go before the new one starts. Hanging the watch on a small object of its own
    // allows that without ending the tab's other watches.
    delete _narrowWatch;
    _narrowWatch = new QObject(this);
    narrowing->reset();
    // Outdates a narrowing read that is still running, even before the new provider has given its
    // first future; each future then raises the number again.
    ++_narrowGeneration;
    _scope->watch(_narrowWatch, family(ContactProducts{_contactId, ids}),
                  whileAlive(this, [this, narrowing](const QFuture<std::optional<Ids>> &future) {
                      _awaitNarrowing(future, ++_narrowGeneration, narrowing);
                  }));
    // With the set just emptied, this shows the whole list until the new ids have been read.
    _rebuild();
}

// Stores the outcome of one narrowing read. Two layers of optional are flattened: a failed read
// has no value and a successful one may itself hold nothing, and both end as no narrowing. A set
// that is present but empty is different: it hides all rows.
template <typename Ids>
QCoro::Task<void> _ProductNarrowedTab::_awaitNarrowing(QFuture<std::optional<Ids>> future, quint64 generation,
                                                       std::optional<Ids> *narrowing)
{
    QPointer<_ProductNarrowedTab> self(this);
    auto reading = latestRead(self, std::move(future), generation, &_ProductNarrowedTab::_narrowGeneration);
    auto read = co_await reading;
    if (!read || !self)
        co_return;
    // A set that cannot be read leaves the list unnarrowed.
    *narrowing = std::move(read->value).value_or(std::nullopt);
    self->_rebuild();
}

void _ProductNarrowedTab::_showRows(const QList<QWidget *> &rows)
{
    dropLayoutItems(_column, 0, true);
    if (rows.isEmpty()) {
        _states->showEmpty();
        return;
    }
    for (QWidget *row : rows)
        _column->addWidget(row);
    // The stretch was cleared along with the old rows, so it is added anew each time to keep a
    // short list at the top.
    _column->addStretch(1);
    _states->showContent();
}

// Finds a row by its object name, and gives null for an id that is narrowed out or not loaded.
QWidget *_ProductNarrowedTab::_row(const QString &name) const
{
    return _content->findChild<QWidget *>(name);
}

// ---- the orders tab ----

_OrdersTab::_OrdersTab(QString contactId, QWidget *parent)
    : _ProductNarrowedTab(std::move(contactId),
                          {QStringLiteral("ordersTab"), QStringLiteral("No orders found"), QStringLiteral("لا توجد طلبات"), kTabBagIcon},
                          parent)
{
    followReads(this, _scope, contactOrdersProvider(_contactId), &_OrdersTab::_ordersGeneration, &_OrdersTab::_orders,
                &_OrdersTab::_rebuild);
    _followProducts();
}

void _OrdersTab::_retry()
{
    if (_scope)
        _scope->invalidate(contactOrdersProvider(_contactId));
}

void _OrdersTab::_narrow(const QStringList &ids)
{
    _narrowBy(contactOrderIdsWithProductsProvider, ids, &_narrowing);
}

QWidget *_OrdersTab::rowFor(const QString &orderId) const
{
    return _row(QStringLiteral("contactOrder:") + orderId);
}

void _OrdersTab::_rebuild()
{
    // No orders yet means that a read is running or has failed, and the spinner or the error must
    // stay. An empty list is a real answer and goes on to the empty face.
    if (!_orders)
        return;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    _shown.clear();
    for (const Order &o : *_orders) {
        // With orders A, B and C, no narrowing shows all three, a set holding B shows B, and an
        // empty set shows none.
        if (!_narrowing || _narrowing->contains(o.id))
            _shown.push_back(o);
    }
    QList<QWidget *> rows;
    for (const Order &o : _shown) {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        auto *left = columnIn(nullptr, {}, 2);
        left->addWidget(new VText(ctx.text(QStringLiteral("Order "), QStringLiteral("طلب ")) + orderCardNumber(o),
                                  theme->textTheme.titleSmall.withWeight(600).withColor(theme->kit.text), body));
        left->addWidget(new VText(Formatters::dateTime(o.createdAt), theme->textTheme.bodySmall.withColor(theme->kit.muted), body));
        row->addLayout(left, 1);
        auto *right = columnIn(nullptr, {}, 4);
        auto *amount = new VText(Formatters::amount(o.orderAmount), theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text), body);
        amount->setAlignment(Qt::AlignTrailing);
        right->addWidget(amount, 0, Qt::AlignTrailing);
        right->addWidget(new OrderStatusBadge(o.orderStatus, false, body), 0, Qt::AlignTrailing);
        row->addLayout(right);
        const QString id = o.id;
        rows << tabRow(body, QStringLiteral("contactOrder:") + o.id, whileAlive(this, [this, id] {
            if (auto router = AppRouter::of(this))
                router->pushNamed(QStringLiteral("order-details"), {{QStringLiteral("id"), id}});
        }));
    }
    _showRows(rows);
}

// ---- the purchases tab ----

_PurchaseOrdersTab::_PurchaseOrdersTab(QString contactId, QWidget *parent)
    : _ProductNarrowedTab(std::move(contactId),
                          {QStringLiteral("purchasesTab"), QStringLiteral("No purchase orders or invoices"),
                           QStringLiteral("لا توجد أوامر شراء أو فواتير"), MaterialIcon::shoppingCart},
                          parent)
{
    // The narrowing may ask for a rebuild before the feed exists; _entries is still empty then, so
    // _rebuild returns at once.
    _followProducts();
    restart();
}

void _PurchaseOrdersTab::restart()
{
    // The old feed goes before its replacement is made, and the list with it, so a product change
    // while loading can't bring back the former rows.
    _feed.reset();
    _entries.reset();
    states()->showLoading();
    if (!_scope)
        return;
    _feed = std::make_unique<ContactPurchasesFeed>(
        _scope->read(contactPurchasesRepositoryProvider), _contactId,
        whileAlive(this, [this](std::vector<ContactPurchaseEntry> list) {
            _entries = std::move(list);
            _rebuild();
        }),
        whileAlive(this, [this](QString error) {
            // The combined list has no error of its own; a failing query is shown with Retry rather
            // than leaving the spinner turning.
            states()->showError(errorLine(this, error));
        }));
}

void _PurchaseOrdersTab::_narrow(const QStringList &ids)
{
    _narrowBy(contactPurchaseIdsWithProductsProvider, ids, &_narrowing);
}

// Matches the lower-case codes exactly. A code outside these, or one written "Paid", gets the
// settled colour.
QColor _PurchaseOrdersTab::statusColor(const QString &status)
{
    if (status == u"sent" || status == u"approved")
        return ContactColors::stateBlue;
    if (status == u"received" || status == u"paid")
        return ContactColors::stateGreen;
    if (status == u"partial_paid")
        return ContactColors::stateOrange;
    if (status == u"cancelled")
        return ContactColors::stateRed;
    return ContactColors::settled;
}

QWidget *_PurchaseOrdersTab::rowFor(const QString &id) const
{
    return _row(QStringLiteral("contactPurchase:") + id);
}

// The voucher flag is looked at first, so an entry marked both as voucher and as invoice opens as
// a voucher. The same id field serves all three routes.
void _PurchaseOrdersTab::open(const ContactPurchaseEntry &entry)
{
    auto router = AppRouter::of(this);
    if (!router)
        return;
    const QString route = entry.isVoucher   ? QStringLiteral("voucher-detail")
                          : entry.isInvoice ? QStringLiteral("purchase-invoice-detail")
                                            : QStringLiteral("purchase-order-detail");
    router->pushNamed(route, {{QStringLiteral("id"), entry.id}});
}

void _PurchaseOrdersTab::_rebuild()
{
    if (!_entries)
        return;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    _shown.clear();
    for (const ContactPurchaseEntry &e : *_entries) {
        // The invoice flag decides which set an id is looked up in, so an invoice whose id is
        // found only in poIds is left out. A voucher row follows isInvoice here too, not
        // isVoucher.
        if (_narrowing && !(e.isInvoice ? _narrowing->invIds.contains(e.id) : _narrowing->poIds.contains(e.id)))
            continue;
        _shown.push_back(e);
    }
    QList<QWidget *> rows;
    for (const ContactPurchaseEntry &e : _shown) {
        auto *body = new QWidget;
        auto *row = rowIn(body, {}, 12);
        const QColor tint = e.isInvoice ? theme->colorScheme.primary : theme->colorScheme.secondary;
        auto *iconBox = new QWidget(body);
        iconBox->setFixedSize(36, 36);
        auto *iconLayout = new QVBoxLayout(iconBox);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(new MaterialIconView(e.isInvoice ? MaterialIcon::receiptLong : MaterialIcon::shoppingCart, 20, tint, iconBox),
                              0, Qt::AlignCenter);
        iconBox->setStyleSheet(QString());
        row->addWidget(iconBox);
        auto *middle = columnIn(nullptr, {}, 2);
        auto *first = rowIn(nullptr, {}, 6);
        auto *number = elidedLine(new VText(e.number, theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text), body));
        first->addWidget(number, 1);
        first->addWidget(new VText(e.isInvoice ? ctx.text(QStringLiteral("Invoice"), QStringLiteral("فاتورة"))
                                               : ctx.text(QStringLiteral("PO"), QStringLiteral("أمر شراء")),
                                   theme->textTheme.bodySmall.withColor(theme->kit.muted), body));
        if (e.isVoucher) {
            auto *tag = statusTag(ctx.text(QStringLiteral("from JE"), QStringLiteral("من قيد")), ContactColors::journalTag, body);
            tag->setObjectName(QStringLiteral("purchaseFromJournal"));
            first->addWidget(tag);
        }
        middle->addLayout(first);
        middle->addWidget(new VText(Formatters::date(e.date), theme->textTheme.bodySmall.withColor(theme->kit.muted), body));
        row->addLayout(middle, 1);
        auto *right = columnIn(nullptr, {}, 4);
        // At the shop's places: a three-place currency's purchases keep their thousandths.
        const QString shownAmount = Money::fromDouble(e.amount, Formatters::amountDecimals()).toString();
        auto *amount = new VText(shownAmount, theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text), body);
        // Keeps the digits and any minus sign in left-to-right order in the Arabic layout as well;
        // the alignment below still puts the amount at the trailing edge.
        amount->setLayoutDirection(Qt::LeftToRight);
        right->addWidget(amount, 0, Qt::AlignTrailing);
        // The colour is taken from the status as stored. Passing the upper-case text would match
        // none of the codes, and the tags would all come out in the settled colour.
        right->addWidget(statusTag(e.status.toUpper(), statusColor(e.status), body), 0, Qt::AlignTrailing);
        row->addLayout(right);
        // The tap keeps its own copy, because the lists this entry comes from are replaced when
        // the feed brings new ones.
        const ContactPurchaseEntry entry = e;
        rows << tabRow(body, QStringLiteral("contactPurchase:") + e.id, whileAlive(this, [this, entry] { open(entry); }));
    }
    _showRows(rows);
}

} // namespace velmora
