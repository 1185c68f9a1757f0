/*
 * Shows a supplier's balance panel above a table of its transactions, with a pay button floating
 * over both. The balance and the lines are read through separate providers, so either can load or
 * fail without the other. The lines are kept unfiltered together with their running balances; a
 * new reading, a new filter or a change of language all end in _showLines(), which picks the page
 * of the stack and rebuilds the rows. A finished payment invalidates both providers, and the fresh
 * values return by the same path.
 */
#include "features/purchase/ui/screens/supplier_due_detail_screen.h"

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
#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "features/purchase/ui/widgets/payment_voucher_picker_sheet.h"
#include "features/purchase/ui/widgets/supplier_balance_box.h"
#include "features/purchase/ui/widgets/supplier_detail_filter_page.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// The name comes as the route's extra text, as the dues list sends it; without one the screen
// takes the general report title.
const ScreenRegistration supplierDueDetailScreens{
    {"/supplier-dues/:id", [](const RouteMatch &m) -> QWidget * {
         return new SupplierDueDetailScreen(m.pathParameter(QStringLiteral("id")), m.extraText());
     }},
};

constexpr MaterialIcon kOwedIcon{0xe8e5};    // trending_up
constexpr MaterialIcon kSettledIcon{0xe86c}; // check_circle
// Room below the lines for the pay button, which lies over the bottom corner.
constexpr int kEndSpace = 80;

QFrame *divider(const QColor &color, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return line;
}

// The outstanding balance over the lines, tinted with where the supplier stands; a ring in the
// panel while it is read.
QWidget *outstandingPanel(std::optional<double> balance, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    // Until a balance is known there is no standing to colour by, so the panel takes the primary
    // colour; balanceColor() makes the same choice.
    const QColor accent = balance ? supplierBalanceColor(*balance) : kit.primary;
    auto *panel = tintedFrame(parent, QStringLiteral("supplierBalancePanel"), LedgerAccents::tint(accent, 0.08), LedgerAccents::tint(accent, 0.3), AppCorner::tile);
    auto *row = rowIn(panel, QMargins(16, 14, 16, 14), 14);
    if (!balance) {
        row->addStretch(1);
        row->addWidget(new BusyRing(24, panel));
        row->addStretch(1);
        return panel;
    }
    // One test picks both the icon and the tag, so they cannot disagree; whatever is not owes
    // counts as settled.
    const bool owes = balanceStatusOf(*balance) == BalanceStatus::owes;
    row->addWidget(new MaterialIconView(owes ? kOwedIcon : kSettledIcon, 30, accent, panel), 0, Qt::AlignVCenter);
    auto *texts = columnIn(nullptr, {}, 2);
    texts->addWidget(new VText(ctx.l10n()->outstandingBalance(), theme->textTheme.labelMedium.withColor(kit.muted), panel));
    // The sign is dropped: 1250 and -1250 show the same figure, and the accent, icon and tag are
    // left to tell them apart.
    auto *amount = new VText(Formatters::amount(std::abs(*balance)), kit::textStyle(AppTypeSize::display + 4, 800, 1.2, accent), panel);
    // balanceText() finds the label by this name, and balanceTag() the pill by the one below; a
    // rename here must be made there too.
    amount->setObjectName(QStringLiteral("balanceAmount"));
    // Left-to-right keeps the parts of the number in order in Arabic. It also stops the label from
    // mirroring its alignment, so the side is chosen by language on the next line.
    amount->setLayoutDirection(Qt::LeftToRight);
    amount->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    texts->addWidget(amount);
    row->addLayout(texts, 1);
    auto *tag = tintedFrame(panel, QStringLiteral("balanceTag"), LedgerAccents::tint(accent, 0.15), std::nullopt, AppCorner::chip);
    auto *tagRow = new QHBoxLayout(tag);
    tagRow->setContentsMargins(8, 2, 8, 2);
    auto *pill = new VText(owes ? ctx.l10n()->owes() : ctx.l10n()->settled(), kit::textStyle(AppTypeSize::caption, 700, 1.4, accent), tag);
    pill->setObjectName(QStringLiteral("balanceTagText"));
    tagRow->addWidget(pill);
    row->addWidget(tag, 0, Qt::AlignVCenter);
    return panel;
}

} // namespace

