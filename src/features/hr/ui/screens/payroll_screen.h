#pragma once

// The payroll runs, newest period first, and the generation of a new one for a chosen month and
// year, which then opens on its detail.

#include "core/db/tables/payrolls_table.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <QCoroTask>
#include <QWidget>

namespace velmora {

class HrStateView;
class ListViewModeAction;
class PageAppBar;
class VButton;
class VEmptyState;

class PayrollScreen : public QWidget {
    Q_OBJECT
public:
    explicit PayrollScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    HrStateView *states() const { return _states; }
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGrid<Payroll> *grid() const { return _grid; }
    VButton *generateButton() const { return _generate; }

    // Asks for the month and year, generates, and opens the new payroll.
    QCoro::Task<void> showGenerateDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();
    void _retranslate();

    PageAppBar *_bar;
    ListViewModeAction *_modeAction;
    HrStateView *_states;
    VEmptyState *_empty;
    AdaptiveItemGrid<Payroll> *_grid;
    VButton *_generate;
};

} // namespace velmora
