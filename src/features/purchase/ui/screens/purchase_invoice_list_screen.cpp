/*
 * Fills in the list screen that FilterableList runs: the base holds the rows, filter and grid, and
 * this code supplies the query, the cards, the texts and what a tap does. Construction hands the
 * base its look, then the query and filter page, then starts it. From there the base calls back
 * through the overrides to build a card, count the filter or answer a tap. The sheets and the
 * return question are coroutines that wait for the user, so they hold the screen in a QPointer and
 * look at it again before navigating.
 */
#include "features/purchase/ui/screens/purchase_invoice_list_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/purchase/ui/widgets/purchase_invoices_filter_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QVariantMap>

namespace velmora {

namespace {

// Registers the route while the program's statics are set up; the screen takes nothing from the
// match, since it opens on the list as a whole.
const ScreenRegistration purchaseInvoiceListScreens{
    {"/purchase-invoices", [](const RouteMatch &) -> QWidget * { return new PurchaseInvoiceListScreen; }},
};

constexpr int kToastMs = 2600;

} // namespace

PurchaseInvoiceListScreen::PurchaseInvoiceListScreen(QWidget *parent)
    : FilterableList({.screenKey = screenKey,
                      .component = QStringLiteral("PurchaseInvoiceListScreen"),
                      .viewModes = QList<ListViewMode>{ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                      .title = {QStringLiteral("Purchase Invoices"), QStringLiteral("فواتير المشتريات")},
                      .emptyHasAction = true,
                      .emptyIcon = MaterialIcon::receiptLong,
                      .loadingRing = true,
                      .failureReadsEmpty = true,
                      // The previous list stays until the new query answers.
                      .reload = FilterableListLook::Reload::keepAnswered,
                      .emptyName = QStringLiteral("purchaseInvoicesEmpty"),
                      .gridName = QStringLiteral("purchaseInvoiceGrid"),
                      .gridPadding = QMarginsF(16, 4, 16, VFloatingButton::clearance + 8),
                      .endAction = {.label = {QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")},
                                    .icon = MaterialIcon::add,
                                    .name = QStringLiteral("createPurchaseInvoice")}},
                     parent)
{
    setObjectName(QStringLiteral("purchaseInvoiceList"));
    // The base has no query of its own, so the rows' source and the filter page are handed over
    // before _start sets the list going.
    _describeRows(&PurchaseInvoicesFilterQuery::watchMatching, &showPurchaseInvoicesFilterPage);
    _start();
}

PurchaseInvoiceListScreen::~PurchaseInvoiceListScreen() = default;

void PurchaseInvoiceListScreen::_retranslate()
{
    // The base writes its own texts first; the empty state's texts are set after it so that these
    // are the ones that remain.
    FilterableList::_retranslate();
    const ResponsiveContext ctx(this);
    VEmptyState *empty = emptyState();
    // Without a filter the action starts an invoice; with one it clears the filter.
    const auto describe = [empty](const QString &title, const QString &subtitle, const QString &action, MaterialIcon icon,
                                  VButtonVariant variant) {
        empty->titleText()->setText(title);
        empty->subtitleText()->setText(subtitle);
        empty->actionButton()->setLabel(action);
        empty->actionButton()->setIcon(icon);
        empty->actionButton()->setVariant(variant);
    };
    // The same test decides in _emptyActionTapped what the button does. Change both together, or
    // the label will promise something the tap doesn't do.
    if (filter().isEmpty())
        describe(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                 ctx.text(QStringLiteral("Convert an approved PO into stock and accounting entries"),
                          QStringLiteral("تحويل أمر شراء معتمد إلى مخزون وقيود محاسبية")),
                 ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")), MaterialIcon::add, VButtonVariant::primary);
    else
        describe(ctx.text(QStringLiteral("No matching results"), QStringLiteral("لا نتائج مطابقة")),
                 ctx.text(QStringLiteral("Try adjusting your filters or clear them to see all invoices"),
                          QStringLiteral("جرّب تعديل الفلاتر أو امسحها للعودة لكل الفواتير")),
                 ctx.text(QStringLiteral("Clear filters"), QStringLiteral("مسح الفلاتر")), MaterialIcon::close, VButtonVariant::outlined);
    empty->subtitleText()->show();
}

void PurchaseInvoiceListScreen::_endActionTapped()
{
    _showCreateOptions();
}

void PurchaseInvoiceListScreen::_emptyActionTapped()
{
    // An empty result without a filter means there is nothing to clear, so the tap offers
    // creation; otherwise a default-built filter state is applied, which is the cleared filter.
    if (filter().isEmpty())
        _showCreateOptions();
    else
        _applyFilter(PurchaseInvoicesFilterState{});
}

int PurchaseInvoiceListScreen::_activeCount() const
{
    // A filter that is not empty counts as at least 1, even when its own activeCount is 0, so the
    // count still tells that the list is narrowed. Example: empty gives 0, non-empty with
    // activeCount 0 gives 1, with 3 gives 3.
    return filter().isEmpty() ? 0 : std::max(1, filter().activeCount());
}

std::optional<QString> PurchaseInvoiceListScreen::_suggestedPresetName() const
{
    // The second argument asks for Arabic: it is true whenever the language is not English.
    return PurchaseFilterText::invoicePresetName(filter(), !ResponsiveContext(this).l10n()->isEnglish());
}

// Builds a plain card for the grid and compact layouts and wraps that card in a swipe surface for
// the list layout. Code that looks for cards in the grid must therefore expect both shapes, as
// cards() does.
QWidget *PurchaseInvoiceListScreen::_buildItem(const PurchaseInvoice &invoice, QWidget *parent)
{
    auto *card = new PurchaseInvoiceCard(invoice, whileAlive(this, [this](const PurchaseInvoice &i) { _openInvoice(i); }), parent);
    if (grid()->mode() != ListViewMode::list)
        return card;
    // The invoice is captured by value, so a later swipe asks about the row this item was built
    // from. The answer of the coroutine is dropped here; it navigates by itself.
    return new InvoiceSwipeSurface(QStringLiteral("pi_") + invoice.id, card,
                                   whileAlive(this, [this, invoice] { _confirmPurchaseReturn(invoice); }), parent);
}

void PurchaseInvoiceListScreen::_openInvoice(const PurchaseInvoice &invoice)
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("purchase-invoice-detail"), {{QStringLiteral("id"), invoice.id}});
}

// Takes the invoice by value because the coroutine goes on after its caller has returned, when a
// reference might no longer hold. Each path answers false, also after a confirmed return: the
// result only says that the card is not to be removed.
QCoro::Task<bool> PurchaseInvoiceListScreen::_confirmPurchaseReturn(PurchaseInvoice invoice)
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    const ResponsiveContext ctx(this);
    // A fully returned invoice has nothing left to return, so it ends with a toast before any
    // question is asked.
    if (invoice.returnStatus == u"full") {
        VToast::removeAll(this);
        VToast::show(this, QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد"),
                     {.durationMs = kToastMs, .kind = VToastKind::danger});
        co_return false;
    }
    auto asking = VConfirmDialog::show(this, QStringLiteral("تحويل الفاتورة #") + invoice.invoiceNumber + QStringLiteral(" إلى مرتجع مشتريات؟"),
                                       ctx.text(QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات")),
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = ctx.text(QStringLiteral("Confirm"), QStringLiteral("تأكيد")),
                                        .icon = MaterialIcon::arrowBack});
    const bool confirmed = co_await asking;
    // The screen may be closed while the dialog is open; self is tested first, and past this point
    // the code goes through self rather than this.
    if (!self || !confirmed)
        co_return false;
    if (auto router = AppRouter::of(self)) {
        QVariantMap extra;
        // The invoice id travels as extra data, not in the path: the two empty arguments are the
        // path and query parameters.
        extra.insert(QStringLiteral("purchase_invoice_id"), invoice.id);
        router->pushNamed(QStringLiteral("purchase-return-create"), {}, {}, extra);
    }
    co_return false;
}

// Asks which way to create an invoice and follows the choice. A sheet closed without a choice
// yields no value and nothing happens; 0 opens the direct invoice, and another value leads on to
// the order picker.
QCoro::Task<void> PurchaseInvoiceListScreen::_showCreateOptions()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    auto asking = VBottomSheet::show<int>(this, new PurchaseInvoiceCreateOptionsSheet(this), {.dragHandle = true});
    const std::optional<int> choice = co_await asking;
    if (!self || !choice)
        co_return;
    if (*choice == 0) {
        if (auto router = AppRouter::of(self))
            router->push(QStringLiteral("/purchase-invoices/new"));
        co_return;
    }
    // Awaited rather than left running, so this task ends when the picker has been dealt with.
    auto picking = self->_showSelectPO();
    co_await picking;
}

