/*
 * Fills a filterable list with supplier payment cards and carries out what a card offers: opening
 * the payment, or taking it off after a question. The base class supplies the rows and has
 * _buildItem make each card; _rowsShown then starts a read of supplier names and invoice numbers,
 * which lands in _names and has the cards built again. Opening leads to the voucher route or to
 * the pending sheet, and both ways of deleting meet in _confirmDelete. The waiting work runs in
 * coroutines that the screen may not outlive, so each holds a QPointer and checks it after a wait
 * before touching the screen again.
 */
#include "features/purchase/ui/screens/supplier_payment_list_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/ui/widgets/pending_payment_sheet.h"
#include "features/purchase/ui/widgets/supplier_payment_card.h"
#include "features/purchase/ui/widgets/supplier_payments_filter_page.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_toast.h"

#include <QSet>

namespace velmora {

namespace {

// The factory returns the screen without a parent, so whoever builds the route has to take
// ownership of it.
const ScreenRegistration supplierPaymentListScreens{
    {"/supplier-payments", [](const RouteMatch &) -> QWidget * { return new SupplierPaymentListScreen; }},
};

constexpr int kToastMs = 2600;

} // namespace

SupplierPaymentListScreen::SupplierPaymentListScreen(QWidget *parent)
    : FilterableList({.screenKey = screenKey,
                      .component = QStringLiteral("SupplierPaymentListScreen"),
                      .title = {QStringLiteral("Supplier Payments"), QStringLiteral("دفعات الموردين")},
                      .empty = {QStringLiteral("No payments found"), QStringLiteral("لا توجد دفعات")},
                      .emptyIcon = MaterialIcon::payments,
                      .errorName = QStringLiteral("paymentListError"),
                      .emptyName = QStringLiteral("paymentsEmpty"),
                      .gridName = QStringLiteral("paymentGrid"),
                      // Room under the last card, so the button never covers it.
                      .gridPadding = QMarginsF(16, 4, 16, VFloatingButton::clearance + 8),
                      .endAction = {.label = {QStringLiteral("New Payment"), QStringLiteral("دفعة جديدة")},
                                    .icon = MaterialIcon::payments,
                                    .name = QStringLiteral("newSupplierPayment")}},
                     parent)
{
    setObjectName(QStringLiteral("supplierPaymentList"));
    // The row query and the filter page are named before _start. Both calls belong in this
    // constructor: a virtual call made while the base was still being constructed would not reach
    // this class's overrides.
    _describeRows(&SupplierPaymentsFilterQuery::watchMatching, &showSupplierPaymentsFilterPage);
    _start();
}

SupplierPaymentListScreen::~SupplierPaymentListScreen() = default;

void SupplierPaymentListScreen::_endActionTapped()
{
    // Without a router around the screen the tap does nothing.
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("supplier-payment"));
}

// The task is left to run on its own. It takes the generation current at this moment, so that it
// can tell later whether its list is still the one shown; an empty list has no ids to look up.
void SupplierPaymentListScreen::_rowsShown()
{
    // Cards are built with the names known so far; they are built again once this list's are read.
    if (!rows().empty())
        _resolveMaps(_generation());
}

