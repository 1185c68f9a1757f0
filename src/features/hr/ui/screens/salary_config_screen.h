#pragma once

// The salary configurations of the employees, one card each, with a dialog to add or edit one and
// a confirmation before deleting.

#include "features/hr/data/salary_repository.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace velmora {

class HrStateView;
class ListViewModeAction;
class PageAppBar;
class VButton;
class VEmptyState;

class SalaryConfigScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalaryConfigScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    HrStateView *states() const { return _states; }
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGrid<SalaryWithEmployee> *grid() const { return _grid; }
    VButton *addButton() const { return _add; }

    // The add dialog without a configuration, the edit dialog with one; completes when it closes.
    QCoro::Task<void> showSalaryDialog(std::optional<SalaryWithEmployee> salary = std::nullopt);
    QCoro::Task<void> deleteSalary(QString id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();
    void _retranslate();

    PageAppBar *_bar;
    ListViewModeAction *_modeAction;
    HrStateView *_states;
    VEmptyState *_empty;
    AdaptiveItemGrid<SalaryWithEmployee> *_grid;
    VButton *_add;
};

} // namespace velmora
