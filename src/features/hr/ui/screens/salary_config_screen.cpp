#include "features/hr/ui/screens/salary_config_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/hr/ui/widgets/salary_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration salaryRoutes{
    {"/hr/salaries", [](const RouteMatch &) -> QWidget * { return new SalaryConfigScreen; }},
};

constexpr int kFabSize = 56;
// Room under the last card for the floating button.
constexpr int kBottomRoom = 88;

} // namespace

SalaryConfigScreen::SalaryConfigScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("salaries"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(QStringLiteral("employee_salaries"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);

    QPointer<SalaryConfigScreen> self(this);
    const qreal inset = ResponsiveContext(this).contentPadding();
    _grid = new AdaptiveItemGrid<SalaryWithEmployee>(
        QStringLiteral("employee_salaries"), {},
        [this](const SalaryWithEmployee &salary, QWidget *parent) -> QWidget * {
            const QString id = salary.salary.id;
            return new SalaryCard(
                salary, whileAlive(this, [this, salary] { showSalaryDialog(salary); }),
                whileAlive(this, [this, id] { deleteSalary(id); }), parent);
        },
        QMarginsF(inset, 12, inset, kBottomRoom));
    _grid->setObjectName(QStringLiteral("salaryGrid"));
    fitGridTilesToCards(_grid, [](QWidget *parent) -> QWidget * {
        SalaryWithEmployee sample;
        sample.employeeName = QStringLiteral("M");
        sample.salary.baseSalary = 100000;
        return new SalaryCard(sample, {}, {}, parent);
    });
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::payments,
                                         .actionLabel = ResponsiveContext(this).text(QStringLiteral("Add Salary"), QStringLiteral("إضافة راتب")),
                                         .onAction = whileAlive(this, [this] {
                                             showSalaryDialog();
                                         }),
                                         .tone = VEmptyTone::neutral});
    _states = new HrStateView(_grid, _empty, [self] {
        if (self)
            if (auto *scope = ProviderScope::of(self))
                scope->invalidate(salaryListProvider);
    }, this);
    layout->addWidget(_states, 1);

    _add = new VButton(QString(), whileAlive(this, [this] { showSalaryDialog(); }),
                       {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("salaryAdd"));
    _add->setFixedSize(kFabSize, kFabSize);

    if (auto *scope = ProviderScope::of(this))
        scope->watch(this, salaryListProvider, whileAlive(this, [this](const auto &) {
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

void SalaryConfigScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Employee Salaries"), QStringLiteral("رواتب الموظفين")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No salary configurations found"), QStringLiteral("لا توجد إعدادات رواتب")));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Salary"), QStringLiteral("إضافة راتب")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Salary"), QStringLiteral("إضافة راتب")));
    _states->retranslate();
    _refresh();
}

void SalaryConfigScreen::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto salaries = scope->read(salaryListProvider);
    if (salaries.isLoading())
        return _states->showLoading();
    if (salaries.error)
        return _states->showFailure(*salaries.error);
    if (salaries.data->empty())
        return _states->showEmpty();
    _grid->setItems(*salaries.data);
    _states->showContent();
}

void SalaryConfigScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(this, _add);
}

QCoro::Task<void> SalaryConfigScreen::showSalaryDialog(std::optional<SalaryWithEmployee> salary)
{
    auto showing = SalaryFormDialog::show(this, std::move(salary));
    co_await showing;
}

QCoro::Task<void> SalaryConfigScreen::deleteSalary(QString id)
{
    QPointer<SalaryConfigScreen> self(this);
    const ResponsiveContext ctx(this);
    const bool english = ctx.l10n()->isEnglish();
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this salary configuration?"),
                                                QStringLiteral("هل أنت متأكد من حذف إعداد الراتب هذا؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    auto *scope = ProviderScope::of(self);
    if (!scope)
        co_return;
    std::shared_ptr<SalaryRepository> repository = scope->read(salaryRepositoryProvider);
    std::optional<QString> failure;
    try {
        auto removing = repository->remove(id);
        co_await removing;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    hrSnackBar(self, failure ? *failure
                             : (english ? QStringLiteral("Salary configuration deleted") : QStringLiteral("تم حذف إعداد الراتب")));
}

} // namespace velmora