QCoro::Task<void> PurchaseInvoiceListScreen::_showSelectPO()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    // The router is taken before the wait and kept by a shared pointer, so the navigation below
    // needs no lookup through the widget tree afterwards.
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    auto asking = VBottomSheet::show<QStringList>(this, new PurchaseOrderPickSheet(this), {.heightFactor = 0.6, .dragHandle = true});
    const std::optional<QStringList> picked = co_await asking;
    // The sheet answers with two strings, the order's id and its status; a list of another length
    // is ignored, which also keeps the at() calls below within range.
    if (!self || !picked || picked->size() != 2 || !router)
        co_return;
    // An approved order can become an invoice at once; one in another status opens its own page
    // instead. Example: "42" with "approved" goes to purchase-invoice with id 42, "42" with
    // "draft" to purchase-order-detail with id 42.
    const bool approved = picked->at(1) == u"approved";
    router->pushNamed(approved ? QStringLiteral("purchase-invoice") : QStringLiteral("purchase-order-detail"),
                      {{QStringLiteral("id"), picked->at(0)}});
}

QList<PurchaseInvoiceCard *> PurchaseInvoiceListScreen::cards() const
{
    // Both types are named because a card sits in the grid directly or inside a swipe surface,
    // depending on the layout.
    return builtCardsOf<PurchaseInvoiceCard, InvoiceSwipeSurface>(grid());
}

QList<InvoiceSwipeSurface *> PurchaseInvoiceListScreen::swipeSurfaces() const
{
    // Empty outside the list layout, since _buildItem makes surfaces for that layout alone.
    return builtItemsOf<InvoiceSwipeSurface>(grid());
}

} // namespace velmora
