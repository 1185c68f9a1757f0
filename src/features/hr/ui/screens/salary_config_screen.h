#pragma once

// The salary configurations of the employees, one card each, with a dialog to add or edit one and
// a confirmation before deleting.

#include "features/hr/data/salary_repository.h"
#include "features/hr/ui/widgets/hr_grid_page.h"

#include <QCoroTask>

#include <optional>

namespace velmora {

class SalaryConfigScreen : public HrGridPage {
    Q_OBJECT
public:
    explicit SalaryConfigScreen(QWidget *parent = nullptr);

    AdaptiveItemGrid<SalaryWithEmployee> *grid() const { return _grid; }
    VButton *addButton() const { return floatingButton(); }

    // The add dialog without a configuration, the edit dialog with one; completes when it closes.
    QCoro::Task<void> showSalaryDialog(std::optional<SalaryWithEmployee> salary = std::nullopt);
    QCoro::Task<void> deleteSalary(QString id);

private:
    AdaptiveItemGrid<SalaryWithEmployee> *_grid;
};

} // namespace velmora