QCoro::Task<void> SupplierPaymentListScreen::_resolveMaps(int generation)
{
    QPointer<SupplierPaymentListScreen> self(this);
    QStringList suppliers;
    QStringList invoices;
    QSet<QString> seenSuppliers, seenInvoices;
    // Ids are gathered before the first wait, while rows() is still the list this generation
    // stands for. Each id is asked for once, in order of first appearance: rows of suppliers A, B,
    // A give the list A, B.
    for (const SupplierPayment &p : rows()) {
        if (!seenSuppliers.contains(p.supplierId)) {
            seenSuppliers.insert(p.supplierId);
            suppliers << p.supplierId;
        }
        // A payment need not be tied to an invoice; a missing or empty id is left out of the
        // lookup.
        if (p.purchaseInvoiceId && !p.purchaseInvoiceId->isEmpty() && !seenInvoices.contains(*p.purchaseInvoiceId)) {
            seenInvoices.insert(*p.purchaseInvoiceId);
            invoices << *p.purchaseInvoiceId;
        }
    }
    std::shared_ptr<AppDatabase> db = _providerScope() ? _providerScope()->read(appDatabaseProvider) : nullptr;
    if (!db)
        co_return;
    SupplierPaymentNames names;
    try {
        auto reading = resolveSupplierPaymentNames(db, suppliers, invoices);
        names = co_await reading;
    } catch (...) {
        // The cards keep what they show until the next list.
        debugLog(QStringLiteral("SupplierPaymentListScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    // A newer list may have arrived during the read. Names read for generation 4 are dropped once
    // the screen is at 5, or they would replace those belonging to the newer rows.
    if (!self || self->_generation() != generation)
        co_return;
    // The names are replaced whole, not merged, and must be in place before the rebuild because
    // _buildItem reads them.
    self->_names = std::move(names);
    self->_rebuildItems();
}

// A name or number not found in _names is passed to the card as nullopt, which is the normal case
// until _resolveMaps has finished. Only the list layout wraps the card in a swipe surface; in
// other layouts the card is returned bare.
QWidget *SupplierPaymentListScreen::_buildItem(const SupplierPayment &payment, QWidget *parent)
{
    const auto supplier = _names.suppliers.constFind(payment.supplierId);
    std::optional<QString> invoiceNumber;
    if (payment.purchaseInvoiceId) {
        const auto invoice = _names.invoices.constFind(*payment.purchaseInvoiceId);
        if (invoice != _names.invoices.cend())
            invoiceNumber = *invoice;
    }
    auto *card = new SupplierPaymentCard(
        payment, supplier != _names.suppliers.cend() ? std::optional<QString>(*supplier) : std::nullopt, invoiceNumber,
        whileAlive(this, [this](const SupplierPayment &p) { _openPayment(p); }),
        whileAlive(this, [this](const SupplierPayment &p) { _onDeletePayment(p); }), parent);
    if (grid()->mode() != ListViewMode::list)
        return card;
    // Not a plain guard: a gone screen still has to answer the surface with a finished task.
    QPointer<SupplierPaymentListScreen> self(this);
    // This lambda is not a coroutine itself, it only returns a task. _confirmDelete takes the
    // payment by value, so the waiting task has its own copy and does not lean on the captures
    // here.
    return new SwipeToDeleteSurface(QStringLiteral("sp_") + payment.id, card, [self, payment]() -> QCoro::Task<bool> {
        if (!self)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return self->_confirmDelete(payment);
    }, parent);
}

void SupplierPaymentListScreen::_openPayment(const SupplierPayment &payment)
{
    // All three conditions are needed: a payment marked synced but with an empty voucher id still
    // gets the pending sheet.
    if (payment.synced && payment.voucherId && !payment.voucherId->isEmpty()) {
        _openVoucher(*payment.voucherId);
        return;
    }
    showPendingPaymentSheet(this, payment);
}

// The link is taken by value because the coroutine goes on after the caller's string may be gone.
QCoro::Task<void> SupplierPaymentListScreen::_openVoucher(QString link)
{
    QPointer<SupplierPaymentListScreen> self(this);
    std::shared_ptr<SupplierPaymentRepository> payments = _providerScope() ? _providerScope()->read(supplierPaymentRepositoryProvider) : nullptr;
    std::optional<QString> local;
    if (payments) {
        try {
            auto resolving = payments->localVoucherId(link);
            local = co_await resolving;
        } catch (...) {
            // A failed lookup counts as an unresolved one. With link "L1" and local voucher "V7"
            // the route gets id "V7"; after a failure, or without a repository, it gets "L1".
            local.reset();
        }
    }
    if (!self)
        co_return;
    // A link the device cannot resolve yet opens the voucher screen's own "not found" state.
    if (auto router = AppRouter::of(self))
        router->pushNamed(QStringLiteral("voucher-detail"), {{QStringLiteral("id"), local.value_or(link)}});
}

void SupplierPaymentListScreen::_onDeletePayment(SupplierPayment payment)
{
    // The answer is dropped here, as no swipe surface waits for it; the user learns the outcome
    // from the toast.
    _confirmDelete(std::move(payment));
}

// Asks first, then picks the repository call by who holds the payment. The result tells the swipe
// surface whether the payment went: false on cancel, without a repository, or when the call threw.
QCoro::Task<bool> SupplierPaymentListScreen::_confirmDelete(SupplierPayment payment)
{
    QPointer<SupplierPaymentListScreen> self(this);
    const ResponsiveContext ctx(this);
    // The server may hold a payment whose row is not marked synced yet; such a one is reversed there
    // too (the store reads the row again before it deletes anything).
    const bool held = payment.synced || (payment.serverId && !payment.serverId->isEmpty());
    const QString heading = held ? ctx.text(QStringLiteral("Reverse payment voucher"), QStringLiteral("عكس سند الصرف"))
                                 : ctx.text(QStringLiteral("Delete unsynced payment"), QStringLiteral("حذف الدفعة غير المُرسَلة"));
    const QString body =
        held ? ctx.text(QStringLiteral("A reversing voucher (Dr Cash / Cr AP) will be posted and the linked invoice balance updated. "
                                       "Manual JV required to undo."),
                        QStringLiteral("سيُنشَأ قيد معاكس (دائن ذمم موردين / مدين صندوق) ويُحدَّث رصيد الفاتورة المرتبطة تلقائياً. "
                                       "لا يمكن التراجع إلا بإنشاء قيد يدوي."))
             : ctx.text(QStringLiteral("The local row will be removed and the push dropped from the queue."),
                        QStringLiteral("سيُحذف السجل محليّاً ولن يُرسَل للسيرفر."));
    auto asking = VConfirmDialog::show(this, body, heading,
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                        .destructive = true,
                                        .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    // The screen can be destroyed while the dialog is open; nothing has been changed at this
    // point, so false is the true answer.
    if (!self || !confirmed)
        co_return false;
    std::shared_ptr<SupplierPaymentRepository> payments = self->_providerScope() ? self->_providerScope()->read(supplierPaymentRepositoryProvider) : nullptr;
    if (!payments)
        co_return false;
    // Stays empty on success; any text in it means the payment was not taken off.
    std::optional<QString> failure;
    try {
        if (held) {
            auto reversing = payments->reversePayment(payment.id);
            co_await reversing;
        } else {
            auto removing = payments->removePending(payment.id);
            co_await removing;
        }
    } catch (const SupplierPaymentException &e) {
        // The repository's own exception carries a message shown as it is. Other exceptions get a
        // translated "Delete failed" in front, and their handler has to come second, since it
        // would catch this one too.
        failure = e.message();
    } catch (...) {
        failure = QString(ResponsiveContext(self).text(QStringLiteral("Delete failed"), QStringLiteral("فشل الحذف")) + QStringLiteral(": ")
                          + exceptionText(std::current_exception()));
    }
    // With the screen gone there is nowhere to show a toast, but the call has already run, so its
    // real outcome is still returned.
    if (!self)
        co_return !failure;
    if (failure) {
        self->_toast(*failure, false);
        co_return false;
    }
    self->_toast(ResponsiveContext(self).text(QStringLiteral("Deleted"), QStringLiteral("تم الحذف")), true);
    co_return true;
}

void SupplierPaymentListScreen::_toast(const QString &message, bool ok)
{
    // Earlier toasts are cleared first, so that a new result does not queue or stack behind an old
    // one.
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = kToastMs, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

QList<SupplierPaymentCard *> SupplierPaymentListScreen::cards() const
{
    return builtCardsOf<SupplierPaymentCard, SwipeToDeleteSurface>(grid());
}

QList<SwipeToDeleteSurface *> SupplierPaymentListScreen::swipeSurfaces() const
{
    return builtItemsOf<SwipeToDeleteSurface>(grid());
}

} // namespace velmora
