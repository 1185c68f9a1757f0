/*
 * Shows the opening documents as cards under a strip of status chips and lets the user open, add
 * or resend one. A tap on a chip only writes the status filter provider; the screen watches that
 * provider to mark the chip and watches the list provider to redraw the cards. So the selection
 * and the cards follow shared state and not the tap itself. resync() runs as a coroutine that may
 * outlast the screen, and therefore holds what it needs in locals.
 */
#include "features/opening_invoice/ui/screens/opening_invoice_list_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/router/open_named.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_engine.h"
#include "core/utils/while_alive.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Registered during static initialization through this namespace-scope object. The route carries
// no parameters, so the match is unused.
const ScreenRegistration openingListScreens{
    {"/opening-inventory", [](const RouteMatch &) -> QWidget * { return new OpeningInvoiceListScreen; }},
};

} // namespace

// The screen reads in Arabic whatever the language.
OpeningInvoiceListScreen::OpeningInvoiceListScreen(QWidget *parent)
    : FilterableListFrame({.screenKey = QStringLiteral("opening_invoices"),
                           .component = QStringLiteral("OpeningInvoiceList"),
                           .viewModes = QList<ListViewMode>{},
                           .savedFilters = false,
                           .title = {QStringLiteral("فاتورة أول المدة"), QStringLiteral("فاتورة أول المدة")},
                           .empty = {QStringLiteral("لا توجد فواتير أول مدة"), QStringLiteral("لا توجد فواتير أول مدة")},
                           .emptyIcon = MaterialIcon::inventory2,
                           .loadingRing = true,
                           .plainError = true,
                           .errorName = QStringLiteral("openingListError"),
                           .emptyName = QStringLiteral("openingListEmpty")},
                          parent)
{
    setObjectName(QStringLiteral("openingInvoiceList"));
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const int inset = int(ctx.contentPadding());
    auto *strip = new StatusChipStrip(QStringLiteral("openingStatusFilter"), 52, QMargins(inset, 10, inset, 6), this);
    const QList<std::pair<QString, std::optional<QString>>> filters{
        {QStringLiteral("الكل"), std::nullopt},
        {QStringLiteral("مسودّة"), OpeningInvoiceStatus::draft},
        {QStringLiteral("معتمدة"), OpeningInvoiceStatus::approved},
        {QStringLiteral("ملغاة"), OpeningInvoiceStatus::cancelled},
    };
    // Label and value are copied out of the entry, because the tap handler outlives the list of
    // filters, which is local to the constructor.
    for (const auto &entry : filters) {
        const QString label = entry.first;
        const std::optional<QString> value = entry.second;
        auto *chip = new VChip(label, {.onTap = whileAlive(this, [this, value] {
                                   if (_providerScope())
                                       _providerScope()->notifier(openingInvoiceStatusFilterProvider)->set(value);
                               })},
                               strip->row());
        // The chip carries its own filter value for _showFilter() to compare. The chip for all
        // documents has an invalid QVariant, which is how it is told apart from a real status.
        chip->setProperty("filterValue", value ? QVariant(*value) : QVariant());
        _chips << chip;
        strip->addChip(chip);
    }

    // The failure in the danger colour of the kit, alone in the middle.
    auto *error = new VText(QString(), ctx.textTheme().bodyMedium.withColor(ctx.theme()->kit.danger), _bodyStack());
    error->setObjectName(QStringLiteral("openingListError"));
    error->setAlignment(Qt::AlignCenter | Qt::AlignVCenter);
    _setErrorFace(error, error);

    // Created without a parent, because the scroll area takes ownership of it in setWidget().
    _content = new QWidget;
    _column = columnIn(_content, QMargins(inset, 6, inset, 96), 10);
    // The stretch stays last and pushes the cards to the top; _showInvoices() relies on this by
    // inserting cards by index in front of it.
    _column->addStretch(1);
    QScrollArea *scroll = pageScroll(_bodyStack());
    scroll->setWidget(_content);
    _placeChipsAndRows(strip, scroll);

    _add = new VButton(QStringLiteral("فاتورة جديدة"), whileAlive(this, [this] {
        openNamed(this, QStringLiteral("opening-invoice-new"));
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("openingListAdd"));
    _keepAtEndCorner(_add);
    _followLanguage();

    // The watches bring later changes, and the two reads show the present state at once. Without a
    // scope no chip is marked and no list is shown.
    if (auto *scope = _providerScope()) {
        scope->watch(this, openingInvoiceStatusFilterProvider, whileAlive(this, [this](const std::optional<QString> &status) {
            _showFilter(status);
        }));
        scope->watch(this, openingInvoiceListProvider,
                     std::function<void(const OpeningInvoiceListSnapshot &)>(
                         whileAlive(this, [this](const OpeningInvoiceListSnapshot &list) { _showList(list); })));
        _showFilter(scope->read(openingInvoiceStatusFilterProvider));
        _showList(scope->read(openingInvoiceListProvider));
    }
}

OpeningInvoiceListScreen::~OpeningInvoiceListScreen() = default;

// An error comes first, even if the snapshot still carries data. Loading is shown only when there
// is neither, so an empty list counts as an answer and not as waiting.
void OpeningInvoiceListScreen::_showList(const OpeningInvoiceListSnapshot &list)
{
    if (list.error)
        _showFailure(*list.error);
    else if (list.data)
        _showInvoices(*list.data);
    else
        _showLoading();
}

// Rebuilds the cards from scratch on each report instead of comparing old with new, so pointers
// from cards() are not valid beyond the next one.
void OpeningInvoiceListScreen::_showInvoices(const std::vector<OpeningInvoice> &invoices)
{
    for (OpeningInvoiceCard *card : _cards) {
        _column->removeWidget(card);
        // Deletion waits for the event loop, which lets a card whose own handler is still running
        // finish. Until then it must be out of the layout and hidden, or it would show among the
        // new cards.
        card->hide();
        card->deleteLater();
    }
    // Cleared before the early return for an empty list, so that no pointer to a discarded card
    // remains.
    _cards.clear();
    if (invoices.empty()) {
        _showAnswer(true);
        return;
    }
    int at = 0;
    for (const OpeningInvoice &invoice : invoices) {
        // The handlers run long after this call, when the reference to the invoice may no longer
        // be valid, so they capture a copy of the id.
        const QString id = invoice.id;
        auto *card = new OpeningInvoiceCard(
            invoice, invoice.inventoryDate.toString(QStringLiteral("yyyy-MM-dd")),
            whileAlive(this, [this, id] {
                openNamed(this, QStringLiteral("opening-invoice-detail"), {{QStringLiteral("id"), id}});
            }),
            whileAlive(this, [this, id] { resync(id); }),
            _content);
        // Counting up from 0 keeps the order of the list and leaves the stretch at the end: three
        // invoices take places 0, 1 and 2, and the stretch moves to 3.
        _column->insertWidget(at++, card);
        _cards << card;
    }
    _showAnswer(false);
}

// Marks the chip whose value equals the status and unmarks the others. With the approved status,
// the chip for all fails on isValid() and only the approved one matches; with no status, only the
// chip with the invalid value does.
void OpeningInvoiceListScreen::_showFilter(const std::optional<QString> &status)
{
    for (VChip *chip : _chips) {
        const QVariant value = chip->property("filterValue");
        chip->setSelected(status ? value.isValid() && value.toString() == *status : !value.isValid());
    }
}

// Tests for a null string and not for an empty one, so a failure whose text is empty still counts
// as a failure.
std::optional<QString> OpeningInvoiceListScreen::errorText() const
{
    const QString shown = FilterableListFrame::errorText();
    if (shown.isNull())
        return std::nullopt;
    return shown;
}

// The id is taken by value, because the card whose handler passed it may be deleted by a redraw
// while the coroutine is suspended.
QCoro::Task<void> OpeningInvoiceListScreen::resync(QString id)
{
    ProviderScope *scope = _providerScope();
    if (!scope)
        co_return;
    QPointer<OpeningInvoiceListScreen> self(this);
    QPointer<QWidget> where(window());
    // Read before the await, as the scope is reached through the screen, which may be gone
    // afterwards.
    std::shared_ptr<OpeningInvoiceRepository> repository = scope->read(openingInvoiceRepositoryProvider);
    std::shared_ptr<SyncEngine> engine = scope->read(syncEngineProvider);
    auto resending = repository->resync(std::move(id));
    const OpeningInvoiceResyncResult result = co_await resending;
    // Comes before the test for the screen on purpose of order: a requeued document is pushed even
    // if the user has left. The task captures the engine's shared pointer and so keeps it alive;
    // without an engine the push is skipped.
    if (result.outcome == OpeningInvoiceResyncOutcome::requeued && engine)
        engine->startSessionTask(QStringLiteral("opening inventory resync push"), [engine] { return engine->pushPending(); });
    // From here on there is only a message to show, which needs both the screen and its window.
    if (!self || !where)
        co_return;
    switch (result.outcome) {
    case OpeningInvoiceResyncOutcome::requeued:
        VToast::show(where, QStringLiteral("تمت إعادة جدولة المزامنة — جارٍ الرفع…"), {.kind = VToastKind::ok});
        break;
    case OpeningInvoiceResyncOutcome::alreadySynced:
        VToast::show(where, QStringLiteral("الفاتورة متزامنة مسبقاً"), {.kind = VToastKind::info});
        break;
    case OpeningInvoiceResyncOutcome::notFound:
        VToast::show(where, QStringLiteral("لم يُعثر على الفاتورة"), {.kind = VToastKind::warn});
        break;
    case OpeningInvoiceResyncOutcome::failed:
        // The detail goes to the debug log only, with an empty text if there is none; the user
        // gets a general message.
        debugLog(QStringLiteral("OpeningInvoiceList"), QStringLiteral("resync failed: ") + result.message.value_or(QString()));
        VToast::show(where, QStringLiteral("فشلت إعادة المزامنة"), {.kind = VToastKind::danger});
        break;
    }
}

} // namespace velmora
