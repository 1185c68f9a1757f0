/*
 * Builds the right-to-left reconciliation page and runs its operations: scan, single repair, safe
 * batch, fix-all and export. The provider's report state drives the display: each change rebuilds
 * the body and the action bar, and filter changes go to the existing report body without a
 * rebuild. User operations are coroutines started through _launch and share one _busy flag, so a
 * second one returns at once while the first is running. Since the screen can be destroyed during
 * any co_await, code after one goes through a QPointer or a whileAlive callback before touching
 * the screen.
 */
#include "features/reconcile/ui/screens/reconciliation_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "features/reconcile/data/report_exporter.h"
#include "features/reconcile/providers/reconcile_operations.h"
#include "features/reconcile/providers/reconcile_runs.h"
#include "features/reconcile/ui/screens/fix_all_dialogs.h"
#include "features/reconcile/ui/screens/reconcile_snack_bar.h"
#include "features/reconcile/ui/screens/reconciliation_body.h"
#include "features/reconcile/ui/widgets/divergence_detail_sheet.h"
#include "features/reconcile/ui/widgets/reconcile_messages.h"
#include "features/reconcile/ui/widgets/reconcile_state_faces.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/once_after_shown.h"
#include "shared/widgets/v_page_parts.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("ReconciliationScreen");
const QString kPreparing = QStringLiteral("جارٍ التحضير...");

// Takes the task by value, so this coroutine's frame owns it until it ends. Awaiting it here is
// what brings its exception out; a task merely started and dropped would lose it.
QCoro::Task<> logFailures(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
        // What escapes a repair or the history is the program's fault, not the user's: it is not
        // shown, only written down.
        debugLog(kComponent, QStringLiteral("operation failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace

ReconciliationScreen::ReconciliationScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reconciliation"));
    // Arabic only, whatever the program's language.
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = pageColumn(this);
    _bar = new PageAppBar(QStringLiteral("سجل التطابق"), this);
    auto *tools = new QWidget(_bar);
    auto *toolRow = rowIn(tools, {}, 4);
    _export = barToolButton(QStringLiteral("exportReport"), QStringLiteral("تصدير التقرير"), MaterialIcon::share, tools);
    connect(_export, &QToolButton::clicked, this, [this] { _launch(_exportReport()); });
    _rescan = barToolButton(QStringLiteral("rescan"), QStringLiteral("مسح جديد"), MaterialIcon::refresh, tools);
    connect(_rescan, &QToolButton::clicked, this, [this] { _launch(_runScan()); });
    toolRow->addWidget(_export);
    toolRow->addWidget(_rescan);
    _bar->addTrailing(tools);
    layout->addWidget(_bar);

    // The banner is a child of the body host but not in its layout, so it floats over the body and
    // takes no space from it. It must exist before the event filter is installed, because the
    // filter places it.
    _bodyHost = new QWidget(this);
    _bodyLayout = new QVBoxLayout(_bodyHost);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_bodyHost, 1);
    _banner = new _ProgressBanner(_bodyHost);
    _banner->hide();
    _bodyHost->installEventFilter(this);

    _bottomHost = new QWidget(this);
    auto *bottom = new QVBoxLayout(_bottomHost);
    bottom->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_bottomHost);
    _bottomHost->hide();

    // Reads the present state first, so that the rebuilds below already show it. With no scope
    // _state stays empty and the page shows the empty hint.
    if (auto *scope = ProviderScope::of(this)) {
        _state = scope->read(divergenceReportProvider);
        scope->watch(this, divergenceReportProvider, whileAlive(this, [this](const DivergenceReportState &state) { _reportChanged(state); }));
    }
    _rebuildBody();
    _rebuildActionBar();
}

ReconciliationScreen::~ReconciliationScreen() = default;

// The first scan waits until the page is shown, and _firstScanStarted keeps later shows from
// starting another.
void ReconciliationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Straight to the scan: the automatic scan sets no busy flag and records nothing in the
    // history.
    onceAfterShown(this, _firstScanStarted, [this] {
        if (auto *scope = ProviderScope::of(this)) {
            auto ops = _operations();
            _launch(ops->scan(*scope));
        }
    });
}

void ReconciliationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeBanner();
}

// The host can change height while the screen keeps its size, as when the action bar appears or
// hides, so resizeEvent alone would leave the banner misplaced.
bool ReconciliationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _bodyHost && event->type() == QEvent::Resize)
        _placeBanner();
    return QWidget::eventFilter(watched, event);
}

// Throws without a scope, so the operations test for one before calling this.
std::shared_ptr<const ReconcileOperations> ReconciliationScreen::_operations() const
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        throw std::runtime_error("no provider scope");
    return scope->read(reconcileOperationsProvider);
}

