/*
 * Shows one purchase invoice and keeps it current from the local database. `_watch` opens two live
 * queries, one for the invoice row and one for its lines; their results go into `_invoice` and
 * `_lines`, and `_rebuild` redraws the whole column from those members. Product names arrive later
 * through `_resolveNames`, which triggers another redraw. Refreshing and approving go through the
 * detail service and do not edit the cards themselves: changed data reaches the page through the
 * watches. The coroutines check a `QPointer` after waiting, because the screen may be closed
 * meanwhile.
 */
#include "features/purchase/ui/screens/purchase_invoice_detail_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/purchase_invoice_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/pos/data/receipt_builder.h"
#include "features/pos/ui/widgets/print_dialog.h"
#include "features/purchase/data/purchase_invoice_detail_service.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/purchase/ui/widgets/purchase_invoice_detail_cards.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

namespace velmora {

namespace {

const ScreenRegistration purchaseInvoiceDetailScreens{
    {"/purchase-invoices/:id", [](const RouteMatch &m) -> QWidget * {
         return new PurchaseInvoiceDetailScreen(m.pathParameter(QStringLiteral("id")));
     }},
};

// Toast durations in milliseconds. The longer one is for the fixed sentences about approval, the
// shorter one for messages that end in an error or refusal text.
constexpr int kLongToastMs = 4000;
constexpr int kToastMs = 2600;
const QString kComponent = QStringLiteral("PurchaseInvoiceDetail");

} // namespace

PurchaseInvoiceDetailScreen::PurchaseInvoiceDetailScreen(QString invoiceId, QWidget *parent)
    : DocumentFrame(QString(), {.plainScroll = true, .top = 12, .bottom = 24}, parent), _id(std::move(invoiceId))
{
    setObjectName(QStringLiteral("purchaseInvoiceDetail"));
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Purchase Invoices"), QStringLiteral("فواتير المشتريات")));
    // Holds both the refresh button and the busy ring, so that `_setRefreshing` can swap them in
    // the same place.
    auto *trailing = new QWidget(appBar());
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    _refreshButton = new VIconButton(VIconData::sync, whileAlive(this, [this] {
        _forceRefresh();
    }), {.tooltip = QStringLiteral("Refresh")}, trailing);
    _refreshButton->setObjectName(QStringLiteral("invoiceRefresh"));
    trailingRow->addWidget(_refreshButton);
    _refreshRing = new BusyRing(20, trailing);
    _refreshRing->hide();
    trailingRow->addWidget(_refreshRing);
    appBar()->addTrailing(trailing);
    // The refresh button hides while it runs: the focus it gives up goes on to the invoice below.
    QWidget::setTabOrder(_refreshButton, scroll());

    // No error face is given: failures on this page are reported by toast or in the log, and the
    // ring stays up until the invoice row arrives.
    setFaces(busyRingPage(32, body()), nullptr, nullptr);
    // The cards keep a narrower inset than the frame's padding.
    column()->setContentsMargins(16, 12, 16, 24);
    content()->setObjectName(QStringLiteral("invoiceDetailContent"));
    // Both widgets are filtered because the content covers the viewport: a press on the content
    // reaches it first, while one beside or below it reaches the viewport.
    scroll()->viewport()->installEventFilter(this);
    content()->installEventFilter(this);

    if (scope()) {
        scope()->watch(this, appLocalizationsProvider,
                       std::function<void(const std::shared_ptr<const AppLocalizations> &)>(whileAlive(this, [this](const auto &) {
                           appBar()->setTitle(ResponsiveContext(this).text(QStringLiteral("Purchase Invoices"), QStringLiteral("فواتير المشتريات")));
                           // The card texts are fixed when the cards are built, so a language
                           // change needs a redraw as well as a new title. Before the invoice has
                           // arrived `_rebuild` does nothing.
                           _rebuild();
                       })));
    }
    // Comes after the faces and the column are set up, because the watch callbacks draw into them.
    _watch();
    afterFirstShow(this, [this] { _refreshIfNeeded(); });
}

PurchaseInvoiceDetailScreen::~PurchaseInvoiceDetailScreen() = default;

// True until the invoice row arrives, and again if the row disappears from the database while the
// page is open.
bool PurchaseInvoiceDetailScreen::showsLoading() const
{
    return showing(loadingFace());
}

bool PurchaseInvoiceDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The pull-down gesture: a drag that starts with the list at its top and goes far enough down
    // runs the refresh once.
    if (watched == scroll()->viewport() || watched == content()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            // The start point is recorded only at the top of the list, so dragging down in the
            // middle of a long invoice does not refresh.
            if (e->button() == Qt::LeftButton && scroll()->verticalScrollBar()->value() == 0)
                _pullFrom = e->globalPosition().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Uses global positions because the viewport and the content have different local
            // coordinates and the content moves when scrolled. A press at y 200 fires once the
            // pointer reaches 200 plus `pullToRefreshDistance`.
            if (_pullFrom && e->globalPosition().toPoint().y() - _pullFrom->y() >= pullToRefreshDistance) {
                // Cleared before the refresh starts: further moves of the same drag, or the same
                // move passed on from the content to the viewport, then find no start point.
                _pullFrom.reset();
                _forceRefresh();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            _pullFrom.reset();
            break;
        default:
            break;
        }
    }
    // The gesture only observes; events are passed on so that clicks and scrolling keep working.
    return QWidget::eventFilter(watched, event);
}

