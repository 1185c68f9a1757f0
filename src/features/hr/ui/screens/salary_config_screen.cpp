/*
 * Registers the "/hr/salaries" route and fills a grid page with one card per salary record. The
 * list provider feeds the grid. The page's action button and a card's first callback both open the
 * same dialog, without and with a record, and a card's second callback leads to a confirmed
 * delete. Neither path touches the grid itself afterwards.
 */
#include "features/hr/ui/screens/salary_config_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/salary_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "features/hr/ui/widgets/hr_confirmed_call.h"


namespace velmora {

namespace {

// The builder ignores the route match and returns the page without a parent, so its caller has to
// give it an owner.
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
                  .onAction = [this] { showSalaryDialog(); }},
                 parent)
{
    _grid = makeGrid<SalaryWithEmployee>(
        QStringLiteral("salaryGrid"),
        [this](const SalaryWithEmployee &salary, QWidget *parent) -> QWidget * {
            // Copied out so that the delete callback holds only the id, while the edit callback
            // needs the whole record.
            const QString id = salary.salary.id;
            return new SalaryCard(
                salary, whileAlive(this, [this, salary] { showSalaryDialog(salary); }),
                whileAlive(this, [this, id] { deleteSalary(id); }), parent);
        },
        [](QWidget *parent) -> QWidget * {
            // Made-up data with empty callbacks: this card stands for no record and must not act
            // on one.
            SalaryWithEmployee sample;
            sample.employeeName = QStringLiteral("M");
            sample.salary.baseSalary = 100000;
            return new SalaryCard(sample, {}, {}, parent);
        });
    showList(_grid, salaryListProvider);
}

QCoro::Task<void> SalaryConfigScreen::showSalaryDialog(std::optional<SalaryWithEmployee> salary)
{
    // The record is a by-value parameter, so it lives in the coroutine frame and does not depend
    // on the card that started the call.
    auto showing = SalaryFormDialog::show(this, std::move(salary));
    co_await showing;
}

QCoro::Task<void> SalaryConfigScreen::deleteSalary(QString id)
{
    const ResponsiveContext ctx(this);
    // Not a coroutine itself: the texts are worked out before the call, so ctx may end with this
    // function. The id is captured by value because the removal runs later.
    return hrConfirmAndRun(this,
                           ctx.text(QStringLiteral("Are you sure you want to delete this salary configuration?"),
                                    QStringLiteral("هل أنت متأكد من حذف إعداد الراتب هذا؟")),
                           ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), {.destructive = true, .dsIcon = VIconData::trash},
                           &salaryRepositoryProvider,
                           ctx.text(QStringLiteral("Salary configuration deleted"), QStringLiteral("تم حذف إعداد الراتب")),
                           [id](std::shared_ptr<SalaryRepository> repository) { return repository->remove(id); });
}

} // namespace velmora
