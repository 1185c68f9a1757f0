#include "features/hr/ui/screens/salary_config_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/salary_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_confirm_dialog.h"

#include <QPointer>

namespace velmora {

namespace {

const ScreenRegistration salaryRoutes{
    {"/hr/salaries", [](const RouteMatch &) -> QWidget * { return new SalaryConfigScreen; }},
};

} // namespace

SalaryConfigScreen::SalaryConfigScreen(QWidget *parent)
    : HrGridPage({.name = QStringLiteral("salaries"),
                  .listKey = QStringLiteral("employee_salaries"),
                  .title = {QStringLiteral("Employee Salaries"), QStringLiteral("رواتب الموظفين")},
                  .empty = {QStringLiteral("No salary configurations found"), QStringLiteral("لا توجد إعدادات رواتب")},
                  .action = {QStringLiteral("Add Salary"), QStringLiteral("إضافة راتب")},
                  .emptyIcon = MaterialIcon::payments,
                  .buttonName = QStringLiteral("salaryAdd"),
                  .iconOnlyButton = true,
                  .bottomRoom = 88,
                  .onAction = [this] { showSalaryDialog(); },
                  .onRetry =
                      [this] {
                          if (auto *scope = ProviderScope::of(this))
                              scope->invalidate(salaryListProvider);
                      }},
                 parent)
{
    _grid = new AdaptiveItemGrid<SalaryWithEmployee>(
        QStringLiteral("employee_salaries"), {},
        [this](const SalaryWithEmployee &salary, QWidget *parent) -> QWidget * {
            const QString id = salary.salary.id;
            return new SalaryCard(
                salary, whileAlive(this, [this, salary] { showSalaryDialog(salary); }),
                whileAlive(this, [this, id] { deleteSalary(id); }), parent);
        },
        gridPadding());
    _grid->setObjectName(QStringLiteral("salaryGrid"));
    fitGridTilesToCards(_grid, [](QWidget *parent) -> QWidget * {
        SalaryWithEmployee sample;
        sample.employeeName = QStringLiteral("M");
        sample.salary.baseSalary = 100000;
        return new SalaryCard(sample, {}, {}, parent);
    });
    showList(_grid, salaryListProvider);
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