// Opens the two live queries. Each is independent, so the lines may arrive before the invoice;
// `_rebuild` waits for the invoice and then draws whatever lines are stored. A query error is only
// logged and leaves the page as it is.
void PurchaseInvoiceDetailScreen::_watch()
{
    std::shared_ptr<AppDatabase> db = scope() ? scope()->read(appDatabaseProvider) : nullptr;
    if (!db)
        return;
    const auto &pi = db->purchaseInvoices();
    auto rowQuery = db->select(pi);
    rowQuery.where(pi.id.equals(_id)).limit(1);
    _rowWatch = rowQuery.watch(
        whileAlive(this, [this](std::vector<PurchaseInvoice> rows) {
            if (rows.empty()) {
                // Dropping the old invoice matters as well as showing the ring: otherwise the next
                // change in the lines would redraw a row that no longer exists.
                _invoice.reset();
                showLoading();
                return;
            }
            _invoice = std::move(rows.front());
            _rebuild();
        }),
        [](std::exception_ptr error) { debugLog(kComponent, exceptionText(error)); });
    const auto &items = db->purchaseInvoiceItems();
    auto linesQuery = db->select(items);
    linesQuery.where(items.purchaseInvoiceId.equals(_id));
    _linesWatch = linesQuery.watch(
        whileAlive(this, [this](std::vector<PurchaseInvoiceItem> rows) {
            _lines = std::move(rows);
            // Names are matched to lines by position, so the old ones cannot be kept for a new
            // list. The lines are drawn at once without names, and again when the names are found.
            _names.clear();
            const int generation = ++_linesGeneration;
            _rebuild();
            _resolveNames(generation);
        }),
        [](std::exception_ptr error) { debugLog(kComponent, exceptionText(error)); });
}

// Looks up the names of the current lines one after another. `generation` identifies the list they
// belong to: if lookup 3 is still running when a new list raises the counter to 4, its result is
// dropped and lookup 4 supplies the names.
QCoro::Task<void> PurchaseInvoiceDetailScreen::_resolveNames(int generation)
{
    QPointer<PurchaseInvoiceDetailScreen> self(this);
    std::shared_ptr<PurchaseInvoiceDetailService> service = scope() ? scope()->read(purchaseInvoiceDetailServiceProvider) : nullptr;
    if (!service)
        co_return;
    // A copy, because `_lines` can be replaced by the watch while this coroutine waits inside the
    // loop.
    const std::vector<PurchaseInvoiceItem> lines = _lines;
    const bool arabic = ResponsiveContext(this).isRtl();
    std::vector<std::pair<QString, std::optional<QString>>> names;
    try {
        for (const PurchaseInvoiceItem &line : lines) {
            auto naming = service->lineNames(line.productId, line.variantId, arabic);
            const PurchaseInvoiceLineNames found = co_await naming;
            names.emplace_back(found.productName, found.variantName);
        }
    } catch (...) {
        debugLog(kComponent, exceptionText(std::current_exception()));
        // One failed lookup abandons them all, so a partial list is not stored; the lines remain
        // drawn without names.
        co_return;
    }
    if (!self || self->_linesGeneration != generation)
        co_return;
    self->_names = std::move(names);
    self->_rebuild();
}

