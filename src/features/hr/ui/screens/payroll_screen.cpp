/*
 * Lists the payrolls in a shared grid page and generates new ones. The constructor gives the base
 * page its texts and its button, then ties a grid of cards to payrollListProvider.
 * showGenerateDialog() is a coroutine that asks for a period, calls the repository, and either
 * reports the failure or opens the new payroll. The screen may be destroyed while it waits, so it
 * is checked through a QPointer after each wait.
 */
#include "features/hr/ui/screens/payroll_screen.h"

#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/payroll_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"

#include <QPointer>

namespace velmora {

namespace {

const ScreenRegistration payrollRoutes{
    {"/hr/payroll", [](const RouteMatch &) -> QWidget * { return new PayrollScreen; }},
};

void openPayroll(QWidget *context, const QString &id)
{
    openNamed(context, QStringLiteral("hr-payroll-detail"), {{QStringLiteral("id"), id}});
}

} // namespace

// The action captures "this" while the base is still being constructed, so it must not be invoked
// before construction has finished.
PayrollScreen::PayrollScreen(QWidget *parent)
    : HrGridPage({.name = QStringLiteral("payrolls"),
                  .listKey = QStringLiteral("payrolls"),
                  .title = {QStringLiteral("Payroll"), QStringLiteral("كشف الرواتب")},
                  .empty = {QStringLiteral("No payrolls found"), QStringLiteral("لا توجد كشوف رواتب")},
                  .action = {QStringLiteral("Generate Payroll"), QStringLiteral("إنشاء كشف الرواتب")},
                  .emptyIcon = MaterialIcon::receiptLong,
                  .buttonName = QStringLiteral("payrollGenerate"),
                  .bottomRoom = 80,
                  .onAction = [this] { showGenerateDialog(); }},
                 parent)
{
    _grid = makeGrid<Payroll>(
        QStringLiteral("payrollGrid"),
        [this](const Payroll &payroll, QWidget *parent) -> QWidget * {
            const QString id = payroll.id;
            return new PayrollCard(payroll, whileAlive(this, [this, id] { openPayroll(this, id); }), parent);
        },
        [](QWidget *parent) -> QWidget * {
            // A card with just a reference filled in and an empty tap callback, so it opens
            // nothing.
            Payroll sample;
            sample.reference = QStringLiteral("PAY-2026-03");
            return new PayrollCard(sample, {}, parent);
        });
    showList(_grid, payrollListProvider);
}

QCoro::Task<void> PayrollScreen::showGenerateDialog()
{
    QPointer<PayrollScreen> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The local date matters near a month's end: at 22:30 UTC on 31 March a user at UTC+3 is
    // already in April, and April is proposed.
    const QDate today = scope->read(clockProvider)->now().toLocalTime().date();
    auto *dialog = new GeneratePayrollDialog(today.month(), today.year(), this);
    QPointer<GeneratePayrollDialog> choice(dialog);
    auto asking = VDialog::show<bool>(this, dialog, {.maxWidth = 480, .stretch = true});
    const std::optional<bool> confirmed = co_await asking;
    // A dialog closed without an answer yields an empty optional and counts as a refusal.
    if (!self || !confirmed.value_or(false))
        co_return;
    // The dialog's content outlives its answer until the layer has faded out.
    const int month = choice ? choice->month() : today.month();
    const int year = choice ? choice->year() : today.year();
    const ResponsiveContext ctx(self);
    const bool english = ctx.l10n()->isEnglish();
    // The shared pointer keeps the repository alive across the wait below, even if the screen
    // goes.
    std::shared_ptr<PayrollRepository> repository = ProviderScope::of(self)->read(payrollRepositoryProvider);
    // Stays empty exactly when the call throws, which makes it the success flag further down.
    std::optional<QString> id;
    QString failure;
    try {
        auto generating = repository->generatePayroll(month, year);
        id = co_await generating;
    } catch (const PayrollValidationException &e) {
        // The message for an existing payroll is recognised by its text so that it can be
        // translated; other validation messages appear as they come.
        if (e.message() == PayrollValidationException::alreadyExists)
            failure = english ? e.message() : QStringLiteral("يوجد كشف رواتب مسبق لهذه الفترة");
        else
            failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // Leaving the screen does not undo the generation; it just skips the notice and the
    // navigation.
    if (!self)
        co_return;
    if (!id) {
        hrSnackBar(self, failure);
        co_return;
    }
    hrSnackBar(self, english ? QStringLiteral("Payroll generated successfully") : QStringLiteral("تم إنشاء كشف الرواتب بنجاح"));
    openPayroll(self, *id);
}

} // namespace velmora