SupplierDueDetailScreen::SupplierDueDetailScreen(QString contactId, std::optional<QString> name, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 0, .top = 8, .bottom = 0}, parent), _contactId(std::move(contactId)), _name(std::move(name))
{
    setObjectName(QStringLiteral("supplierDueDetail"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    appBar()->setFallbackLocation(QStringLiteral("/supplier-dues"));
    _filterAction = new FilterAppBarAction(whileAlive(this, [this] { openFilter(); }), appBar());
    appBar()->addTrailing(appBarActionRow({_filterAction}, appBar()));

    // The balance and the lines run to the edges; each block keeps its own inset.
    QVBoxLayout *column = this->column();
    column->setContentsMargins(0, 8, 0, 0);
    QWidget *content = this->content();
    _balance = new SupplierBalanceBox(&outstandingPanel, QMargins(16, 4, 16, 8), content);
    column->addWidget(_balance);

    _header = new QWidget(content);
    _header->setObjectName(QStringLiteral("linesHeader"));
    auto *headerRow = rowIn(_header, QMargins(16, 8, 16, 8), 8);
    // Date, debit, credit and balance share the width 3:2:2:2, so 900 pixels of room give 300 to
    // the date and 200 to each of the others. The texts stay blank until _retranslate() fills them
    // in this order.
    for (int i = 0; i < 4; ++i) {
        auto *label = new VText(QString(), kit::textStyle(AppTypeSize::caption, 700, 1.3, kit.muted), _header);
        if (i > 0)
            label->setAlignment(Qt::AlignTrailing);
        headerRow->addWidget(label, i == 0 ? 3 : 2);
        _headerTexts << label;
    }
    column->addWidget(_header);
    column->addWidget(divider(kit.border, content));

    _states = new QStackedWidget(content);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _states);
    // The first page added to a stack becomes its current one, so the shimmer shows without being
    // asked for until _showLines() picks another page.
    _states->addWidget(_shimmer);
    _errorBlock = new QWidget(_states);
    {
        auto *errorColumn = new QVBoxLayout(_errorBlock);
        errorColumn->setContentsMargins(16, 48, 16, 24);
        errorColumn->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, kit.danger, _errorBlock), 0, Qt::AlignHCenter);
        _errorTitle = new VText(QString(), theme->textTheme.titleMedium.withWeight(700), _errorBlock);
        _errorTitle->setAlignment(Qt::AlignHCenter);
        errorColumn->addWidget(_errorTitle);
        _retry = new VButton(QString(), readAgain(supplierTransactionsProvider(_contactId)), {.variant = VButtonVariant::outlined}, _errorBlock);
        _retry->setObjectName(QStringLiteral("linesRetry"));
        errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
        errorColumn->addStretch(1);
    }
    _states->addWidget(_errorBlock);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::receiptLong, .tone = VEmptyTone::neutral}, _states);
    _empty->setObjectName(QStringLiteral("linesEmpty"));
    _empty->setMinimumHeight(320);
    _states->addWidget(_empty);
    _list = new QWidget(_states);
    _rows = columnIn(_list);
    // Stays the last item: rows are inserted ahead of it, and it takes the spare height so that a
    // few rows sit at the top.
    _rows->addStretch(1);
    _states->addWidget(_list);
    column->addWidget(_states, 1);
    column->addSpacing(kEndSpace);

    // This label is Arabic in both languages.
    _pay = new VButton(QStringLiteral("سند صرف"), whileAlive(this, [this] {
        pay();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::payments}, this);
    _pay->setObjectName(QStringLiteral("payFromDues"));

    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] { refresh(); });

    // Comes after every widget is built, because the callbacks use them unchecked. Without a scope
    // no lines are read and the shimmer stays.
    if (scope()) {
        scope()->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(whileAlive(this, [this](const auto &) {
                          _retranslate();
                      })));
        // Until the first read lands the lines show the shimmer; a reload keeps them in view.
        followDocument(
            supplierTransactionsProvider(_contactId),
            [this](std::vector<SupplierTransaction> lines) {
                _linesFailed = false;
                // Computed before the move on the next line empties the vector, and over all
                // lines, before any filter is applied.
                _withBalances = withRunningBalances(lines);
                _lines = std::move(lines);
                _showLines();
            },
            [this](const QString &failure) {
                debugLog(QStringLiteral("SupplierDueDetailScreen"), failure);
                // Lines read earlier are kept, but the error covers them until a later reading
                // succeeds and clears the flag.
                _linesFailed = true;
                _showLines();
            });
    }
    _balance->follow(_contactId);
    _retranslate();
}