// The guard at the start of an operation: null means either that another operation is running or
// that there is no scope, and in both cases the caller just returns.
ProviderScope *ReconciliationScreen::_idleScope() const
{
    return _busy ? nullptr : ProviderScope::of(this);
}

std::shared_ptr<const DivergenceReport> ReconciliationScreen::_report() const
{
    return _state && _state->hasReport() ? _state->report : nullptr;
}

// Starts an operation without waiting for it. QCoro tasks begin running at once and go on after
// their Task object is dropped, so discarding the result doesn't cancel the work.
void ReconciliationScreen::_launch(QCoro::Task<> task)
{
    logFailures(std::move(task));
}

// The order of the tests decides: loading wins over a report, and a report wins over an error, so
// an error face appears only when there is no report to show.
ReconciliationScreen::BodyKind ReconciliationScreen::bodyKind() const
{
    if (!_state)
        return BodyKind::emptyHint;
    if (_state->loading)
        return BodyKind::loading;
    if (_state->hasReport())
        return BodyKind::report;
    return _state->error ? BodyKind::error : BodyKind::emptyHint;
}

// Null while the body is one of the other faces, which is how the accessors below tell that no
// report is shown.
_Body *ReconciliationScreen::_reportBody() const
{
    return qobject_cast<_Body *>(_body.data());
}

// The static empty vector gives the reference something lasting to point to. Otherwise it refers
// to the body's own list, so don't keep it across a rebuild or a filter change.
const std::vector<int> &ReconciliationScreen::shownDivergences() const
{
    static const std::vector<int> none;
    return _reportBody() ? _reportBody()->shown() : none;
}

AdaptiveItemGridBase *ReconciliationScreen::list() const
{
    return _reportBody() ? _reportBody()->list() : nullptr;
}

QList<VChip *> ReconciliationScreen::categoryChips() const
{
    return _reportBody() ? _reportBody()->categoryChips() : QList<VChip *>{};
}

QList<VChip *> ReconciliationScreen::entityChips() const
{
    return _reportBody() ? _reportBody()->entityChips() : QList<VChip *>{};
}

bool ReconciliationScreen::showsInSyncBanner() const
{
    return _reportBody() && _reportBody()->showsInSyncBanner();
}

void ReconciliationScreen::_reportChanged(const DivergenceReportState &state)
{
    _state = state;
    _rebuildBody();
    _rebuildActionBar();
}

// Replaces the whole body for the present state. The filters live in the screen, not in the body,
// so they carry over to the next report.
void ReconciliationScreen::_rebuildBody()
{
    // Deleted later rather than now, because the rebuild can be reached from a signal of a widget
    // inside this body. Clearing the parent takes it out of the layout immediately.
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _bodyReport.reset();
    auto scan = whileAlive(this, [this] { _launch(_runScan()); });
    QWidget *body = nullptr;
    switch (bodyKind()) {
    case BodyKind::emptyHint:
        body = reconcileEmptyHint(scan, _bodyHost);
        break;
    case BodyKind::loading:
        body = reconcileLoadingFace(_bodyHost);
        break;
    case BodyKind::error:
        body = reconcileErrorFace(_state->error.value_or(QString()), scan, _bodyHost);
        break;
    case BodyKind::report: {
        _bodyReport = _state->report;
        _Body::Actions actions{
            .onCategory = whileAlive(this, [this](std::optional<DivergenceCategory> c) { setCategoryFilter(c); }),
            .onEntity = whileAlive(this, [this](std::optional<QString> e) { setEntityFilter(std::move(e)); }),
            .onOpen = whileAlive(this, [this](const Divergence &d) { _launch(_openDetail(d)); }),
            .onFix = whileAlive(this, [this](const Divergence &d) { _launch(_applyOne(d, false)); }),
        };
        body = new _Body(_bodyReport, std::move(actions), _entityFilter, _categoryFilter, _bodyHost);
        break;
    }
    }
    _body = body;
    _bodyLayout->addWidget(body);
    // A new sibling is stacked on top, so without this a rebuild in the middle of an operation
    // would cover the progress banner.
    _banner->raise();
}

void ReconciliationScreen::setEntityFilter(std::optional<QString> entity)
{
    _entityFilter = std::move(entity);
    _refilter();
}

void ReconciliationScreen::setCategoryFilter(std::optional<DivergenceCategory> category)
{
    _categoryFilter = category;
    _refilter();
}

// With no report body the filter is only remembered, and the next report body is built with it.
void ReconciliationScreen::_refilter()
{
    if (auto *body = _reportBody())
        body->setFilters(_entityFilter, _categoryFilter);
}

