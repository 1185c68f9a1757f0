#include "features/hr/ui/screens/payroll_screen.h"

#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/hr/ui/widgets/payroll_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration payrollRoutes{
    {"/hr/payroll", [](const RouteMatch &) -> QWidget * { return new PayrollScreen; }},
};

// Room under the last card for the floating button.
constexpr int kBottomRoom = 80;

void openPayroll(QWidget *context, const QString &id)
{
    if (auto router = AppRouter::of(context)) {
        auto pushed = router->pushNamed(QStringLiteral("hr-payroll-detail"), {{QStringLiteral("id"), id}});
        Q_UNUSED(pushed);
    }
}

} // namespace

PayrollScreen::PayrollScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("payrolls"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(QStringLiteral("payrolls"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);

    QPointer<PayrollScreen> self(this);
    const ResponsiveContext ctx(this);
    const qreal inset = ctx.contentPadding();
    _grid = new AdaptiveItemGrid<Payroll>(
        QStringLiteral("payrolls"), {},
        [self](const Payroll &payroll, QWidget *parent) -> QWidget * {
            const QString id = payroll.id;
            return new PayrollCard(payroll, [self, id] { if (self) openPayroll(self, id); }, parent);
        },
        QMarginsF(inset, 12, inset, kBottomRoom));
    _grid->setObjectName(QStringLiteral("payrollGrid"));
    fitGridTilesToCards(_grid, [](QWidget *parent) -> QWidget * {
        Payroll sample;
        sample.reference = QStringLiteral("PAY-2026-03");
        return new PayrollCard(sample, {}, parent);
    });
    const QString generate = ctx.text(QStringLiteral("Generate Payroll"), QStringLiteral("إنشاء كشف الرواتب"));
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::receiptLong,
                                         .actionLabel = generate,
                                         .onAction = whileAlive(this, [this] {
                                             showGenerateDialog();
                                         }),
                                         .tone = VEmptyTone::neutral});
    _states = new HrStateView(_grid, _empty, [self] {
        if (self)
            if (auto *scope = ProviderScope::of(self))
                scope->invalidate(payrollListProvider);
    }, this);
    layout->addWidget(_states, 1);

    _generate = new VButton(generate, whileAlive(this, [this] { showGenerateDialog(); }),
                            {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _generate->setObjectName(QStringLiteral("payrollGenerate"));

    if (auto *scope = ProviderScope::of(this))
        scope->watch(this, payrollListProvider, whileAlive(this, [this](const auto &) {
            _refresh();
        }));
    ResponsiveContext::watchTheme(this, [self](const ThemeData &theme) {
        if (!self)
            return;
        QPalette pal = self->palette();
        pal.setColor(QPalette::Window, theme.kit.background);
        self->setPalette(pal);
    });
    ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) {
        _retranslate();
    }));
}

void PayrollScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    const QString generate = ctx.text(QStringLiteral("Generate Payroll"), QStringLiteral("إنشاء كشف الرواتب"));
    _bar->setTitle(ctx.text(QStringLiteral("Payroll"), QStringLiteral("كشف الرواتب")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No payrolls found"), QStringLiteral("لا توجد كشوف رواتب")));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(generate);
    _generate->setLabel(generate);
    _states->retranslate();
    _refresh();
    placeFloatingButton(this, _generate);
}

void PayrollScreen::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto payrolls = scope->read(payrollListProvider);
    if (payrolls.isLoading())
        return _states->showLoading();
    if (payrolls.error)
        return _states->showFailure(*payrolls.error);
    if (payrolls.data->empty())
        return _states->showEmpty();
    _grid->setItems(*payrolls.data);
    _states->showContent();
}

void PayrollScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(this, _generate);
}

QCoro::Task<void> PayrollScreen::showGenerateDialog()
{
    QPointer<PayrollScreen> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const QDate today = scope->read(clockProvider)->now().toLocalTime().date();
    auto *dialog = new GeneratePayrollDialog(today.month(), today.year(), this);
    QPointer<GeneratePayrollDialog> choice(dialog);
    auto asking = VDialog::show<bool>(this, dialog, {.maxWidth = 480, .stretch = true});
    const std::optional<bool> confirmed = co_await asking;
    if (!self || !confirmed.value_or(false))
        co_return;
    // The dialog's content outlives its answer until the layer has faded out.
    const int month = choice ? choice->month() : today.month();
    const int year = choice ? choice->year() : today.year();
    const ResponsiveContext ctx(self);
    const bool english = ctx.l10n()->isEnglish();
    std::shared_ptr<PayrollRepository> repository = ProviderScope::of(self)->read(payrollRepositoryProvider);
    std::optional<QString> id;
    QString failure;
    try {
        auto generating = repository->generatePayroll(month, year);
        id = co_await generating;
    } catch (const PayrollValidationException &e) {
        if (e.message() == PayrollValidationException::alreadyExists)
            failure = english ? e.message() : QStringLiteral("يوجد كشف رواتب مسبق لهذه الفترة");
        else
            failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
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
