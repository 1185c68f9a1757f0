#include "features/reconcile/ui/screens/reconciliation_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "features/reconcile/data/reconcile_history.h"
#include "features/reconcile/data/report_exporter.h"
#include "features/reconcile/providers/reconcile_operations.h"
#include "features/reconcile/ui/screens/fix_all_dialogs.h"
#include "features/reconcile/ui/screens/reconcile_screen_tones.h"
#include "features/reconcile/ui/screens/reconcile_snack_bar.h"
#include "features/reconcile/ui/screens/reconciliation_body.h"
#include "features/reconcile/ui/widgets/divergence_detail_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("ReconciliationScreen");
constexpr MaterialIcon kCompareArrows{0xe915};
constexpr MaterialIcon kError{0xe000};
constexpr int kBatchPasses = 3;
constexpr std::chrono::milliseconds kPassPause{300};
constexpr int kBatchSnackMs = 7000;
constexpr int kDeferredSnackMs = 4000;
const QString kPreparing = QStringLiteral("جارٍ التحضير...");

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

// The thin bar of a fraction, with rounded ends.
void paintBar(QPainter &p, const QRectF &box, qreal fraction, const QColor &track, const QColor &fill)
{
    const qreal r = box.height() / 2;
    QPainterPath back;
    back.addRoundedRect(box, r, r);
    p.fillPath(back, track);
    if (fraction <= 0)
        return;
    QRectF part = box;
    part.setWidth(box.width() * std::clamp<qreal>(fraction, 0, 1));
    if (p.layoutDirection() == Qt::RightToLeft)
        part.moveRight(box.right());
    QPainterPath front;
    front.addRoundedRect(part, r, r);
    p.fillPath(front, fill);
}

QString outcomeText(const ReconcileResult &result)
{
    switch (result.outcome) {
    case ReconcileOutcome::success:
        return QStringLiteral("تم الإصلاح بنجاح");
    case ReconcileOutcome::skippedEngineBusy:
        return QStringLiteral("المزامنة قيد التنفيذ — أعد المحاولة خلال ثواني");
    case ReconcileOutcome::skippedNeedsConfirm:
        return QStringLiteral("يحتاج تأكيداً يدوياً");
    case ReconcileOutcome::skippedManualOnly:
        return QStringLiteral("يحتاج مراجعة يدوية");
    case ReconcileOutcome::skippedUnknownEntity:
        return QStringLiteral("كيان غير مدعوم للإصلاح التلقائي");
    case ReconcileOutcome::failed:
        return QStringLiteral("فشل: ") + result.error.value_or(QStringLiteral("غير معروف"));
    }
    return {};
}

ReconcileOutcome attemptOutcome(FixAllItemOutcome outcome)
{
    switch (outcome) {
    case FixAllItemOutcome::success:
        return ReconcileOutcome::success;
    case FixAllItemOutcome::failed:
        return ReconcileOutcome::failed;
    case FixAllItemOutcome::skippedBusy:
        return ReconcileOutcome::skippedEngineBusy;
    case FixAllItemOutcome::skippedNeedsConfirm:
        return ReconcileOutcome::skippedNeedsConfirm;
    case FixAllItemOutcome::manual:
        return ReconcileOutcome::skippedManualOnly;
    }
    return ReconcileOutcome::failed;
}

std::chrono::milliseconds since(const QDateTime &start)
{
    return std::chrono::milliseconds(std::max<qint64>(0, start.msecsTo(QDateTime::currentDateTime())));
}

} // namespace

// ---- action bar ----

_ActionBar::_ActionBar(const DivergenceReport &report, std::function<void()> onSafe, std::function<void()> onFixAll,
                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reconcileActionBar"));
    const ResponsiveContext ctx(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const int safe = report.summary.safeAutoFixable;
    if (safe > 0) {
        _safe = new VButton(QStringLiteral("إصلاح الآمن (") + QString::number(safe) + QStringLiteral(")"), std::move(onSafe),
                            {.variant = VButtonVariant::outlineAccent, .size = VButtonSize::lg, .expanded = true}, this);
        _safe->setObjectName(QStringLiteral("safeFix"));
        row->addWidget(_safe, 1);
    }
    _fixAll = new VButton(QStringLiteral("إصلاح الكل — السيرفر هو المرجع (") + QString::number(report.divergences.size())
                              + QStringLiteral(")"),
                          std::move(onFixAll), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true}, this);
    _fixAll->setObjectName(QStringLiteral("fixAll"));
    row->addWidget(_fixAll, 1);
    column->addLayout(row);
    const auto manual = std::count_if(report.divergences.begin(), report.divergences.end(),
                                      [](const Divergence &d) { return d.severity == DivergenceSeverity::manual; });
    if (manual > 0) {
        _manual = new VText(QStringLiteral("⚠️ ") + QString::number(manual)
                                + QStringLiteral(" عنصر مصنّف يدوياً — الإصلاح الشامل يعالج ما يمكن منه ويعرض سبب الباقي"),
                            ctx.textTheme().bodySmall.withColor(ReconcileScreenTones::get().amber).withWeight(600), this);
        _manual->setObjectName(QStringLiteral("manualWarning"));
        column->addWidget(_manual);
    }
}