// Throws away every card and builds them again from the members. Pointers to the old widgets
// become stale at `clearColumn`, so each one kept in a member is assigned again below.
void PurchaseInvoiceDetailScreen::_rebuild()
{
    if (!_invoice)
        return;
    const PurchaseInvoice &inv = *_invoice;
    const ResponsiveContext ctx(this);

    // Kept across the redraw, so that a live change does not throw the reader back to the top.
    const int scrolled = scroll()->verticalScrollBar()->value();
    clearColumn();
    QVBoxLayout *column = this->column();
    QWidget *content = this->content();

    // Filled in by the header card with what it displays; the values are then copied into members
    // for the accessors.
    InvoiceHeaderShown header;
    column->addWidget(invoiceHeaderCard(inv, &header, content));
    _statusText = header.status;
    _returnText = header.returned;
    _pendingSync = header.pendingSync;
    _lineTexts.clear();
    _noLines = _lines.empty();
    VButton *refreshLines = nullptr;
    column->addWidget(invoiceLinesCard(_lines, _names, &_lineTexts, whileAlive(this, [this] { _forceRefresh(); }), &refreshLines, content));
    _refreshLines = refreshLines;
    _totals.clear();
    column->addWidget(invoiceTotalsCard(inv, &_totals, content));
    if (inv.notes && !inv.notes->isEmpty())
        column->addWidget(invoiceNotesCard(*inv.notes, content));

    // Actions.
    {
        auto *bar = new QWidget(content);
        auto *flow = new FlowLayout(bar, 8);
        // Reset first because each button is created only for certain states. A draft gets Approve
        // alone; an approved invoice gets Print, plus the return button unless `returnStatus` is
        // "full"; any other status gets none.
        _returnButton = nullptr;
        _printButton = nullptr;
        _approveButton = nullptr;
        if (inv.status == u"approved" && inv.returnStatus != u"full") {
            _returnButton = new VButton(QStringLiteral("إنشاء مرتجع مشتريات"), whileAlive(this, [this] {
                _openReturn();
            }), {.variant = VButtonVariant::primary, .icon = MaterialIcon::arrowBack, .color = PurchaseInvoiceColors::returnAction}, bar);
            flow->addWidget(_returnButton);
        }
        if (inv.status == u"approved") {
            _printButton = new VButton(QStringLiteral("طباعة"), whileAlive(this, [this] {
                _printInvoice();
            }), {.variant = VButtonVariant::outlined, .icon = MaterialIcon::print}, bar);
            flow->addWidget(_printButton);
        }
        if (inv.status == u"draft") {
            // Takes its loading state from `_approving`, so a redraw during an approval does not
            // present a button that looks ready to press.
            _approveButton = new VButton(ctx.text(QStringLiteral("Approve"), QStringLiteral("اعتماد")), whileAlive(this, [this] {
                _approveInvoice();
            }), {.variant = VButtonVariant::outlined, .loading = _approving, .icon = MaterialIcon::check, .color = PurchaseInvoiceColors::approved}, bar);
            flow->addWidget(_approveButton);
        }
        column->addWidget(bar);
    }
    column->addStretch(1);

    scroll()->verticalScrollBar()->setValue(scrolled);
    showContent();
}

// Keeps the flag, the button and the ring in step; exactly one of the two widgets is left
// unhidden.
void PurchaseInvoiceDetailScreen::_setRefreshing(bool refreshing)
{
    _refreshing = refreshing;
    _refreshButton->setVisible(!refreshing);
    _refreshRing->setVisible(refreshing);
}