// The bar exists only for a report with at least one divergence. Its callbacks hold the report it
// was built from, so a press acts on that report even if _state changes afterwards.
void ReconciliationScreen::_rebuildActionBar()
{
    if (_actionBar) {
        _actionBar->hide();
        _actionBar->setParent(nullptr);
        _actionBar->deleteLater();
        _actionBar = nullptr;
    }
    auto report = _report();
    if (!report || report->divergences.empty()) {
        _bottomHost->hide();
        setProperty("reconcileSnackBottomInset", 0);
        return;
    }
    _actionBar = new _ActionBar(
        *report, whileAlive(this, [this, report] { _launch(_applyAllSafe(report)); }),
        whileAlive(this, [this, report] { _launch(_fixAllServerAuthoritative(report)); }), _bottomHost);
    // The state can change while an operation runs, so a new bar has to take over the current busy
    // state.
    _actionBar->setBusy(_busy);
    _bottomHost->layout()->addWidget(_actionBar);
    _bottomHost->show();
    setProperty("reconcileSnackBottomInset", _actionBar->sizeHint().height());
}

void ReconciliationScreen::_setBusy(bool busy)
{
    _busy = busy;
    _export->setEnabled(!busy);
    _rescan->setEnabled(!busy);
    if (_actionBar)
        _actionBar->setBusy(busy);
}

// An empty value hides the banner. The text is set before placing, since the banner's height comes
// from its size hint.
void ReconciliationScreen::_setProgress(std::optional<ReconcileProgress> progress)
{
    _progress = std::move(progress);
    if (_progress) {
        _banner->setProgress(*_progress);
        _banner->show();
        _placeBanner();
        _banner->raise();
    } else {
        _banner->hide();
    }
}

// Pins the banner to the host's bottom edge at full width: in a host 600 high, a banner of 48
// starts at y = 552.
void ReconciliationScreen::_placeBanner()
{
    const int h = _banner->sizeHint().height();
    _banner->setGeometry(0, _bodyHost->height() - h, _bodyHost->width(), h);
}

QCoro::Task<> ReconciliationScreen::_runScan()
{
    auto *scope = _idleScope();
    if (!scope)
        co_return;
    auto ops = _operations();
    auto running = _busyWhile([ops, scope]() -> QCoro::Task<> {
        auto scanning = rescanAndRecord(ops, scope);
        co_await scanning;
    });
    co_await running;
}

// Takes the work by value on purpose: a lambda coroutine reads its captures from the closure
// object, and this frame keeps that closure alive until the work is done. Failures are rethrown
// after the flag is cleared, so they still reach the log.
QCoro::Task<> ReconciliationScreen::_busyWhile(std::function<QCoro::Task<>()> work)
{
    // The busy state ends however the work ends, unless the screen went first.
    QPointer<ReconciliationScreen> self(this);
    _setBusy(true);
    try {
        auto working = work();
        co_await working;
    } catch (...) {
        if (self)
            self->_setBusy(false);
        throw;
    }
    if (self)
        self->_setBusy(false);
}

// Repairs one divergence, shows the outcome, then scans again so the page reflects it. The
// divergence is a copy, because the report it came from may be replaced meanwhile.
QCoro::Task<> ReconciliationScreen::_applyOne(Divergence divergence, bool confirmed)
{
    auto *scope = _idleScope();
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    // Abandoning a queue item has its own question, even when the detail sheet already passed
    // confirmed as true. The busy flag isn't set while the dialog is open, so it is tested again
    // after the answer.
    if (divergence.suggestedFix == DivergenceFixAction::abandonQueueItem) {
        auto ask = askAbandonQueueItem(this, divergence.title);
        const bool yes = co_await ask;
        if (!yes || !self || self->_busy)
            co_return;
        confirmed = true;
    }
    auto ops = _operations();
    auto running = _busyWhile([ops, scope, self, divergence, confirmed]() -> QCoro::Task<> {
        auto applying = ops->applyOne(divergence, confirmed);
        const ReconcileResult result = co_await applying;
        if (self)
            ReconcileSnackBar::show(self, reconcileOutcomeText(result));
        // This scan's report is not recorded in the history.
        auto scanning = ops->scan(*scope);
        co_await scanning;
    });
    co_await running;
}

QCoro::Task<> ReconciliationScreen::_openDetail(Divergence divergence)
{
    QPointer<ReconciliationScreen> self(this);
    auto opening = DivergenceDetailSheet::show(this, divergence);
    const std::optional<DivergenceSheetAction> action = co_await opening;
    // A dismissed sheet gives an empty optional, which also differs from fix, so it ends here too.
    if (!self || action != DivergenceSheetAction::fix)
        co_return;
    auto fixing = self->_applyOne(std::move(divergence), true);
    co_await fixing;
}

// Asks first and leaves the busy flag alone meanwhile; _runBatch tests it again before starting.
QCoro::Task<> ReconciliationScreen::_applyAllSafe(std::shared_ptr<const DivergenceReport> report)
{
    if (_busy || !report)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ask = askSafeRepairs(this, report->summary.safeAutoFixable);
    const bool yes = co_await ask;
    if (!yes || !self)
        co_return;
    auto batch = self->_runBatch(report->divergences);
    co_await batch;
}