void _ActionBar::setBusy(bool busy)
{
    if (_safe)
        _safe->setEnabled(!busy);
    _fixAll->setEnabled(!busy);
    _fixAll->setLoading(busy);
}

void _ActionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const KitColors k = kit::colors(this);
    p.fillRect(rect(), k.surface);
    p.fillRect(QRect(0, 0, width(), 1), k.border);
}

// ---- progress banner ----

_ProgressBanner::_ProgressBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reconcileProgress"));
    const ResponsiveContext ctx(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *ring = new BusyRing(16, this);
    ring->setColor(ReconcileScreenTones::get().teal);
    row->addWidget(ring);
    _label = new VText(QString(), ctx.textTheme().bodyMedium, this);
    _label->setMaxLines(1);
    _label->setElide(true);
    row->addWidget(_label, 1);
    _count = new VMonoText(QStringLiteral("0 / 0"), {.size = VMonoSize::sm, .fontWeight = 700, .color = ReconcileScreenTones::get().teal}, this);
    row->addWidget(_count);
    column->addLayout(row);
    column->addSpacing(4); // the bar is painted here
}

qreal _ProgressBanner::fraction() const
{
    if (_progress.total == 0)
        return 1;
    return std::clamp(qreal(_progress.done) / qreal(_progress.total), qreal(0), qreal(1));
}

void _ProgressBanner::setProgress(const ReconcileProgress &progress)
{
    _progress = progress;
    _label->setText(progress.label);
    _count->setText(QString::number(progress.done) + QStringLiteral(" / ") + QString::number(progress.total));
    update();
}

void _ProgressBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const KitColors k = kit::colors(this);
    p.fillRect(rect(), k.surface);
    p.fillRect(QRect(0, 0, width(), 1), k.border);
    paintBar(p, QRectF(16, height() - 16, width() - 32, 4), fraction(), k.hover, ReconcileScreenTones::get().teal);
}

// ---- the screen ----

ReconciliationScreen::ReconciliationScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reconciliation"));
    // Arabic only, whatever the program's language.
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::colors(this).background);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QStringLiteral("سجل التطابق"), this);
    auto *tools = new QWidget(_bar);
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(4);
    const QColor ink = kit::colors(this).text;
    _export = new QToolButton(tools);
    _export->setObjectName(QStringLiteral("exportReport"));
    _export->setToolTip(QStringLiteral("تصدير التقرير"));
    _export->setIcon(MaterialIcon::share.toIcon(ink, 20));
    _export->setAutoRaise(true);
    connect(_export, &QToolButton::clicked, this, [this] { _launch(_exportReport()); });
    _rescan = new QToolButton(tools);
    _rescan->setObjectName(QStringLiteral("rescan"));
    _rescan->setToolTip(QStringLiteral("مسح جديد"));
    _rescan->setIcon(MaterialIcon::refresh.toIcon(ink, 20));
    _rescan->setAutoRaise(true);
    connect(_rescan, &QToolButton::clicked, this, [this] { _launch(_runScan()); });
    toolRow->addWidget(_export);
    toolRow->addWidget(_rescan);
    _bar->addTrailing(tools);
    layout->addWidget(_bar);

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

    if (auto *scope = ProviderScope::of(this)) {
        _state = scope->read(divergenceReportProvider);
        QPointer<ReconciliationScreen> guard(this);
        scope->watch(this, divergenceReportProvider, [guard](const DivergenceReportState &state) {
            if (guard)
                guard->_reportChanged(state);
        });
    }
    _rebuildBody();
    _rebuildActionBar();
}

ReconciliationScreen::~ReconciliationScreen() = default;

void ReconciliationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_firstScanStarted)
        return;
    _firstScanStarted = true;
    // After the first frame, and straight to the scan: the automatic scan sets no busy flag and
    // records nothing in the history.
    QPointer<ReconciliationScreen> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (!guard)
            return;
        if (auto *scope = ProviderScope::of(guard)) {
            auto ops = guard->_operations();
            guard->_launch(ops->scan(*scope));
        }
    });
}

void ReconciliationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeBanner();
}

bool ReconciliationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _bodyHost && event->type() == QEvent::Resize)
        _placeBanner();
    return QWidget::eventFilter(watched, event);
}

std::shared_ptr<const ReconcileOperations> ReconciliationScreen::_operations() const
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        throw std::runtime_error("no provider scope");
    return scope->read(reconcileOperationsProvider);
}

std::shared_ptr<const DivergenceReport> ReconciliationScreen::_report() const
{
    return _state && _state->hasReport() ? _state->report : nullptr;
}

void ReconciliationScreen::_launch(QCoro::Task<> task)
{
    logFailures(std::move(task));
}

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

const std::vector<int> &ReconciliationScreen::shownDivergences() const
{
    static const std::vector<int> none;
    auto *body = qobject_cast<_Body *>(_body.data());
    return body ? body->shown() : none;
}

AdaptiveItemGridBase *ReconciliationScreen::list() const
{
    auto *body = qobject_cast<_Body *>(_body.data());
    return body ? body->list() : nullptr;
}

QList<VChip *> ReconciliationScreen::categoryChips() const
{
    auto *body = qobject_cast<_Body *>(_body.data());
    return body ? body->categoryChips() : QList<VChip *>{};
}

QList<VChip *> ReconciliationScreen::entityChips() const
{
    auto *body = qobject_cast<_Body *>(_body.data());
    return body ? body->entityChips() : QList<VChip *>{};
}

bool ReconciliationScreen::showsInSyncBanner() const
{
    auto *body = qobject_cast<_Body *>(_body.data());
    return body && body->showsInSyncBanner();
}

void ReconciliationScreen::_reportChanged(const DivergenceReportState &state)
{
    _state = state;
    _rebuildBody();
    _rebuildActionBar();
}