SupplierDueDetailScreen::~SupplierDueDetailScreen() = default;

void SupplierDueDetailScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    appBar()->setTitle(_name ? *_name : ctx.text(QStringLiteral("Supplier Dues Report"), QStringLiteral("تقرير مستحقات الموردين")));
    // Same order and number as the labels made in the constructor; the loop runs over the labels,
    // so a fifth label without a text here would read past the array.
    const QString headers[] = {ctx.text(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد")),
                               ctx.text(QStringLiteral("Debit"), QStringLiteral("مدين")),
                               ctx.text(QStringLiteral("Credit"), QStringLiteral("دائن")),
                               ctx.text(QStringLiteral("Balance"), QStringLiteral("الرصيد"))};
    for (int i = 0; i < _headerTexts.size(); ++i)
        _headerTexts[i]->setText(headers[i]);
    _errorTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    _retry->setLabel(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")));
    _balance->rebuild();
    // The rows are made anew rather than translated in place, and the pay button is placed again
    // because the direction decides its corner.
    _showLines();
    _placePayButton();
}

// Chooses the page in a fixed order: a failure first, then nothing read yet (the current page
// stays), no lines at all, none that match the filter, and last the rows. Filtering works on what
// is in memory, so it can run as often as needed without a new reading.
void SupplierDueDetailScreen::_showLines()
{
    if (_linesFailed) {
        _states->setCurrentWidget(_errorBlock);
        return;
    }
    if (!_lines)
        return;
    // Cleared before either empty face is chosen, so rows() does not report rows of an earlier
    // filter behind it.
    dropLayoutItems(_rows, 1, true);
    const ResponsiveContext ctx(this);
    if (_lines->empty()) {
        _empty->titleText()->setText(ctx.text(QStringLiteral("No transactions found"), QStringLiteral("لا توجد حركات")));
        _states->setCurrentWidget(_empty);
        return;
    }
    // Each line is filtered together with its balance. If three lines stand at 100, 250 and 180
    // and the filter hides the middle one, the others still show 100 and 180.
    const std::vector<SupplierTransactionWithBalance> kept = filterSupplierLines(_withBalances, _filter);
    if (kept.empty()) {
        _empty->titleText()->setText(sheetText(this, "No matching transactions", "لا حركات مطابقة للفلتر"));
        _states->setCurrentWidget(_empty);
        return;
    }
    const QColor line = ctx.theme()->kit.border;
    // Counts layout items, not lines, since a divider goes before each row but the first. Three
    // lines fill positions 0 to 4: row, divider, row, divider, row, with the stretch after them.
    int at = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            _rows->insertWidget(at++, divider(line, _list));
        _rows->insertWidget(at++, new SupplierTransactionRow(kept[i], whileAlive(this, [this](const SupplierTransaction &t) {
            if (auto router = AppRouter::of(this))
                router->pushNamed(QStringLiteral("voucher-detail"), {{QStringLiteral("id"), t.voucherId}});
        }), _list));
    }
    _states->setCurrentWidget(_list);
}

void SupplierDueDetailScreen::_applyFilter(SupplierDetailFilterState filter)
{
    _filter = std::move(filter);
    _filterAction->setActiveCount(_filter.activeCount());
    _showLines();
}

