/*
 * Turns changes in the checkout controller's state into toasts over the window of the sale screen.
 * Each change runs _update, which compares the new state with two flags kept from the change
 * before, so that the end of placing and the end of printing are each told once. _confirm shows
 * the order number and any warnings when placing ends, and again after a print that covered the
 * screen. Outside the placed phase nothing is shown from here.
 */
#include "features/pos/ui/widgets/checkout_notices.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "features/pos/data/receipt_builder.h"
#include "features/pos/providers/checkout_controller.h"
#include "shared/widgets/v_toast.h"

namespace velmora {

namespace {

// Long enough to read a sentence or two of what went wrong.
constexpr int kWarningMs = 8000;

} // namespace

CheckoutNotices::CheckoutNotices(std::shared_ptr<CheckoutController> controller, QWidget *screen)
    : QObject(screen), _controller(std::move(controller)), _screen(screen)
{
    // The flags start from the controller's present state, so a sale already under way when this
    // object is made is still noticed when it ends.
    const CheckoutState &state = _controller->state();
    _placing = state.isPlacing();
    _printing = state.print == ReceiptPrintPhase::printing;
    connect(_controller.get(), &CheckoutController::stateChanged, this, [this] { _update(); });
}

void CheckoutNotices::_update()
{
    const CheckoutState &state = _controller->state();
    // Both flags are updated before any return, so a failed sale clears _placing too and no later
    // change is mistaken for the end of placing.
    const bool wasPlacing = std::exchange(_placing, state.isPlacing());
    const bool wasPrinting = std::exchange(_printing, state.print == ReceiptPrintPhase::printing);
    if (!_screen || state.phase != CheckoutPhase::placed)
        return;
    QWidget *window = _screen->window();
    if (wasPlacing) {
        VToast::removeAll(window);
        _confirm(state);
        return;
    }
    // Only the step out of printing goes on: printing followed by printed passes, printing
    // followed by another change while still printing stops here.
    if (!wasPrinting || state.print == ReceiptPrintPhase::printing)
        return;
    const auto l10n = ProviderScope::of(_screen)->read(appLocalizationsProvider);
    // The print dialog stood over the confirmation the whole time it was open.
    if (state.printCoversScreen) {
        VToast::removeAll(window);
        _confirm(state);
    }
    switch (state.print) {
    case ReceiptPrintPhase::printed:
        VToast::show(window, l10n->choose(QStringLiteral("Receipt printed successfully"), QStringLiteral("تمت طباعة الإيصال بنجاح")),
                     {.durationMs = 2000, .kind = VToastKind::ok});
        break;
    case ReceiptPrintPhase::failed:
        VToast::show(window, l10n->choose(QStringLiteral("Print failed"), QStringLiteral("فشلت الطباعة")) + QStringLiteral(": ")
                                 + state.printError,
                     {.kind = VToastKind::danger});
        break;
    case ReceiptPrintPhase::none:
    case ReceiptPrintPhase::printing:
    case ReceiptPrintPhase::notPrinted:
        break;
    }
}

void CheckoutNotices::_confirm(const CheckoutState &state)
{
    QWidget *window = _screen->window();
    const auto l10n = ProviderScope::of(_screen)->read(appLocalizationsProvider);
    // The number the receipt carries, the one the order list shows.
    const QString number = ReceiptBuilder::receiptNumberOf(state.orderId);
    VToast::show(window, l10n->choose(QStringLiteral("Order #"), QStringLiteral("طلب #")) + number,
                 {.durationMs = 3000, .icon = MaterialIcon::checkCircle, .kind = VToastKind::ok});
    if (!state.warnings.isEmpty())
        VToast::show(window, state.warnings.join(QLatin1Char('\n')),
                     {.durationMs = kWarningMs, .icon = MaterialIcon::warning, .kind = VToastKind::warn});
}

} // namespace velmora