QCoro::Task<> ReconciliationScreen::_runBatch(std::vector<Divergence> divergences)
{
    auto *scope = _idleScope();
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ops = _operations();
    _setBusy(true);
    _setProgress(ReconcileProgress{0, int(divergences.size()), kPreparing});
    // Taken before the first await, since _state may be replaced while the repairs run. The batch
    // size stands in when there is no report.
    const int before = _report() ? _report()->summary.divergenceCount : int(divergences.size());
    // Called on both ways out without testing self, which is why it is wrapped in whileAlive.
    auto clear = whileAlive(this, [this] {
        _setBusy(false);
        _setProgress(std::nullopt);
    });
    try {
        auto repairing = runSafeRepairs(ops, scope, std::move(divergences),
                                        whileAlive(this, [this](const ReconcileProgress &progress) { _setProgress(progress); }));
        const SafeRepairsOutcome outcome = co_await repairing;
        if (self)
            showSafeRepairsSnack(self, before, outcome);
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

// Unlike the repairs, a failure here is shown to the user and not rethrown, so it never reaches
// logFailures. The provider reads are inside the try, so their failures are shown as well.
QCoro::Task<> ReconciliationScreen::_exportReport()
{
    auto *scope = _idleScope();
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    _setBusy(true);
    std::shared_ptr<const DivergenceReport> report = _report();
    try {
        auto exporter = scope->read(reconcileReportExporterProvider);
        auto history = scope->read(reconcileHistoryProvider);
        auto exporting = exporter->exportAndShare(history, report);
        const QString path = co_await exporting;
        if (self)
            ReconcileSnackBar::show(self, QStringLiteral("تم حفظ التقرير: ") + QFileInfo(path).fileName());
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        if (self)
            ReconcileSnackBar::showError(self, QStringLiteral("فشل التصدير: ") + error);
    }
    if (self)
        self->_setBusy(false);
}

// Runs in stages: plan, confirm, repair, rescan, then show the result against the figures from
// before. A planning failure is shown to the user, while one in the repair or rescan is rethrown
// to the log.
QCoro::Task<> ReconciliationScreen::_fixAllServerAuthoritative(std::shared_ptr<const DivergenceReport> report)
{
    auto *scope = _idleScope();
    if (!scope || !report || report->divergences.empty())
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ops = _operations();
    _setBusy(true);
    FixAllPlan plan;
    try {
        auto planning = ops->planFixAll(report->divergences, report->summary);
        plan = co_await planning;
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        if (self) {
            ReconcileSnackBar::showError(self, QStringLiteral("تعذّر تجهيز خطة الإصلاح: ") + error);
            self->_setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    // Planning is over, so the page is released while the user reads the summary. Another
    // operation may start in that time, hence the new test of _busy after the answer.
    _setBusy(false);
    if (plan.items.empty())
        co_return;
    auto asking = FixAllSummaryDialog::ask(this, plan);
    const bool confirmed = co_await asking;
    if (!confirmed || !self || self->_busy)
        co_return;

    const int countBefore = report->summary.divergenceCount;
    const double percentBefore = reconcileMatchPercentage(report->summary);
    // At least 1, so the progress never has a total of zero. With 5 actionable items it starts at
    // 0 of 5 and stands at 5 of 5 during the verifying scan.
    const int total = plan.actionableCount() > 0 ? plan.actionableCount() : 1;
    self->_setBusy(true);
    self->_setProgress(ReconcileProgress{0, total, kPreparing});
    auto clear = whileAlive(this, [this] {
        _setBusy(false);
        _setProgress(std::nullopt);
    });
    std::shared_ptr<const DivergenceReport> after;
    FixAllResult result;
    try {
        auto running = runFixAll(ops, scope, plan, whileAlive(this, [this](const ReconcileProgress &progress) { _setProgress(progress); }));
        result = co_await running;
        // Deferred repairs end here, with a notice but no verifying scan and no result dialog.
        if (result.wasDeferred) {
            if (self)
                showRepairsDeferredSnack(self);
            clear();
            co_return;
        }
        if (self)
            self->_setProgress(ReconcileProgress{total, total, QStringLiteral("إعادة المسح للتحقق...")});
        auto scanning = rescanAndRecord(ops, scope);
        after = co_await scanning;
    } catch (...) {
        clear();
        throw;
    }
    // Cleared before the result dialog opens, so the page isn't held busy until the user closes
    // it.
    clear();
    if (!self)
        co_return;
    auto showing = FixAllResultDialog::open(self, after, countBefore, std::move(result), percentBefore);
    co_await showing;
}

} // namespace velmora