void SupplierDueDetailScreen::openFilter()
{
    const int count = _lines ? supplierLinesMatchCount(*_lines, _filter) : 0;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine and last until it ends, while captures would die with the temporary lambda at
    // the first wait. The screen may close while the page is open, hence the guarded pointer; no
    // choice leaves the filter as it was.
    [](QPointer<SupplierDueDetailScreen> self, SupplierDetailFilterState filter, int count) -> QCoro::Task<void> {
        auto asking = showSupplierDetailFilterPage(self, filter, count);
        const std::optional<SupplierDetailFilterState> chosen = co_await asking;
        if (self && chosen)
            self->_applyFilter(*chosen);
    }(QPointer<SupplierDueDetailScreen>(this), _filter, count);
}

QCoro::Task<void> SupplierDueDetailScreen::pay()
{
    QPointer<SupplierDueDetailScreen> self(this);
    auto picking = showPaymentVoucherPickerSheet(this, _contactId, _name);
    const std::optional<QString> paymentId = co_await picking;
    if (!self || !paymentId)
        co_return;
    // The id only tells that a payment was made; its value is not used. Closing the picker without
    // one reads nothing again.
    self->refresh();
}

void SupplierDueDetailScreen::refresh()
{
    if (!scope())
        return;
    // Both go together: a payment changes the balance as well as the lines, and reading one alone
    // would leave them at odds.
    scope()->invalidate(supplierTransactionsProvider(_contactId));
    scope()->invalidate(supplierBalanceProvider(_contactId));
}

QWidget *SupplierDueDetailScreen::balancePanel() const
{
    // The box may hold a panel with only the ring in it, so the balance decides, not the panel.
    return _balance->balance() ? _balance->panel() : nullptr;
}

QString SupplierDueDetailScreen::balanceText() const
{
    auto *amount = balancePanel() ? balancePanel()->findChild<VText *>(QStringLiteral("balanceAmount")) : nullptr;
    return amount ? amount->text() : QString();
}

QString SupplierDueDetailScreen::balanceTag() const
{
    auto *tag = balancePanel() ? balancePanel()->findChild<VText *>(QStringLiteral("balanceTagText")) : nullptr;
    return tag ? tag->text() : QString();
}

QColor SupplierDueDetailScreen::balanceColor() const
{
    const std::optional<double> balance = _balance->balance();
    return balance ? supplierBalanceColor(*balance) : ResponsiveContext(this).theme()->kit.primary;
}

bool SupplierDueDetailScreen::showsLoading() const
{
    return _states->currentWidget() == _shimmer;
}

bool SupplierDueDetailScreen::showsError() const
{
    return _states->currentWidget() == _errorBlock;
}

QString SupplierDueDetailScreen::emptyTitle() const
{
    return _states->currentWidget() == _empty ? _empty->titleText()->text() : QString();
}

QList<SupplierTransactionRow *> SupplierDueDetailScreen::rows() const
{
    QList<SupplierTransactionRow *> out;
    // The layout also holds dividers and the stretch; the stretch has no widget, and the cast
    // drops both.
    for (int i = 0; i < _rows->count(); ++i)
        if (auto *row = qobject_cast<SupplierTransactionRow *>(_rows->itemAt(i)->widget()))
            out << row;
    return out;
}

void SupplierDueDetailScreen::resizeEvent(QResizeEvent *event)
{
    DocumentFrame::resizeEvent(event);
    _placePayButton();
}

// Puts the button in the bottom trailing corner by hand, as it is a child of the screen and in no
// layout; so every resize must come through here. The size is set first because the position
// depends on it: on a screen 800 wide, a button 140 wide lands at 660 less the margin, or at the
// margin itself in right-to-left. Raising it keeps it above the content.
void SupplierDueDetailScreen::_placePayButton()
{
    _pay->resize(_pay->sizeHint());
    const int x = layoutDirection() == Qt::RightToLeft ? VFloatingButton::margin : width() - _pay->width() - VFloatingButton::margin;
    _pay->move(x, height() - _pay->height() - VFloatingButton::margin);
    _pay->raise();
}

} // namespace velmora