void ReconciliationScreen::_rebuildBody()
{
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _bodyReport.reset();
    QPointer<ReconciliationScreen> guard(this);
    auto scan = [guard] {
        if (guard)
            guard->_launch(guard->_runScan());
    };
    QWidget *body = nullptr;
    switch (bodyKind()) {
    case BodyKind::emptyHint:
        body = new VEmptyState(QStringLiteral("ابدأ مقارنة جهازك مع السيرفر"),
                               {.icon = kCompareArrows,
                                .subtitle = QStringLiteral("اضغط \"بدء المسح\" لفحص الفروقات بين البيانات المحلية والبيانات على السيرفر."),
                                .actionLabel = QStringLiteral("بدء المسح"),
                                .onAction = scan,
                                .tone = VEmptyTone::accent},
                               _bodyHost);
        body->setObjectName(QStringLiteral("emptyHint"));
        break;
    case BodyKind::loading: {
        body = new QWidget(_bodyHost);
        body->setObjectName(QStringLiteral("loadingState"));
        auto *column = new QVBoxLayout(body);
        column->addStretch(1);
        auto *ring = new BusyRing(32, body);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        auto *text = new VText(QStringLiteral("يتم الآن مقارنة البيانات مع السيرفر..."),
                               ResponsiveContext(this).textTheme().bodyMedium.withColor(kit::colors(this).muted), body);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
        column->addStretch(1);
        break;
    }
    case BodyKind::error:
        body = new VEmptyState(QStringLiteral("تعذّر إكمال المسح"),
                               {.icon = kError,
                                .subtitle = _state->error.value_or(QString()),
                                .actionLabel = QStringLiteral("إعادة المحاولة"),
                                .onAction = scan,
                                .tone = VEmptyTone::danger},
                               _bodyHost);
        body->setObjectName(QStringLiteral("errorState"));
        break;
    case BodyKind::report: {
        _bodyReport = _state->report;
        _Body::Actions actions{
            .onCategory = [guard](std::optional<DivergenceCategory> c) { if (guard) guard->setCategoryFilter(c); },
            .onEntity = [guard](std::optional<QString> e) { if (guard) guard->setEntityFilter(std::move(e)); },
            .onOpen = [guard](const Divergence &d) { if (guard) guard->_launch(guard->_openDetail(d)); },
            .onFix = [guard](const Divergence &d) { if (guard) guard->_launch(guard->_applyOne(d, false)); },
        };
        body = new _Body(_bodyReport, std::move(actions), _entityFilter, _categoryFilter, _bodyHost);
        break;
    }
    }
    _body = body;
    _bodyLayout->addWidget(body);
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

void ReconciliationScreen::_refilter()
{
    if (auto *body = qobject_cast<_Body *>(_body.data()))
        body->setFilters(_entityFilter, _categoryFilter);
}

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
    QPointer<ReconciliationScreen> guard(this);
    _actionBar = new _ActionBar(
        *report, [guard, report] { if (guard) guard->_launch(guard->_applyAllSafe(report)); },
        [guard, report] { if (guard) guard->_launch(guard->_fixAllServerAuthoritative(report)); }, _bottomHost);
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

void ReconciliationScreen::_placeBanner()
{
    const int h = _banner->sizeHint().height();
    _banner->setGeometry(0, _bodyHost->height() - h, _bodyHost->width(), h);
}

// ---- operations ----

QCoro::Task<> ReconciliationScreen::_runScan()
{
    if (_busy)
        co_return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ops = _operations();
    auto history = scope->notifierReader(reconcileHistoryProvider);
    auto reports = scope->reader(divergenceReportProvider);
    _setBusy(true);
    try {
        auto scanning = ops->scan(*scope);
        co_await scanning;
        const DivergenceReportState state = reports();
        if (state && state->hasReport())
            history()->recordReport(state->report);
    } catch (...) {
        if (self)
            self->_setBusy(false);
        throw;
    }
    if (self)
        self->_setBusy(false);
}

QCoro::Task<> ReconciliationScreen::_applyOne(Divergence divergence, bool confirmed)
{
    if (_busy)
        co_return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    if (divergence.suggestedFix == DivergenceFixAction::abandonQueueItem) {
        auto ask = VConfirmDialog::show(
            this,
            QStringLiteral("العنصر \"") + divergence.title
                + QStringLiteral("\" لا يمكن رفعه للسيرفر لأن العلاقة الأب (منتج/جهة/حساب) غير موجودة هناك. سيتم نقل طلب الرفع إلى "
                                 "الأرشيف، وحذف المسوّدة المحلية إذا كانت غير معتمدة. لا يمكن التراجع."),
            QStringLiteral("إسقاط العنصر نهائياً؟"),
            {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("إسقاط"), .destructive = true});
        const bool yes = co_await ask;
        if (!yes || !self || self->_busy)
            co_return;
        confirmed = true;
    }
    auto ops = _operations();
    _setBusy(true);
    try {
        auto applying = ops->applyOne(divergence, confirmed);
        const ReconcileResult result = co_await applying;
        if (self)
            self->_showOutcomeSnack(result);
        // This scan's report is not recorded in the history.
        auto scanning = ops->scan(*scope);
        co_await scanning;
    } catch (...) {
        if (self)
            self->_setBusy(false);
        throw;
    }
    if (self)
        self->_setBusy(false);
}

void ReconciliationScreen::_showOutcomeSnack(const ReconcileResult &result)
{
    ReconcileSnackBar::show(this, outcomeText(result));
}

QCoro::Task<> ReconciliationScreen::_openDetail(Divergence divergence)
{
    QPointer<ReconciliationScreen> self(this);
    auto opening = DivergenceDetailSheet::show(this, divergence);
    const std::optional<DivergenceSheetAction> action = co_await opening;
    if (!self || action != DivergenceSheetAction::fix)
        co_return;
    auto fixing = self->_applyOne(std::move(divergence), true);
    co_await fixing;
}

QCoro::Task<> ReconciliationScreen::_applyAllSafe(std::shared_ptr<const DivergenceReport> report)
{
    if (_busy || !report)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ask = VConfirmDialog::show(this,
                                    QStringLiteral("سيتم تطبيق الإصلاحات الآمنة فقط (") + QString::number(report->summary.safeAutoFixable)
                                        + QStringLiteral(" عنصر). هذه العمليات لا تمس البيانات الحالية — تسحب المفقود وتدمج المكرّر فقط."),
                                    QStringLiteral("إصلاح تلقائي"),
                                    {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("متابعة")});
    const bool yes = co_await ask;
    if (!yes || !self)
        co_return;
    auto batch = self->_runBatch(report->divergences);
    co_await batch;
}

QCoro::Task<> ReconciliationScreen::_runBatch(std::vector<Divergence> divergences)
{
    if (_busy)
        co_return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ops = _operations();
    auto history = scope->notifierReader(reconcileHistoryProvider);
    auto reports = scope->reader(divergenceReportProvider);
    _setBusy(true);
    _setProgress(ReconcileProgress{0, int(divergences.size()), kPreparing});
    const QDateTime started = QDateTime::currentDateTime();
    const int before = _report() ? _report()->summary.divergenceCount : int(divergences.size());
    auto clear = [self] {
        if (self) {
            self->_setBusy(false);
            self->_setProgress(std::nullopt);
        }
    };
    try {
        std::vector<ReconcileResult> results;
        int succeeded = 0;
        int failed = 0;
        std::vector<Divergence> pending = divergences;
        std::vector<Divergence> stillPending;
        std::optional<QString> silence;
        for (int pass = 0; pass < kBatchPasses && !pending.empty(); ++pass) {
            auto running = ops->applyAllSafe(pending, [self](const ReconcileProgress &progress) {
                if (self)
                    self->_setProgress(progress);
            });
            ReconcileBatchResult batch = co_await running;
            succeeded += batch.succeeded;
            failed += batch.failed;
            std::vector<Divergence> retry;
            for (const ReconcileResult &r : batch.results) {
                if (r.outcome == ReconcileOutcome::failed || r.outcome == ReconcileOutcome::skippedEngineBusy)
                    retry.push_back(r.divergence);
            }
            results.insert(results.end(), std::make_move_iterator(batch.results.begin()),
                           std::make_move_iterator(batch.results.end()));
            silence = batch.serverSilence;
            // Another pass would only wait for a server that does not answer.
            if (retry.size() >= pending.size() || pass + 1 == kBatchPasses || silence) {
                // No progress, or the last pass: what is left stays pending.
                stillPending = std::move(retry);
                break;
            }
            pending = std::move(retry);
            if (pending.empty())
                break;
            auto pause = QCoro::sleepFor(kPassPause);
            co_await pause;
        }
        const int deferred = int(stillPending.size());
        ReconcileAttempt attempt;
        attempt.startedAt = started;
        attempt.duration = since(started);
        attempt.trigger = kReconcileTriggerApplyAllSafe;
        attempt.userConfirmed = false;
        attempt.items = std::move(results);
        attempt.succeeded = succeeded;
        attempt.failed = failed;
        attempt.skipped = deferred;
        history()->recordAttempt(std::move(attempt));

        auto scanning = ops->scan(*scope);
        co_await scanning;
        int after = before;
        const DivergenceReportState state = reports();
        if (state && state->hasReport()) {
            history()->recordReport(state->report);
            after = state->report->summary.divergenceCount;
        }
        const int fixed = std::clamp(before - after, 0, std::max(0, before));
        const int claimed = succeeded - fixed;
        if (self) {
            const ResponsiveContext ctx(self);
            const ReconcileScreenTones colours = ReconcileScreenTones::get();
            QString title;
            MaterialIcon icon = MaterialIcon::checkCircle;
            QColor background = colours.teal;
            if (fixed == 0 && succeeded == 0) {
                title = QStringLiteral("لم يُصلَح شيء");
                icon = MaterialIcon::errorOutline;
                background = ctx.theme()->colorScheme.error;
            } else if (fixed == 0) {
                title = QStringLiteral("إدعاء إصلاح بدون نتيجة");
                icon = MaterialIcon::warning;
                background = colours.red;
            } else if (after == 0 && failed == 0) {
                title = QStringLiteral("اكتمل الإصلاح — التطابق 100%");
            } else {
                title = QStringLiteral("أُصلحت ") + QString::number(fixed);
            }
            QString detail = QStringLiteral("قبل: ") + QString::number(before) + QStringLiteral(" • بعد: ") + QString::number(after)
                + QStringLiteral(" • فرق: -") + QString::number(fixed);
            if (claimed > 0)
                detail += QStringLiteral(" • ⚠ إدعاء: ") + QString::number(claimed);
            if (failed > 0)
                detail += QStringLiteral(" • فشل: ") + QString::number(failed);
            if (deferred > 0)
                detail += QStringLiteral(" • مُؤجَّل: ") + QString::number(deferred);
            if (silence)
                detail += QStringLiteral(" • ") + DivergenceReconciler::serverSilentLabel();
            ReconcileSnackBar::show(self, title,
                                    {.durationMs = kBatchSnackMs, .icon = icon, .detail = detail, .background = background, .bold = true});
        }
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

QCoro::Task<> ReconciliationScreen::_exportReport()
{
    if (_busy)
        co_return;
    auto *scope = ProviderScope::of(this);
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
            ReconcileSnackBar::show(self, QStringLiteral("فشل التصدير: ") + error,
                                    {.background = ResponsiveContext(self).theme()->colorScheme.error});
    }
    if (self)
        self->_setBusy(false);
}

QCoro::Task<> ReconciliationScreen::_fixAllServerAuthoritative(std::shared_ptr<const DivergenceReport> report)
{
    if (_busy || !report || report->divergences.empty())
        co_return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    QPointer<ReconciliationScreen> self(this);
    auto ops = _operations();
    auto history = scope->notifierReader(reconcileHistoryProvider);
    auto reports = scope->reader(divergenceReportProvider);
    _setBusy(true);
    FixAllPlan plan;
    try {
        auto planning = ops->planFixAll(report->divergences, report->summary);
        plan = co_await planning;
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        if (self) {
            ReconcileSnackBar::show(self, QStringLiteral("تعذّر تجهيز خطة الإصلاح: ") + error,
                                    {.background = ResponsiveContext(self).theme()->colorScheme.error});
            self->_setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (plan.items.empty())
        co_return;
    auto asking = _showFixAllSummaryDialog(plan);
    const bool confirmed = co_await asking;
    if (!confirmed || !self || self->_busy)
        co_return;

    const int countBefore = report->summary.divergenceCount;
    const double percentBefore = reconcileMatchPercentage(report->summary);
    const QDateTime started = QDateTime::currentDateTime();
    const int total = plan.actionableCount() > 0 ? plan.actionableCount() : 1;
    self->_setBusy(true);
    self->_setProgress(ReconcileProgress{0, total, kPreparing});
    auto clear = [self] {
        if (self) {
            self->_setBusy(false);
            self->_setProgress(std::nullopt);
        }
    };
    std::shared_ptr<const DivergenceReport> after;
    FixAllResult result;
    try {
        auto running = ops->fixAllServerAuthoritative(plan, [self](const ReconcileProgress &progress) {
            if (self)
                self->_setProgress(progress);
        });
        result = co_await running;

        ReconcileAttempt attempt;
        attempt.startedAt = started;
        attempt.duration = since(started);
        attempt.trigger = kReconcileTriggerFixAll;
        attempt.userConfirmed = true;
        for (const FixAllItemResult &item : result.items)
            attempt.items.push_back(ReconcileResult{item.item.divergence, attemptOutcome(item.outcome), item.error});
        attempt.succeeded = result.fixed();
        attempt.failed = result.failed();
        attempt.skipped = result.manual();
        history()->recordAttempt(std::move(attempt));

        if (result.wasDeferred) {
            if (self)
                ReconcileSnackBar::show(self, QStringLiteral("المزامنة قيد التنفيذ — أعد المحاولة خلال ثوانٍ"),
                                        {.durationMs = kDeferredSnackMs});
            clear();
            co_return;
        }
        if (self)
            self->_setProgress(ReconcileProgress{total, total, QStringLiteral("إعادة المسح للتحقق...")});
        auto scanning = ops->scan(*scope);
        co_await scanning;
        const DivergenceReportState state = reports();
        if (state && state->hasReport()) {
            after = state->report;
            history()->recordReport(after);
        }
    } catch (...) {
        clear();
        throw;
    }
    clear();
    if (!self)
        co_return;
    auto showing = self->_showFixAllResultDialog(after, countBefore, std::move(result), percentBefore);
    co_await showing;
}

QCoro::Task<bool> ReconciliationScreen::_showFixAllSummaryDialog(FixAllPlan plan)
{
    auto *content = new FixAllSummaryDialog(plan);
    auto opening = VDialog::show<bool>(this, content, {.maxWidth = FixAllSummaryDialog::maxWidth, .stretch = true});
    const std::optional<bool> answer = co_await opening;
    co_return answer.value_or(false);
}

QCoro::Task<> ReconciliationScreen::_showFixAllResultDialog(std::shared_ptr<const DivergenceReport> after, int countBefore,
                                                            FixAllResult result, double percentBefore)
{
    auto *content = new FixAllResultDialog(after.get(), countBefore, result, percentBefore);
    auto opening = VDialog::show<bool>(this, content, {.maxWidth = FixAllResultDialog::maxWidth, .stretch = true});
    co_await opening;
}

} // namespace velmora
