#pragma once

// The payroll runs, newest period first, and the generation of a new one for a chosen month and
// year, which then opens on its detail.

#include "core/db/tables/payrolls_table.h"
#include "features/hr/ui/widgets/hr_grid_page.h"

#include <QCoroTask>

namespace velmora {

class PayrollScreen : public HrGridPage {
    Q_OBJECT
public:
    explicit PayrollScreen(QWidget *parent = nullptr);

    AdaptiveItemGrid<Payroll> *grid() const { return _grid; }
    VButton *generateButton() const { return floatingButton(); }

    // Asks for the month and year, generates, and opens the new payroll.
    QCoro::Task<void> showGenerateDialog();

private:
    AdaptiveItemGrid<Payroll> *_grid;
};

} // namespace velmora
