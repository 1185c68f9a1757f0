#pragma once

// The reconciliation page: the last divergence scan's report with its summary, filters by
// category and by entity, one card per divergence, and the repairs (one at a time, every safe one
// in up to three passes, or everything with the server as the reference), the report's export and
// a new scan. The page is in Arabic only, right to left, whatever the program's language.

#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/fix_all_plan.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/reconcile/ui/widgets/reconcile_bars.h"

#include <QCoroTask>
#include <functional>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class _Body;
class BusyRing;
class PageAppBar;
class ProviderScope;
class VButton;
class VChip;
class VMonoText;
class VText;
struct ReconcileOperations;

class ReconciliationScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReconciliationScreen(QWidget *parent = nullptr);
    ~ReconciliationScreen() override;

    // What the body shows.
    enum class BodyKind { emptyHint, loading, error, report };
    BodyKind bodyKind() const;

    PageAppBar *appBar() const { return _bar; }
    QToolButton *exportButton() const { return _export; }
    QToolButton *rescanButton() const { return _rescan; }
    // The empty hint, loading view, error state or report body now shown.
    QWidget *body() const { return _body; }
    // The list of the report body, null otherwise.
    AdaptiveItemGridBase *list() const;
    _ActionBar *actionBar() const { return _actionBar; }
    _ProgressBanner *progressBanner() const { return _banner; }
    // The chips of the report body in order: "الكل" first (empty without categories).
    QList<VChip *> categoryChips() const;
    QList<VChip *> entityChips() const;
    // The divergences that pass the filters, in report order (indexes into the report).
    const std::vector<int> &shownDivergences() const;
    bool showsInSyncBanner() const;

    bool isBusy() const { return _busy; }
    const std::optional<QString> &entityFilter() const { return _entityFilter; }
    const std::optional<DivergenceCategory> &categoryFilter() const { return _categoryFilter; }
    void setEntityFilter(std::optional<QString> entity);
    void setCategoryFilter(std::optional<DivergenceCategory> category);

    // The operations; each returns at once while another runs.
    QCoro::Task<> _runScan();
    QCoro::Task<> _applyOne(Divergence divergence, bool confirmed = false);
    // Runs `work` with the screen busy.
    QCoro::Task<> _busyWhile(std::function<QCoro::Task<>()> work);
    QCoro::Task<> _openDetail(Divergence divergence);
    QCoro::Task<> _applyAllSafe(std::shared_ptr<const DivergenceReport> report);
    QCoro::Task<> _runBatch(std::vector<Divergence> divergences);
    QCoro::Task<> _exportReport();
    QCoro::Task<> _fixAllServerAuthoritative(std::shared_ptr<const DivergenceReport> report);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The body while it shows a report, else null.
    _Body *_reportBody() const;
    void _reportChanged(const DivergenceReportState &state);
    void _rebuildBody();
    void _refilter();
    void _rebuildActionBar();
    void _setBusy(bool busy);
    void _setProgress(std::optional<ReconcileProgress> progress);
    void _placeBanner();
    // Starts an operation from a tap; what escapes it is logged.
    void _launch(QCoro::Task<> task);
    std::shared_ptr<const ReconcileOperations> _operations() const;
    // The scope an operation starts from; null while another runs.
    ProviderScope *_idleScope() const;
    std::shared_ptr<const DivergenceReport> _report() const;

    PageAppBar *_bar = nullptr;
    QToolButton *_export = nullptr;
    QToolButton *_rescan = nullptr;
    QWidget *_bodyHost = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QPointer<QWidget> _body;
    AdaptiveItemGridBase *_list = nullptr;
    QWidget *_bottomHost = nullptr;
    _ActionBar *_actionBar = nullptr;
    _ProgressBanner *_banner = nullptr;

    DivergenceReportState _state;
    std::shared_ptr<const DivergenceReport> _bodyReport; // the report the body was built from
    std::optional<QString> _entityFilter;
    std::optional<DivergenceCategory> _categoryFilter;
    bool _busy = false;
    std::optional<ReconcileProgress> _progress;
};

} // namespace velmora