// Runs one refresh at a time; the button, the pull gesture, the lines card and the first-show
// check all come through here, and a call during a running refresh returns at once. Nothing is
// read back afterwards, since the watches deliver any changed rows.
QCoro::Task<void> PurchaseInvoiceDetailScreen::_forceRefresh()
{
    if (_refreshing)
        co_return;
    QPointer<PurchaseInvoiceDetailScreen> self(this);
    _setRefreshing(true);
    std::shared_ptr<PurchaseInvoiceDetailService> service = scope() ? scope()->read(purchaseInvoiceDetailServiceProvider) : nullptr;
    std::optional<QString> failure;
    try {
        // A missing service is thrown so that it shares the failure toast, and the button is
        // restored below in every case where the screen survives.
        if (!service)
            throw std::runtime_error("no purchase invoice service");
        auto refreshing = service->refresh(_id);
        co_await refreshing;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        self->_snack(QStringLiteral("Refresh failed: ") + *failure, false, kToastMs);
    self->_setRefreshing(false);
}

// Fetches the invoice on first show only if the service has no lines for it: zero lines start a
// refresh, three lines do not. An error in this check is logged without a toast, because the user
// did not ask for it.
QCoro::Task<void> PurchaseInvoiceDetailScreen::_refreshIfNeeded()
{
    QPointer<PurchaseInvoiceDetailScreen> self(this);
    std::shared_ptr<PurchaseInvoiceDetailService> service = scope() ? scope()->read(purchaseInvoiceDetailServiceProvider) : nullptr;
    if (!service)
        co_return;
    bool empty = false;
    try {
        auto reading = service->lines(_id);
        empty = (co_await reading).empty();
    } catch (...) {
        debugLog(kComponent, exceptionText(std::current_exception()));
        co_return;
    }
    if (!self || !empty)
        co_return;
    auto refreshing = self->_forceRefresh();
    co_await refreshing;
}

// Approves the invoice after a confirmation. `_approving` covers the dialog and the service call
// together, and is released once both are over, whatever the answer was.
QCoro::Task<void> PurchaseInvoiceDetailScreen::_approveInvoice()
{
    if (_approving || !_invoice)
        co_return;
    QPointer<PurchaseInvoiceDetailScreen> self(this);
    // Checked before the question, so the user is not asked to confirm something that cannot go
    // through without a server id.
    if (!_invoice->serverId || _invoice->serverId->isEmpty()) {
        _snack(QStringLiteral("الفاتورة لم تُزامَن مع السيرفر بعد — يرجى الانتظار ومحاولة المزامنة أولاً"), false, kLongToastMs);
        co_return;
    }
    // Held while the question is open too, so a second press cannot stack a second dialog.
    _approving = true;
    if (_approveButton)
        _approveButton->setLoading(true);
    auto asking = VConfirmDialog::show(this, QStringLiteral("سيتم إنشاء قيد محاسبي وتحديث المخزون. لا يمكن التراجع إلا عبر الإرجاع."),
                                       QStringLiteral("اعتماد الفاتورة"),
                                       {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("اعتماد"), .icon = MaterialIcon::check});
    const bool confirmed = co_await asking;
    if (!self)
        co_return;
    std::shared_ptr<PurchaseInvoiceDetailService> service = self->scope() ? self->scope()->read(purchaseInvoiceDetailServiceProvider) : nullptr;
    std::optional<PurchaseInvoiceApprovalResult> result;
    // When the user cancels or there is no service, `result` stays empty and the method ends below
    // without a message.
    if (confirmed && service) {
        try {
            auto approving = service->approve(self->_id);
            result = co_await approving;
        } catch (...) {
            debugLog(kComponent, exceptionText(std::current_exception()));
            result = PurchaseInvoiceApprovalResult{PurchaseInvoiceApproval::queued, {}};
        }
    }
    if (!self)
        co_return;
    self->_approving = false;
    // Read again from the member, because a redraw during the wait may have replaced the button,
    // or left it null once the invoice is no longer a draft.
    if (self->_approveButton)
        self->_approveButton->setLoading(false);
    if (!result)
        co_return;
    switch (result->outcome) {
    case PurchaseInvoiceApproval::approved:
        self->_snack(QStringLiteral("تم اعتماد الفاتورة"), true, kLongToastMs);
        break;
    // The service can report this too, even though the server id was present before the dialog, so
    // the same sentence is used.
    case PurchaseInvoiceApproval::notSynced:
        self->_snack(QStringLiteral("الفاتورة لم تُزامَن مع السيرفر بعد — يرجى الانتظار ومحاولة المزامنة أولاً"), false, kLongToastMs);
        break;
    case PurchaseInvoiceApproval::refused:
        self->_snack(QStringLiteral("فشل الاعتماد: ") + result->refusal, false, kToastMs);
        break;
    // Both outcomes mean the approval is waiting for the network, so the user sees the same
    // message.
    case PurchaseInvoiceApproval::queued:
    case PurchaseInvoiceApproval::alreadyQueued:
        self->_snack(QStringLiteral("لا يوجد اتصال — سيُعتمد تلقائياً عند عودة الشبكة"), false, kLongToastMs);
        break;
    }
}

// Builds the receipt data first and opens the print dialog only when that succeeds; a failure is
// logged and shown as a toast.
QCoro::Task<void> PurchaseInvoiceDetailScreen::_printInvoice()
{
    if (!_invoice)
        co_return;
    QPointer<PurchaseInvoiceDetailScreen> self(this);
    std::shared_ptr<PurchaseInvoiceDetailService> service = scope() ? scope()->read(purchaseInvoiceDetailServiceProvider) : nullptr;
    if (!service)
        co_return;
    const ResponsiveContext ctx(this);
    ReceiptData receipt;
    try {
        // The labels and the reading direction are taken from the screen as arguments, before the
        // wait begins.
        auto building = service->receipt(*_invoice, ReceiptLabels::fromL10n(*ctx.l10n()), layoutDirection() == Qt::RightToLeft);
        receipt = co_await building;
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        debugLog(kComponent, text);
        if (self)
            self->_snack(ResponsiveContext(self).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + text, false, kToastMs);
        co_return;
    }
    if (!self)
        co_return;
    auto showing = PrintDialog::show(self, std::move(receipt));
    co_await showing;
}

// Opens the return form by route name and passes this invoice's id in the extra map, where the key
// must match the one the receiving route reads. Without a router the press does nothing.
void PurchaseInvoiceDetailScreen::_openReturn()
{
    if (auto router = AppRouter::of(this)) {
        QVariantMap extra;
        extra.insert(QStringLiteral("purchase_invoice_id"), _id);
        router->pushNamed(QStringLiteral("purchase-return-create"), {}, {}, extra);
    }
}

void PurchaseInvoiceDetailScreen::_snack(const QString &message, bool ok, int durationMs)
{
    // Earlier toasts go first, so a result is not hidden behind or stacked on an older message.
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = durationMs, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

} // namespace velmora
