// The reconciliation page on a signed-in session: the real scan against the fake tenant on
// 127.0.0.1 (a report without divergences, two overlapping scans), and the repairs answered by a
// scripted reconciler (an engine that stays busy, fixes the re-scan confirms or does not, a plan
// of the fix-all) so that each of the page's rules can be shown: filters, snack bars, passes,
// confirmations, the history and the two fix-all dialogs.
#include "core/api/api_providers.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "core/theme/theme_provider.h"
#include "core/platform/app_paths.h"
#include "features/reconcile/data/reconcile_history.h"
#include "features/reconcile/data/report_exporter.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/reconcile/providers/reconcile_operations.h"
#include "features/reconcile/ui/screens/fix_all_dialogs.h"
#include "features/reconcile/ui/screens/reconcile_screen_tones.h"
#include "features/reconcile/ui/screens/reconcile_snack_bar.h"
#include "features/reconcile/ui/screens/reconciliation_screen.h"
#include "features/reconcile/ui/widgets/divergence_card.h"
#include "features/reconcile/ui/widgets/divergence_detail_sheet.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "support/fake_tenant.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// Derives the other texts from entity and id: brands and 1 give the title "brands #1" and the
// local id "local-1". Cards are found again by id, so ids within one report should differ.
// Subtitle, field differences, last error and queue age stay unset.
Divergence divergence(const QString &entity, const QString &id, DivergenceCategory category, DivergenceSeverity severity,
                      DivergenceFixAction fix = DivergenceFixAction::pullFromServer)
{
    Divergence d;
    d.entity = entity;
    d.id = id;
    d.localUuid = QStringLiteral("local-") + id;
    d.title = entity + QStringLiteral(" #") + id;
    d.category = category;
    d.cause = DivergenceCause::missingFromPull;
    d.suggestedFix = fix;
    d.severity = severity;
    return d;
}

// A report whose summary counts its divergences as the scanner would.
DivergenceReport reportOf(std::vector<Divergence> divergences, int inSync = 10)
{
    DivergenceReport r;
    r.summary = DivergenceSummary::empty();
    r.summary.generatedAt = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
    // Both row totals are in sync plus divergences, whatever the categories are. That is simpler
    // than a real scan, where a row missing on one side would not count there, but it is enough
    // for the percentage: 10 in sync and 5 divergences give 66.7%.
    r.summary.inSyncCount = inSync;
    r.summary.totalLocalRows = inSync + int(divergences.size());
    r.summary.totalServerRows = inSync + int(divergences.size());
    r.summary.divergenceCount = int(divergences.size());
    for (const Divergence &d : divergences) {
        r.summary.byCategory[d.category] += 1;
        // byEntity is a list of pairs and not a map, so the entity is searched for and appended
        // when new. The order is that of first appearance: mixedReport() gives contacts 1,
        // products 2, brands 2.
        auto it = std::find_if(r.summary.byEntity.begin(), r.summary.byEntity.end(), [&](const auto &e) { return e.first == d.entity; });
        if (it == r.summary.byEntity.end())
            r.summary.byEntity.emplace_back(d.entity, 1);
        else
            ++it->second;
        if (d.severity == DivergenceSeverity::safe)
            ++r.summary.safeAutoFixable;
    }
    // Moved last, because the counts above still read the vector.
    r.divergences = std::move(divergences);
    return r;
}

// Three safe divergences of two entities, one needing confirmation and one manual.
DivergenceReport mixedReport()
{
    // The order is part of the contract: tests address these by index (0 the manual contact, 1 the
    // queue item to drop, 2 and 3 the brands, 4 the duplicate) or take the first few as what a
    // re-scan leaves. The safe ones are 2, 3 and 4, so buttons that count safe fixes expect 3.
    return reportOf({
        divergence(QStringLiteral("contacts"), QStringLiteral("9"), DivergenceCategory::modifiedDiffers, DivergenceSeverity::manual,
                   DivergenceFixAction::manual),
        divergence(QStringLiteral("products"), QStringLiteral("7"), DivergenceCategory::unsyncedLocal, DivergenceSeverity::needsConfirm,
                   DivergenceFixAction::abandonQueueItem),
        divergence(QStringLiteral("brands"), QStringLiteral("1"), DivergenceCategory::onlyServer, DivergenceSeverity::safe),
        divergence(QStringLiteral("brands"), QStringLiteral("2"), DivergenceCategory::onlyServer, DivergenceSeverity::safe),
        divergence(QStringLiteral("products"), QStringLiteral("3"), DivergenceCategory::duplicateLocal, DivergenceSeverity::safe,
                   DivergenceFixAction::mergeDuplicates),
    });
}

// The reconciler's answers, scripted per test.
struct Script {
    // Needs at least one report before the page opens, as a scan reads the front of this queue
    // without asking whether it is empty.
    std::deque<DivergenceReport> scans; // each scan takes the next; the last one repeats
    int scanCount = 0;
    // The flag beside the divergence is the `confirmed` argument with which the page asked for the
    // fix.
    std::vector<std::pair<Divergence, bool>> applied;
    // Succeeds unless a test replaces it. The functions for the safe batch, the plan and the
    // fix-all have no such default: calling an empty std::function throws, so a test that presses
    // those buttons must set them first.
    std::function<ReconcileResult(const Divergence &, bool)> one = [](const Divergence &d, bool) {
        return ReconcileResult{d, ReconcileOutcome::success, std::nullopt};
    };
    // What each pass of the safe batch was handed, in order; its size tells which pass is running.
    std::vector<std::vector<Divergence>> passes;
    std::function<ReconcileBatchResult(const std::vector<Divergence> &)> safe;
    // While set, a batch waits until it is cleared.
    bool holdBatch = false;
    std::vector<std::vector<Divergence>> planned;
    std::function<FixAllPlan(const std::vector<Divergence> &)> plan;
    // The plans that were really carried out, as against `planned`, which holds the divergences a
    // plan was asked for. A cancelled dialog leaves this empty.
    std::vector<FixAllPlan> ran;
    std::vector<ReconcileProgress> progressSeen;
    std::function<FixAllResult(const FixAllPlan &)> fixAll;
    // Called while the fix-all runs.
    std::function<void()> duringRun;
};

// Stands in for the scan: the report goes to pending, the coroutine yields to the event loop for a
// moment, then the next report is set. The script and the holder are parameters by value, so the
// frame keeps both alive even when the page that asked is gone.
QCoro::Task<void> scriptedScan(std::shared_ptr<Script> script, std::shared_ptr<DivergenceReportNotifier> holder)
{
    holder->set(DivergenceReportValue::pending());
    auto tick = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await tick;
    // Nothing suspends between this and the set() below, so a test that sees the new count in its
    // event loop also finds the new report in the holder.
    ++script->scanCount;
    // A copy, since the queue keeps its last report for further scans: with two reports the first
    // scan takes the first, and the second and later ones take the second.
    DivergenceReport next = script->scans.front();
    if (script->scans.size() > 1)
        script->scans.pop_front();
    holder->set(DivergenceReportValue{false, std::make_shared<const DivergenceReport>(std::move(next)), std::nullopt});
}

// Records the pass before anything else, reports one step of progress, waits while the test holds
// the batch, and then asks the script for the result. Because `safe` is called last, it can read
// from `passes` which pass it is answering.
QCoro::Task<ReconcileBatchResult> scriptedBatch(std::shared_ptr<Script> script, std::vector<Divergence> divergences,
                                                ReconcileProgressCallback onProgress)
{
    script->passes.push_back(divergences);
    // The callback may be empty. The label is the text that the progress banner is later expected
    // to show.
    if (onProgress)
        onProgress({1, int(divergences.size()), QStringLiteral("سحب brands")});
    // Polls in steps of 5 ms and returns to the event loop between them, so the page stays alive
    // while the batch hangs.
    while (script->holdBatch) {
        auto wait = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await wait;
    }
    co_return script->safe(divergences);
}

// A QCoro::Task starts running when it is called, so duringRun is called before control returns to
// the page. It therefore sees the banner as the page had set it up before starting the run.
QCoro::Task<FixAllResult> scriptedFixAll(std::shared_ptr<Script> script, FixAllPlan plan, ReconcileProgressCallback onProgress)
{
    script->ran.push_back(plan);
    if (script->duringRun)
        script->duringRun();
    auto tick = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await tick;
    co_return script->fixAll(plan);
}

// Replaces the operations the page calls with scripted ones. Scan, safe batch and fix-all hand
// over to free coroutines that take the script as a parameter, so their frames own it across a
// suspension.
ProviderOverride scriptedOperations(std::shared_ptr<Script> script)
{
    return reconcileOperationsProvider.overrideWith([script](Ref &) {
        auto ops = std::make_shared<ReconcileOperations>();
        ops->scan = [script](ProviderScope &scope) { return scriptedScan(script, scope.notifier(divergenceReportProvider)); };
        // A coroutine lambda reads its captures from the closure, not from its own frame. That is
        // sound here because the body runs to its end within the call; with a co_await added, the
        // closure would have to outlive the task.
        ops->applyOne = [script](Divergence d, bool confirmed) -> QCoro::Task<ReconcileResult> {
            script->applied.emplace_back(d, confirmed);
            co_return script->one(d, confirmed);
        };
        ops->applyAllSafe = [script](std::vector<Divergence> divergences, ReconcileProgressCallback onProgress) {
            return scriptedBatch(script, std::move(divergences), std::move(onProgress));
        };
        // Like applyOne this finishes without suspending. The summary parameter is not used, and
        // the divergences are recorded as the page passed them on.
        ops->planFixAll = [script](std::vector<Divergence> divergences, DivergenceSummary) -> QCoro::Task<FixAllPlan> {
            script->planned.push_back(divergences);
            co_return script->plan(divergences);
        };
        ops->fixAllServerAuthoritative = [script](FixAllPlan plan, ReconcileProgressCallback onProgress) {
            return scriptedFixAll(script, std::move(plan), std::move(onProgress));
        };
        return std::shared_ptr<const ReconcileOperations>(ops);
    });
}

// Gives the whole batch one outcome. A skipped divergence raises neither count, so for a busy
// engine succeeded and failed both stay 0 while the results still list each item; a failed one
// carries the error "boom".
ReconcileBatchResult everyOneAs(const std::vector<Divergence> &divergences, ReconcileOutcome outcome)
{
    ReconcileBatchResult r;
    for (const Divergence &d : divergences) {
        r.results.push_back({d, outcome, outcome == ReconcileOutcome::failed ? std::optional(QStringLiteral("boom")) : std::nullopt});
        r.succeeded += outcome == ReconcileOutcome::success ? 1 : 0;
        r.failed += outcome == ReconcileOutcome::failed ? 1 : 0;
    }
    return r;
}

// Adds a reason to manual items and to no others, which is the text that the result dialog is
// expected to repeat under the item.
FixAllPlan planOf(std::vector<std::pair<Divergence, FixAllAction>> items)
{
    FixAllPlan plan;
    for (auto &[d, action] : items)
        plan.items.push_back({d, action, action == FixAllAction::manual ? std::optional(QStringLiteral("لا مسار دمج")) : std::nullopt});
    return plan;
}

// A share sheet that records what it was handed and closes at once.
class RecordingShareSheet : public ReconcileReportShareSheet {
public:
    QStringList shared;
    QCoro::Task<void> share(Request request) override
    {
        shared << request.filePath;
        co_return;
    }
};

// A signed-in page with its surroundings: the fake tenant, connectivity set to online, a recording
// share sheet and, when a script is given, the scripted operations. Without a script the real
// operations run against the tenant.
struct Session {
    explicit Session(std::shared_ptr<Script> script = nullptr, QString language = QStringLiteral("ar"))
    {
        QVERIFY(tenant.start());
        monitor->setOnline(true);
        std::vector<ProviderOverride> overrides{apiSettingsProvider.overrideWithValue(tenant.apiSettings()),
                                                connectivityMonitorProvider.overrideWithValue(monitor)};
        if (script)
            overrides.push_back(scriptedOperations(script));
        overrides.push_back(reconcileReportShareSheetProvider.overrideWithValue(std::shared_ptr<ReconcileReportShareSheet>(sheet)));
        fixture = std::make_unique<SessionFixture>(SessionFixture::Options{
            .language = std::move(language), .width = 1000, .height = 760, .overrides = std::move(overrides)});
    }
    ReconciliationScreen *open()
    {
        // The settings page goes underneath first, so that the pushed page has something to return
        // to when a test pops it.
        fixture->go(QStringLiteral("/settings"));
        // The result of the push is not awaited: the test goes on while the page is open.
        auto pushing = fixture->router().push(QStringLiteral("/reconciliation"));
        Q_UNUSED(pushing);
        settle(3);
        return screen();
    }
    // Looks the page up afresh on each call and gives null when another page is on top or the page
    // is gone.
    ReconciliationScreen *screen() const { return qobject_cast<ReconciliationScreen *>(fixture->view()->currentScreen()); }
    // The report shown once the screen's first scan is over. The real scan takes seconds of its own
    // in the sanitizer build on a loaded machine, so the wait is longer than QtTest's five seconds.
    bool reportShown() const
    {
        // Looks at what the page shows now, so after a re-scan it can be satisfied by the old
        // report. Tests that re-scan wait for the scan count first.
        return QTest::qWaitFor([this] { return screen() && screen()->bodyKind() == ReconciliationScreen::BodyKind::report; },
                               20000);
    }
    // Finds an open dialog or sheet by its type. A closed one may remain in the widget tree for a
    // while, so those whose layer has finished, or that have no layer, are passed over.
    template <typename T> T *openModal() const
    {
        for (T *w : fixture->window()->findChildren<T *>()) {
            VModalLayer *layer = VModalLayer::of(w);
            if (layer && !layer->isFinished())
                return w;
        }
        return nullptr;
    }
    // Waits up to QtTest's default of five seconds and gives null when nothing opens, so callers
    // check the pointer before they use it.
    template <typename T> T *waitModal() const
    {
        T *found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = openModal<T>()) != nullptr; }))
            return nullptr;
        return found;
    }
    // A copy of the state at this moment; a test that waits for a change has to call it again.
    ReconcileHistoryState history() { return fixture->scope().read(reconcileHistoryProvider); }
    QList<DivergenceCard *> cards() const
    {
        QList<DivergenceCard *> out;
        if (auto *list = screen() ? screen()->list() : nullptr) {
            for (int i : list->builtIndexes())
                if (auto *card = qobject_cast<DivergenceCard *>(list->itemWidget(i)))
                    out << card;
        }
        return out;
    }
    // The card of a divergence, scrolled into view.
    DivergenceCard *card(const QString &id) const
    {
        AdaptiveItemGridBase *list = screen() ? screen()->list() : nullptr;
        if (!list)
            return nullptr;
        // The list builds just the items near the view, so each position is scrolled to and given
        // a turn before its widget is asked for. The rows before the cards fail the cast and are
        // skipped. The result is good until the list scrolls or rebuilds, so tests fetch a card
        // shortly before they use it.
        for (int i = 0; i < list->itemCount(); ++i) {
            list->scrollToIndex(i);
            settle(1);
            if (auto *c = qobject_cast<DivergenceCard *>(list->itemWidget(i)); c && c->divergence().id == id)
                return c;
        }
        return nullptr;
    }
    // An empty string means that no snack bar is up, which is what the tests wait on.
    QString snack() const
    {
        auto *bar = ReconcileSnackBar::current(screen());
        return bar ? bar->message() : QString();
    }
    // Empty both without a snack bar and for a bar that has no detail line.
    QString snackDetail() const
    {
        auto *bar = ReconcileSnackBar::current(screen());
        return bar && bar->detailText() ? bar->detailText()->text() : QString();
    }
    void setDark(bool dark)
    {
        // Waits for the mode to be set, then gives the page a few turns to take on the new theme.
        QCoro::waitFor(fixture->scope().notifier(themeModeProvider)->setMode(dark ? ThemeMode::dark : ThemeMode::light));
        settle(2);
    }

    // Members are destroyed from the last to the first, so the fixture goes before the tenant, the
    // sheet and the monitor that its overrides point to. Keep it last.
    FakeTenant tenant;
    std::shared_ptr<RecordingShareSheet> sheet = std::make_shared<RecordingShareSheet>();
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> fixture;
};

} // namespace

// Each test that needs the page builds its own Session, so nothing carries over between them; the
// two tests of the result dialog create the dialog directly. Texts are compared in Arabic, the
// default language of Session. Clicks are followed by settle() or a QTRY macro, as the page works
// in coroutines and an answer comes some turns of the event loop later.
class ReconciliationScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The real scan of an empty tenant and an empty database: nothing to repair.
    void aReportWithoutDivergencesIsInSync()
    {
        Session s;
        ReconciliationScreen *screen = s.open();
        QVERIFY(screen);
        QCOMPARE(screen->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("سجل التطابق"));
        QVERIFY(s.reportShown());
        settle(2);
        QVERIFY(screen->showsInSyncBanner());
        QVERIFY(screen->body()->findChild<VEmptyState *>(QStringLiteral("inSyncBanner")));
        QCOMPARE(screen->body()->findChild<VEmptyState *>(QStringLiteral("inSyncBanner"))->titleText()->text(),
                 QStringLiteral("كل شيء متطابق!"));
        // Without divergences there is nothing to repair or to filter, so both the action bar and
        // the chips are absent, not merely empty.
        QVERIFY(!screen->actionBar());
        QVERIFY(screen->categoryChips().isEmpty());
        // The automatic first scan records nothing.
        QVERIFY(!s.history().lastReport);
        s.fixture->screenshot(QStringLiteral("reconciliation-in-sync"));
    }

    // The automatic first scan runs unguarded, so a new scan can start while it runs: the
    // report of the scan started last stays, also when the first one answers after it.
    void aLateAnswerOfAnEarlierScanIsDropped()
    {
        // Declared before the session so that it outlives the tenant, whose handler holds a
        // reference to it.
        int asked = 0;
        Session s;
        s.tenant.route("GET", QStringLiteral("/brand/list"), [&asked](const RecordedRequest &r) {
            // The first request is answered after 1500 ms with two brands, later ones at once with
            // five. The number of divergences on the page thus tells which scan it is showing: 2
            // for the first, 5 for the second.
            const bool first = asked++ == 0;
            Json list = Json::array();
            for (int id = 1; id <= (first ? 2 : 5); ++id)
                list.push_back(Json{{"id", id}, {"name", "B"}});
            Q_UNUSED(r);
            return ScriptedResponse::json(200, Json{{"brands", list}}, first ? 1500 : 0);
        });
        ReconciliationScreen *screen = s.open();
        QVERIFY(screen);
        // The first request must be on its way before the click, or the second scan might be the
        // one that gets the slow answer.
        QTRY_VERIFY(asked == 1);
        screen->rescanButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.screen()->bodyKind() == ReconciliationScreen::BodyKind::report, 10000);
        QCOMPARE(s.screen()->shownDivergences().size(), size_t(5));
        // The first scan's late answer comes, and that scan reads its remaining lists and ends.
        QTest::qWait(1600);
        // Waits until the number of requests has stood still for half a second, which is taken as
        // the end of the first scan. Starting at -1 makes the loop run at least once.
        for (qsizetype before = -1; before != s.tenant.requests().size();) {
            before = s.tenant.requests().size();
            QTest::qWait(500);
        }
        settle(2);
        QCOMPARE(s.screen()->bodyKind(), ReconciliationScreen::BodyKind::report);
        QCOMPARE(s.screen()->shownDivergences().size(), size_t(5));
        // The re-scan from the button is recorded, unlike the automatic one, and the late scan has
        // not replaced it.
        QCOMPARE(s.history().lastReport->divergences.size(), size_t(5));
    }

    // Filters that leave nothing show the in-sync banner; the bar still counts the whole report.
    void filtersThatLeaveNothingShowTheBannerButTheBarCountsTheReport()
    {
        auto script = std::make_shared<Script>();
        script->scans = {mixedReport()};
        Session s(script);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(2);
        QCOMPARE(screen->shownDivergences().size(), size_t(5));
        QStringList chips;
        // Label and count joined into one string; a chip without a count would read -1.
        for (VChip *c : screen->categoryChips())
            chips << c->label() + QStringLiteral(":") + QString::number(c->count().value_or(-1));
        // The first chip counts the whole report, 5 = 2 + 1 + 1 + 1. The category onlyLocal has no
        // divergence here and gets no chip.
        QCOMPARE(chips, (QStringList{"الكل:5", "مفقود محلياً:2", "بيانات مختلفة:1", "مكرّر:1", "غير مُرفوع:1"}));
        QStringList entities;
        for (VChip *c : screen->entityChips())
            entities << c->label();
        // The chips follow an order of the page's own: the report lists contacts first, yet
        // products lead here.
        QCOMPARE(entities, (QStringList{"كل الكيانات", "منتجات", "علامات", "جهات اتصال"}));
        screen->entityChips().at(2)->click(); // brands
        settle(2);
        QCOMPARE(screen->shownDivergences().size(), size_t(2));
        QVERIFY(screen->categoryChips().at(3)->text() == QStringLiteral("مكرّر"));
        // The single duplicate of the report is a product, so together with the brands filter
        // nothing is left.
        screen->categoryChips().at(3)->click(); // duplicates: none among the brands
        settle(2);
        QVERIFY(screen->showsInSyncBanner());
        QVERIFY(screen->categoryChips().at(3)->isSelected());
        QVERIFY(screen->actionBar());
        // Still 3 safe and 5 in total, although the filters show none: the buttons act on the
        // whole report.
        QCOMPARE(screen->actionBar()->safeButton()->label(), QStringLiteral("إصلاح الآمن (3)"));
        QCOMPARE(screen->actionBar()->fixAllButton()->label(), QStringLiteral("إصلاح الكل — السيرفر هو المرجع (5)"));
        QCOMPARE(screen->actionBar()->manualText()->text(),
                 QStringLiteral("⚠️ 1 عنصر مصنّف يدوياً — الإصلاح الشامل يعالج ما يمكن منه ويعرض سبب الباقي"));
        // A card gets a fix button only when its divergence is safe.
        screen->setEntityFilter(std::nullopt);
        screen->setCategoryFilter(std::nullopt);
        settle(2);
        // Severity decides: brand 1 is safe, product 7 needs a confirmation and contact 9 is
        // manual.
        QVERIFY(s.card(QStringLiteral("1")) && s.card(QStringLiteral("1"))->hasFixButton());
        QVERIFY(s.card(QStringLiteral("7")) && !s.card(QStringLiteral("7"))->hasFixButton());
        QVERIFY(s.card(QStringLiteral("9")) && !s.card(QStringLiteral("9"))->hasFixButton());
    }

    // After each tap of a run of chip taps the page shows the divergences that pass both filters,
    // every card in view shows the divergence of its place (with its subtitle and its fix button),
    // and the chips of the filters are the ones selected.
    void aRunOfChipTapsShowsWhatPassesCardForCard()
    {
        // Sixteen divergences, enough for the list to hold more than a view and to reuse its cards
        // as the filters change.
        std::vector<Divergence> all;
        for (int i = 0; i < 16; ++i) {
            // Products hold the odd categories' complement: products ∩ onlyServer is empty.
            Divergence d = divergence(i % 2 == 0 ? QStringLiteral("products") : QStringLiteral("brands"), QString::number(100 + i),
                                      DivergenceCategory(i % 4), DivergenceSeverity((i / 2) % 3));
            // Every third one gets a subtitle, so a card that kept the subtitle of the divergence
            // it showed before would be caught. For i = 6 that is products, id 106, category value
            // 2, severity value 0 and the subtitle SKU-106.
            if (i % 3 == 0)
                d.subtitle = QStringLiteral("SKU-") + d.id;
            all.push_back(d);
        }
        auto script = std::make_shared<Script>();
        script->scans = {reportOf(all)};
        Session s(script);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(2);
        // A tap and the state expected after it. The two filters are independent, so a tap on one
        // kind of chip carries the other filter over from the row before.
        struct Tap {
            bool entityChip;
            QString label;
            std::optional<QString> entity; // the filters after the tap
            std::optional<DivergenceCategory> category;
        };
        const QString products = QStringLiteral("products"), brands = QStringLiteral("brands");
        // The second tap leaves nothing to show. The fifth repeats the fourth: tapping a selected
        // chip keeps its filter and does not switch it off. The last two clear the filters one
        // after the other.
        const std::vector<Tap> taps{
            {false, QStringLiteral("مفقود محلياً"), std::nullopt, DivergenceCategory::onlyServer},
            {true, QStringLiteral("منتجات"), products, DivergenceCategory::onlyServer},
            {false, QStringLiteral("الكل"), products, std::nullopt},
            {false, QStringLiteral("بيانات مختلفة"), products, DivergenceCategory::modifiedDiffers},
            {false, QStringLiteral("بيانات مختلفة"), products, DivergenceCategory::modifiedDiffers},
            {true, QStringLiteral("كل الكيانات"), std::nullopt, DivergenceCategory::modifiedDiffers},
            {true, QStringLiteral("علامات"), brands, DivergenceCategory::modifiedDiffers},
            {false, QStringLiteral("الكل"), brands, std::nullopt},
            {true, QStringLiteral("كل الكيانات"), std::nullopt, std::nullopt},
        };
        for (const Tap &tap : taps) {
            const QString step = tap.label + QStringLiteral(" → ") + tap.entity.value_or(QStringLiteral("*")) + QStringLiteral("/") +
                                 (tap.category ? categoryLabel(*tap.category) : QStringLiteral("*"));
            VChip *chip = nullptr;
            // The chips are fetched again for each tap, as the rows may have been rebuilt since
            // the one before.
            for (VChip *c : tap.entityChip ? screen->entityChips() : screen->categoryChips())
                if (c->label() == tap.label)
                    chip = c;
            QVERIFY2(chip, qPrintable(step));
            chip->click();
            settle(2);
            QCOMPARE(screen->entityFilter(), tap.entity);
            QCOMPARE(screen->categoryFilter(), tap.category);
            // The expected result is worked out anew from the full list: the indexes, in report
            // order, of what passes both filters. shownDivergences() gives indexes into the
            // report, so the two compare directly.
            std::vector<int> expected;
            for (int i = 0; i < int(all.size()); ++i)
                if ((!tap.entity || all[size_t(i)].entity == *tap.entity) && (!tap.category || all[size_t(i)].category == *tap.category))
                    expected.push_back(i);
            QCOMPARE(screen->shownDivergences(), expected);
            QCOMPARE(screen->showsInSyncBanner(), expected.empty());
            for (VChip *c : screen->categoryChips())
                QVERIFY2(c->isSelected() == (c->label() == (tap.category ? categoryLabel(*tap.category) : QStringLiteral("الكل"))),
                         qPrintable(step + QStringLiteral(": ") + c->label()));
            for (VChip *c : screen->entityChips())
                QVERIFY2(c->isSelected() == (c->label() == (tap.entity ? entityLabel(*tap.entity) : QStringLiteral("كل الكيانات"))),
                         qPrintable(step + QStringLiteral(": ") + c->label()));
            // The rows: the header, the two chip rows, a card per shown divergence (or the banner), the tail.
            AdaptiveItemGridBase *list = screen->list();
            // Counts back from the end: one row for the tail and one per card, or one for the
            // banner when there is none. With 16 shown the list has 20 items and 20 - 1 - 16 = 3;
            // with none it has 5 and 5 - 1 - 1 = 3.
            const int firstCard = list->itemCount() - 1 - std::max<int>(1, int(expected.size()));
            QCOMPARE(firstCard, 3);
            int cards = 0;
            // Goes through the positions that are built at the moment, not the whole list, as the
            // others have no widget to compare.
            for (int position : list->builtIndexes()) {
                auto *card = qobject_cast<DivergenceCard *>(list->itemWidget(position));
                if (!card)
                    continue;
                ++cards;
                QVERIFY2(position >= firstCard && position - firstCard < int(expected.size()), qPrintable(step));
                const Divergence &d = all[size_t(expected[size_t(position - firstCard)])];
                QCOMPARE(card->divergence().id, d.id);
                QCOMPARE(card->titleText()->text(), d.title);
                QCOMPARE(card->pill()->label(), categoryLabel(d.category));
                QCOMPARE(card->entityText()->text(), entityLabel(d.entity));
                // Both sides are optionals, so a card without a subtitle line matches a divergence
                // without a subtitle, while an empty line would not.
                QCOMPARE(card->subtitleText() ? std::optional(card->subtitleText()->text()) : std::nullopt, d.subtitle);
                QCOMPARE(card->hasFixButton(), d.severity == DivergenceSeverity::safe);
                QVERIFY(card->isVisible());
                // A card must lie where the list places its position, moved up by the scroll
                // offset; a reused card left at its old place fails here.
                QCOMPARE(card->geometry(), list->itemRect(position).translated(0, -list->scrollOffset()));
            }
            // Without this a step in which no card was built would pass, since the loop above
            // would have checked nothing.
            QVERIFY2(expected.empty() ? cards == 0 : cards > 0, qPrintable(step));
        }
    }

    // A filter on an entity that a re-scan no longer lists selects no chip at all.
    void aFilterTheNewReportLacksSelectsNoChip()
    {
        auto script = std::make_shared<Script>();
        // The second report holds a single brand, so the products filter set below has nothing
        // left to match.
        script->scans = {mixedReport(), reportOf({divergence(QStringLiteral("brands"), QStringLiteral("1"), DivergenceCategory::onlyServer,
                                                             DivergenceSeverity::safe)})};
        Session s(script);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        screen->setEntityFilter(QStringLiteral("products"));
        screen->rescanButton()->click();
        // Waits for the second scan before asking for the report, because the first report would
        // satisfy reportShown() at once.
        QTRY_COMPARE(script->scanCount, 2);
        QVERIFY(s.reportShown());
        settle(2);
        // The re-scan keeps the filter. Since the new report has no chip for products, none is
        // selected, not even the one for all entities.
        QCOMPARE(screen->entityFilter(), std::optional(QStringLiteral("products")));
        QVERIFY(screen->showsInSyncBanner());
        for (VChip *chip : screen->entityChips())
            QVERIFY2(!chip->isSelected(), qPrintable(chip->label()));
        // The bar is there because the report has a divergence, but its line about manual items is
        // gone, as that one divergence is safe.
        QVERIFY(screen->actionBar() && !screen->actionBar()->manualText());
    }

    void aSafeBatchRunsInPassesAndSaysWhatTheRescanFound_data()
    {
        QTest::addColumn<QString>("engine");        // how the batch answers
        QTest::addColumn<int>("after");             // divergences the re-scan finds
        QTest::addColumn<int>("passes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("skipped");           // the attempt's deferred count
        // A pass in which nothing succeeded ends the run, so a busy engine is not asked a second
        // time. The five untouched divergences are counted as deferred.
        QTest::newRow("busy through the first pass") << "busy" << 5 << 1 << "لم يُصلَح شيء"
                                                     << "قبل: 5 • بعد: 5 • فرق: -0 • مُؤجَّل: 5" << 5;
        QTest::newRow("everything fixed") << "success" << 0 << 1 << "اكتمل الإصلاح — التطابق 100%" << "قبل: 5 • بعد: 0 • فرق: -5" << 0;
        // The batch claims 5 and the re-scan still finds 4, so 1 is really fixed and 5 - 1 = 4
        // claims stay unconfirmed. The title trusts the re-scan and not the claims.
        QTest::newRow("claimed but not confirmed") << "success" << 4 << 1 << "أُصلحت 1" << "قبل: 5 • بعد: 4 • فرق: -1 • ⚠ إدعاء: 4" << 0;
        QTest::newRow("claimed, nothing changed") << "success" << 5 << 1 << "إدعاء إصلاح بدون نتيجة"
                                                  << "قبل: 5 • بعد: 5 • فرق: -0 • ⚠ إدعاء: 5" << 0;
        // The first pass fixes four and leaves one busy; as there was progress, a second pass
        // follows with that one alone.
        QTest::newRow("one busy, then fixed") << "one busy once" << 0 << 2 << "اكتمل الإصلاح — التطابق 100%"
                                              << "قبل: 5 • بعد: 0 • فرق: -5" << 0;
        QTest::newRow("failing, no progress") << "fail" << 5 << 1 << "لم يُصلَح شيء" << "قبل: 5 • بعد: 5 • فرق: -0 • فشل: 5 • مُؤجَّل: 5"
                                             << 5;
    }
    void aSafeBatchRunsInPassesAndSaysWhatTheRescanFound()
    {
        QFETCH(QString, engine);
        QFETCH(int, after);
        QFETCH(int, passes);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(int, skipped);
        auto script = std::make_shared<Script>();
        const DivergenceReport before = mixedReport();
        // The re-scan finds the first `after` divergences again. With 4 that is all but the
        // duplicate, with 0 an empty report.
        std::vector<Divergence> left(before.divergences.begin(), before.divergences.begin() + after);
        script->scans = {before, reportOf(left)};
        // A plain pointer, because the function is stored in the script itself: capturing the
        // shared_ptr would make the script own itself and it would not be freed.
        Script *raw = script.get();
        script->safe = [engine, raw](const std::vector<Divergence> &ds) {
            if (engine == QLatin1String("busy"))
                return everyOneAs(ds, ReconcileOutcome::skippedEngineBusy);
            if (engine == QLatin1String("fail"))
                return everyOneAs(ds, ReconcileOutcome::failed);
            // scriptedBatch() adds the pass before it calls this, so a size of 1 means the first
            // pass.
            if (engine == QLatin1String("one busy once") && raw->passes.size() == 1) {
                ReconcileBatchResult r = everyOneAs(std::vector<Divergence>(ds.begin() + 1, ds.end()), ReconcileOutcome::success);
                // The busy one goes back to the front without touching the counts, so the batch
                // reports five results, of which four succeeded.
                r.results.insert(r.results.begin(), {ds.front(), ReconcileOutcome::skippedEngineBusy, std::nullopt});
                return r;
            }
            return everyOneAs(ds, ReconcileOutcome::success);
        };
        Session s(script);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(2);
        screen->actionBar()->safeButton()->click();
        VConfirmDialog *ask = s.waitModal<VConfirmDialog>();
        QVERIFY(ask);
        QCOMPARE(ask->headingText()->text(), QStringLiteral("إصلاح تلقائي"));
        // The question speaks of the 3 safe divergences, while the batch is handed all 5 and is
        // left to choose among them.
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("سيتم تطبيق الإصلاحات الآمنة فقط (3 عنصر). هذه العمليات لا تمس البيانات الحالية — "
                                                         "تسحب المفقود وتدمج المكرّر فقط."));
        ask->confirmButton()->click();
        // The snack bar comes at the end of the run, so what is checked below (passes, history,
        // re-scan) has happened by then.
        QTRY_VERIFY(!s.snack().isEmpty());
        QCOMPARE(s.snack(), title);
        QCOMPARE(s.snackDetail(), detail);
        QCOMPARE(ReconcileSnackBar::current(screen)->options().durationMs, 7000);
        QCOMPARE(int(script->passes.size()), passes);
        // Every divergence of the report is handed over, whatever the filters.
        QCOMPARE(script->passes.front().size(), size_t(5));
        // The second pass gets just the divergence that was left over, not the whole report again.
        if (passes == 2)
            QCOMPARE(script->passes.back().size(), size_t(1));
        const ReconcileHistoryState history = s.history();
        QCOMPARE(history.attempts.size(), size_t(1));
        QCOMPARE(history.attempts.back()->trigger, QStringLiteral("applyAllSafe"));
        // Answering the dialog does not make this a user-confirmed attempt; that flag is expected
        // for the fix-all.
        QVERIFY(!history.attempts.back()->userConfirmed);
        QCOMPARE(history.attempts.back()->skipped, skipped);
        QCOMPARE(history.lastReport->summary.divergenceCount, after);
        QVERIFY(!screen->isBusy());
        QVERIFY(!screen->progressBanner()->isVisible());
    }

    // Leaving while the batch runs: the attempt and the re-scan still happen, nothing is shown.
    void leavingDuringABatchStillRecordsTheAttempt()
    {
        // The second report is empty so that the end of the test can tell the re-scan's report
        // from the first one.
        auto script = std::make_shared<Script>();
        script->scans = {mixedReport(), reportOf({})};
        script->holdBatch = true;
        script->safe = [](const std::vector<Divergence> &ds) { return everyOneAs(ds, ReconcileOutcome::success); };
        Session s(script);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(2);
        screen->actionBar()->safeButton()->click();
        VConfirmDialog *ask = s.waitModal<VConfirmDialog>();
        QVERIFY(ask);
        ask->confirmButton()->click();
        QTRY_VERIFY(screen->progressBanner()->isVisible());
        QCOMPARE(screen->progressBanner()->labelText()->text(), QStringLiteral("سحب brands"));
        QVERIFY(screen->isBusy());
        QVERIFY(!screen->rescanButton()->isEnabled());
        // One run blocks the others: while the batch is busy the re-scan button is disabled and
        // the fix-all button shows that it is loading.
        QVERIFY(screen->actionBar()->fixAllButton()->isLoading());
        // Turns null when the page is destroyed. After the pop `screen` must not be touched, which
        // is why the rest of the test goes through the script and the history.
        QPointer<ReconciliationScreen> guard(screen);
        s.fixture->router().pop();
        settle(3);
        QVERIFY(!guard);
        // The batch is released after the page is gone, so what follows it runs without a page to
        // show anything on.
        script->holdBatch = false;
        QTRY_COMPARE(script->scanCount, 2);
        QTRY_COMPARE(s.history().attempts.size(), size_t(1));
        QTRY_VERIFY(s.history().lastReport && s.history().lastReport->divergences.empty());
    }

    void aSingleFixSaysItsOutcome_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("error"); // "<none>": no error text
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << int(ReconcileOutcome::success) << "<none>" << "تم الإصلاح بنجاح";
        QTest::newRow("busy") << int(ReconcileOutcome::skippedEngineBusy) << "<none>" << "المزامنة قيد التنفيذ — أعد المحاولة خلال ثواني";
        QTest::newRow("unknown entity") << int(ReconcileOutcome::skippedUnknownEntity) << "<none>" << "كيان غير مدعوم للإصلاح التلقائي";
        QTest::newRow("failed, empty error") << int(ReconcileOutcome::failed) << "" << "فشل: ";
        QTest::newRow("failed, no error") << int(ReconcileOutcome::failed) << "<none>" << "فشل: غير معروف";
        QTest::newRow("failed with a reason") << int(ReconcileOutcome::failed) << "HTTP 500" << "فشل: HTTP 500";
    }
    void aSingleFixSaysItsOutcome()
    {
        QFETCH(int, outcome);
        QFETCH(QString, error);
        QFETCH(QString, text);
        auto script = std::make_shared<Script>();
        script->scans = {mixedReport()};
        script->one = [outcome, error](const Divergence &d, bool) {
            return ReconcileResult{d, ReconcileOutcome(outcome), error == QLatin1String("<none>") ? std::nullopt : std::optional(error)};
        };
        Session s(script);
        QVERIFY(s.open());
        QVERIFY(s.reportShown());
        settle(2);
        // Brand 1 is safe, so its card has the fix button that this test needs.
        DivergenceCard *card = s.card(QStringLiteral("1"));
        QVERIFY(card && card->hasFixButton());
        card->fixButton()->click();
        QTRY_COMPARE(s.snack(), text);
        QCOMPARE(script->applied.size(), size_t(1));
        QVERIFY(!script->applied.front().second); // from the card: not confirmed
        QTRY_COMPARE(script->scanCount, 2);       // the re-scan, not recorded
        QTRY_VERIFY(!s.screen()->isBusy());
        // The re-scan after a single fix refreshes the page but does not enter the history.
        QVERIFY(!s.history().lastReport);
    }

    // Dropping a queue item asks every time, also when the sheet's fix button already confirmed.
    void anAbandonAlwaysAsks()
    {
        auto script = std::make_shared<Script>();
        script->scans = {mixedReport()};
        Session s(script);
        QVERIFY(s.open());
        QVERIFY(s.reportShown());
        settle(2);
        // The first round cancels and the second confirms, on the same card. Cancelling must leave
        // the item untouched, so one call is expected at the end and not two.
        for (bool confirm : {false, true}) {
            // Fetched again in each round, since the card from the round before may be gone.
            DivergenceCard *card = s.card(QStringLiteral("7"));
            QVERIFY(card);
            // A needs-confirmation card has no fix button of its own; a click on it opens the
            // sheet, and the fix starts from there.
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
            DivergenceDetailSheet *sheet = s.waitModal<DivergenceDetailSheet>();
            QVERIFY(sheet);
            QVERIFY(sheet->fixButton());
            sheet->fixButton()->click();
            VConfirmDialog *ask = s.waitModal<VConfirmDialog>();
            QVERIFY(ask);
            QCOMPARE(ask->headingText()->text(), QStringLiteral("إسقاط العنصر نهائياً؟"));
            QCOMPARE(ask->confirmButton()->label(), QStringLiteral("إسقاط"));
            QCOMPARE(ask->bodyText()->text(),
                     QStringLiteral("العنصر \"products #7\" لا يمكن رفعه للسيرفر لأن العلاقة الأب (منتج/جهة/حساب) غير موجودة هناك. سيتم نقل "
                                    "طلب الرفع إلى الأرشيف، وحذف المسوّدة المحلية إذا كانت غير معتمدة. لا يمكن التراجع."));
            (confirm ? ask->confirmButton() : ask->cancelButton())->click();
            settle(3);
            QTRY_VERIFY(!s.screen()->isBusy());
            // Both the run and the question must be over before the next round, which would
            // otherwise find the old dialog.
            QTRY_VERIFY(!s.openModal<VConfirmDialog>());
        }
        QCOMPARE(script->applied.size(), size_t(1));
        QCOMPARE(script->applied.front().first.id, QStringLiteral("7"));
        // The engine is told that the user has confirmed, unlike for a fix from a card.
        QVERIFY(script->applied.front().second);
    }

    void theFixAllFlowFollowsItsPlan_data()
    {
        // The columns give the plan, how its dialog is answered, the rows and the style of the
        // button expected in it, and how many runs follow. The two plans that lose local values,
        // overwrite and delete, expect the danger style and are the ones answered with no.
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("answer"); // confirm, cancel, outside
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<int>("ran");
        QTest::newRow("an empty plan ends silently") << "empty" << "" << QStringList{} << false << 0;
        // A plan with nothing but manual items is still shown and run, so that the user gets to
        // see the reasons.
        QTest::newRow("manual only") << "manual" << "confirm" << QStringList{"يدوي (لن يُلمس — يظهر مع السبب):1"} << false << 1;
        QTest::newRow("pull and upload") << "pull+push" << "confirm"
                                         << QStringList{"سيُسحب من الخادم (صفوف ناقصة محلياً):1", "سيُرفع للخادم (مستندات محلية غير مرفوعة):2"}
                                         << false << 1;
        QTest::newRow("an overwrite is destructive") << "overwrite" << "cancel" << QStringList{"سيُستبدل من الخادم (قيم مختلفة — الخادم يفوز):1"}
                                                     << true << 0;
        QTest::newRow("a delete, closed outside") << "delete" << "outside" << QStringList{"سيُحذف محلياً (الخادم حذفه أو بقايا نسخ قديمة):1"}
                                                  << true << 0;
    }
    void theFixAllFlowFollowsItsPlan()
    {
        QFETCH(QString, plan);
        QFETCH(QString, answer);
        QFETCH(QStringList, rows);
        QFETCH(bool, danger);
        QFETCH(int, ran);
        auto script = std::make_shared<Script>();
        const DivergenceReport report = mixedReport();
        // Ten in sync of 15 before, 14 of 15 after: these give the 66.7% and 93.3% compared below.
        script->scans = {report, reportOf({report.divergences.front()}, 14)};
        const std::vector<Divergence> &ds = report.divergences;
        // Captures `ds` by value. It is a reference to the report's vector, so the lambda gets a
        // copy of its own and does not depend on the report.
        script->plan = [plan, ds](const std::vector<Divergence> &) {
            if (plan == QLatin1String("manual"))
                return planOf({{ds[0], FixAllAction::manual}});
            // Three items but two rows in the dialog: the queued push and the new enqueue are both
            // uploads and are counted together as 2.
            if (plan == QLatin1String("pull+push"))
                return planOf({{ds[2], FixAllAction::pull}, {ds[1], FixAllAction::pushQueued}, {ds[3], FixAllAction::reEnqueue}});
            if (plan == QLatin1String("overwrite"))
                return planOf({{ds[0], FixAllAction::overwrite}});
            if (plan == QLatin1String("delete"))
                return planOf({{ds[0], FixAllAction::deleteLocal}});
            return FixAllPlan{};
        };
        script->fixAll = [](const FixAllPlan &p) {
            FixAllResult r;
            for (const FixAllItem &item : p.items)
                r.items.push_back({item, item.action == FixAllAction::manual ? FixAllItemOutcome::manual : FixAllItemOutcome::success,
                                   std::nullopt});
            return r;
        };
        Session s(script);
        std::optional<ReconcileProgress> progress;
        // The banner is gone by the time the result dialog opens, so its progress is read from
        // inside the run. If the banner is not visible then, `progress` stays unset and the
        // comparison below fails.
        script->duringRun = [&s, &progress] {
            if (s.screen() && s.screen()->progressBanner()->isVisible())
                progress = s.screen()->progressBanner()->progress();
        };
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(2);
        screen->actionBar()->fixAllButton()->click();
        QTRY_COMPARE(script->planned.size(), size_t(1));
        QCOMPARE(script->planned.front().size(), size_t(5));
        // Nothing to do means no dialog, no run and a page that is free again, so the rest of the
        // test does not apply.
        if (plan == QLatin1String("empty")) {
            settle(3);
            QVERIFY(!s.openModal<FixAllSummaryDialog>());
            QVERIFY(!screen->isBusy());
            QVERIFY(script->ran.empty());
            return;
        }
        FixAllSummaryDialog *summary = s.waitModal<FixAllSummaryDialog>();
        QVERIFY(summary);
        // The page is not busy while the dialog waits for an answer; the planning is over and the
        // run has not begun.
        QVERIFY(!screen->isBusy());
        QStringList shown;
        for (_ActionCountRow *row : summary->rows())
            shown << row->label() + QStringLiteral(":") + QString::number(row->count());
        // Actions without an item get no row, so the list has to match exactly.
        QCOMPARE(shown, rows);
        QCOMPARE(summary->confirmButton()->variant(), danger ? VButtonVariant::danger : VButtonVariant::primary);
        // Two of the plans add one note to the dialog, the others none; the comparisons are turned
        // into 0 or 1 and summed.
        QCOMPARE(summary->notes().size(), int(plan == QLatin1String("pull+push")) + int(plan == QLatin1String("delete")));
        if (plan == QLatin1String("pull+push"))
            QCOMPARE(summary->introText()->text(), QStringLiteral("سيتم فرض الإصلاح الصحيح لكل فرق (3 إجمالاً):"));
        if (answer == QLatin1String("confirm"))
            summary->confirmButton()->click();
        else if (answer == QLatin1String("cancel"))
            summary->cancelButton()->click();
        else
            VModalLayer::of(summary)->dismiss();
        // Gives a run that was started by mistake some time to show itself before the test
        // concludes that there was none.
        if (ran == 0) {
            settle(3);
            QTest::qWait(50);
            QVERIFY(script->ran.empty());
            QVERIFY(s.history().attempts.empty());
            return;
        }
        FixAllResultDialog *result = s.waitModal<FixAllResultDialog>();
        QVERIFY(result);
        QCOMPARE(int(script->ran.size()), ran);
        QCOMPARE(s.history().attempts.size(), size_t(1));
        QCOMPARE(s.history().attempts.back()->trigger, QStringLiteral("fixAllServerAuthoritative"));
        // The user has accepted a plan listed action by action, so this attempt is marked as
        // confirmed.
        QVERIFY(s.history().attempts.back()->userConfirmed);
        QCOMPARE(s.history().lastReport->divergences.size(), size_t(1));
        QCOMPARE(result->percentBeforeText(), QStringLiteral("66.7%"));
        QCOMPARE(result->percentAfterText(), QStringLiteral("93.3%"));
        // Five before and one after the re-scan, hence four closed. The figure comes from the two
        // reports and not from the count of successful items, which is 3 or 0 here.
        QCOMPARE(result->countsText()->text(), QStringLiteral("الفروقات: 5 → 1 (أُغلق 4)"));
        // Only manual items: the banner still counts to 1.
        const int actionable = plan == QLatin1String("manual") ? 1 : 3;
        // The progress as the run begins, at 0 of the actionable items. The pull and upload plan
        // has 3 of them.
        QCOMPARE(progress, std::optional(ReconcileProgress{0, actionable, QStringLiteral("جارٍ التحضير...")}));
        if (plan == QLatin1String("manual")) {
            // A manual item enters the history as skipped, with an outcome of its own, so the
            // attempt shows that it was not touched.
            QCOMPARE(s.history().attempts.back()->skipped, 1);
            QCOMPARE(s.history().attempts.back()->items.front().outcome, ReconcileOutcome::skippedManualOnly);
            // Two lines per item: the title with the label of its entity, then the reason that
            // planOf() gave it.
            QCOMPARE(result->manualLines(), (QStringList{"• contacts #9 (جهات اتصال)", "لا مسار دمج"}));
        }
        QVERIFY(!screen->isBusy());
        result->closeButton()->click();
        QTRY_VERIFY(!s.openModal<FixAllResultDialog>());
    }

    void anExportSaysWhereItWroteOrWhyItCouldNot_data()
    {
        QTest::addColumn<bool>("blocked"); // a file stands where the reports folder should be
        QTest::newRow("written") << false;
        QTest::newRow("the folder cannot be made") << true;
    }
    void anExportSaysWhereItWroteOrWhyItCouldNot()
    {
        QFETCH(bool, blocked);
        auto script = std::make_shared<Script>();
        script->scans = {mixedReport()};
        Session s(script);
        if (blocked) {
            // Opening a file does not create the folders above it, so the documents folder is made
            // first. The empty file stays behind under the name that the export needs for its
            // folder.
            QDir().mkpath(AppPaths::documentsDir());
            QFile file(ReconcileReportExporter::folderPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        screen->exportButton()->click();
        QTRY_VERIFY(!s.snack().isEmpty());
        // The snack bar may be up before the page is free again, so this is waited for separately.
        QTRY_VERIFY(!screen->isBusy());
        QVERIFY(screen->exportButton()->isEnabled());
        if (blocked) {
            QVERIFY2(s.snack().startsWith(QStringLiteral("فشل التصدير: ")), qPrintable(s.snack()));
            // A failure is told apart by the error color of the current theme as well as by its
            // text.
            QCOMPARE(ReconcileSnackBar::current(screen)->background(), s.fixture->scope().read(appThemeProvider)->colorScheme.error);
            QVERIFY(s.sheet->shared.isEmpty());
            return;
        }
        QCOMPARE(s.sheet->shared.size(), 1);
        const QString name = QFileInfo(s.sheet->shared.front()).fileName();
        // The middle of the name is the time of the export, which this test does not fix, so just
        // its start and end are compared.
        QVERIFY2(name.startsWith(QStringLiteral("reconcile_")) && name.endsWith(QStringLiteral(".json")), qPrintable(name));
        QCOMPARE(s.snack(), QStringLiteral("تم حفظ التقرير: ") + name);
        QVERIFY(QFile::exists(s.sheet->shared.front()));
    }

    // A run the busy engine put off: recorded, said in a snack bar, no re-scan, no dialog.
    void aDeferredFixAllRecordsAnAttemptOnly()
    {
        auto script = std::make_shared<Script>();
        const DivergenceReport report = mixedReport();
        script->scans = {report};
        // The report is captured by value, so the plan can be made at any time during the test.
        script->plan = [report](const std::vector<Divergence> &) { return planOf({{report.divergences[2], FixAllAction::pull}}); };
        // A deferred result says that the run did not take place, as opposed to a run in which
        // items failed.
        script->fixAll = [](const FixAllPlan &) { return FixAllResult::deferred(); };
        Session s(script);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(2);
        screen->actionBar()->fixAllButton()->click();
        FixAllSummaryDialog *summary = s.waitModal<FixAllSummaryDialog>();
        QVERIFY(summary);
        summary->confirmButton()->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("المزامنة قيد التنفيذ — أعد المحاولة خلال ثوانٍ"));
        // Four seconds, shorter than the seven of the batch result, which has a detail line to
        // read.
        QCOMPARE(ReconcileSnackBar::current(screen)->options().durationMs, 4000);
        QCOMPARE(s.history().attempts.size(), size_t(1));
        // Still the one scan from opening the page: nothing was changed, so there is nothing to
        // look for again.
        QCOMPARE(script->scanCount, 1);
        // Gives a dialog opened by mistake a few turns to appear before its absence is checked.
        settle(3);
        QVERIFY(!s.openModal<FixAllResultDialog>());
        QVERIFY(!screen->isBusy());
        QVERIFY(!screen->progressBanner()->isVisible());
    }

    void theResultDialogComparesBeforeAndAfter_data()
    {
        QTest::addColumn<bool>("rescanned");
        QTest::addColumn<int>("inSyncAfter");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("teal");
        // The percentage is in sync / (in sync + divergences): 18 of 20 is 90.0, 15 of 20 is 75.0
        // and 10 of 17 is 58.8. Against 75.0 before, an equal or higher value is teal and a lower
        // one is not. The closed count is added when the number of divergences has gone down.
        QTest::newRow("fewer divergences") << true << 18 << 2 << "90.0%" << "الفروقات: 5 → 2 (أُغلق 3)" << true;
        QTest::newRow("as many") << true << 15 << 5 << "75.0%" << "الفروقات: 5 → 5" << true;
        QTest::newRow("more, lower") << true << 10 << 7 << "58.8%" << "الفروقات: 5 → 7" << false;
        // Without a new report the figures from before stand on both sides, and the zeros in this
        // row are not used.
        QTest::newRow("a failed re-scan") << false << 0 << 0 << "75.0%" << "الفروقات: 5 → 5" << true;
    }
    void theResultDialogComparesBeforeAndAfter()
    {
        QFETCH(bool, rescanned);
        QFETCH(int, inSyncAfter);
        QFETCH(int, countAfter);
        QFETCH(QString, after);
        QFETCH(QString, counts);
        QFETCH(bool, teal);
        // The list stays empty and just the two counts are set, so the dialog has to take its
        // figures from the summary.
        DivergenceReport report = reportOf({});
        report.summary.inSyncCount = inSyncAfter;
        report.summary.divergenceCount = countAfter;
        FixAllResult result;
        const Divergence d = divergence(QStringLiteral("warehouses"), QStringLiteral("4"), DivergenceCategory::onlyLocal,
                                        DivergenceSeverity::manual, DivergenceFixAction::manual);
        // One item of each kind (done, failed, manual) for the same divergence, so that each part
        // of the dialog has exactly one entry.
        result.items.push_back({{d, FixAllAction::pull, std::nullopt}, FixAllItemOutcome::success, std::nullopt});
        result.items.push_back({{d, FixAllAction::overwrite, std::nullopt}, FixAllItemOutcome::failed, QStringLiteral("HTTP 500")});
        result.items.push_back({{d, FixAllAction::manual, QStringLiteral("سبب")}, FixAllItemOutcome::manual, std::nullopt});
        // A null report stands for a re-scan that failed. The 5 and the 75.0 are the divergences
        // and the percentage from before the run.
        FixAllResultDialog dialog(rescanned ? &report : nullptr, 5, result, 75.0);
        QCOMPARE(dialog.percentBeforeText(), QStringLiteral("75.0%"));
        QCOMPARE(dialog.percentAfterText(), after);
        QCOMPARE(dialog.countsText()->text(), counts);
        QCOMPARE(dialog.afterColor() == ReconcileScreenTones::get().teal, teal);
        QStringList rows;
        for (_ActionCountRow *row : dialog.rows())
            rows << row->label() + QStringLiteral(":") + QString::number(row->count());
        // The failed overwrite is counted as a failure and not as an overwrite, and the manual
        // item gets no row, as it is listed by name further down.
        QCOMPARE(rows, (QStringList{"سُحب من الخادم:1", "فشل (سيُعاد اقتراحه بعد المسح):1"}));
        // An entity outside the label table keeps its name.
        QCOMPARE(dialog.manualLines(), (QStringList{"• warehouses #4 (warehouses)", "سبب"}));
        // Each failure is listed with its reason, not only counted.
        QCOMPARE(dialog.failureLines(), (QStringList{"• warehouses #4 (warehouses)", "HTTP 500"}));
        // The run recorded no silence of the server, so the note above the figures is empty.
        QCOMPARE(dialog.serverNote(), QString());
    }

    // A run that found the server silent says so above the figures.
    void theResultDialogSaysTheServerDidNotAnswer()
    {
        FixAllResult result;
        // The silence is set on the result as a whole and also in the error of the item, because
        // the dialog shows it in both places: once as a note and once as the reason of the
        // failure.
        result.serverSilence = QStringLiteral("connection refused");
        const Divergence d = divergence(QStringLiteral("brands"), QStringLiteral("4"), DivergenceCategory::onlyServer,
                                        DivergenceSeverity::safe, DivergenceFixAction::pullFromServer);
        result.items.push_back({{d, FixAllAction::pull, std::nullopt}, FixAllItemOutcome::failed,
                                DivergenceReconciler::serverSilentText(QStringLiteral("connection refused"))});
        FixAllResultDialog dialog(nullptr, 1, result, 50.0);
        QVERIFY2(dialog.serverNote().startsWith(QStringLiteral("الخادم لا يستجيب")), qPrintable(dialog.serverNote()));
        QVERIFY(dialog.serverNote().contains(QStringLiteral("connection refused")));
        QCOMPARE(dialog.failureLines().value(1), QStringLiteral("الخادم لا يستجيب: connection refused"));
    }

    // The pictures: the page, the sheet and both dialogs, light and dark, in either language.
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("ar light") << "ar" << false;
        QTest::newRow("ar dark") << "ar" << true;
        QTest::newRow("en light") << "en" << false;
        QTest::newRow("en dark") << "en" << true;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        // Checked before the session is built, so a normal run spends no time on the page at all.
        if (qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
            QSKIP("pictures only when VELMORA_SCREENSHOT_DIR is set");
        auto script = std::make_shared<Script>();
        DivergenceReport report = mixedReport();
        // Fills the optional members that the card and the sheet can show, as the pictures would
        // otherwise miss those parts.
        report.divergences[1].lastError = QStringLiteral("FK product_id=77 unresolved");
        report.divergences[1].queueAgeMinutes = 90;
        report.divergences[0].fieldDiff = {{QStringLiteral("name"), {QStringLiteral("Nile Traders"), QStringLiteral("Nile Trading Co")}}};
        script->scans = {report};
        // Four different actions and one manual item, so the plan dialog is pictured with several
        // of its rows filled.
        script->plan = [report](const std::vector<Divergence> &) {
            return planOf({{report.divergences[2], FixAllAction::pull}, {report.divergences[3], FixAllAction::pull},
                           {report.divergences[4], FixAllAction::merge}, {report.divergences[1], FixAllAction::pushQueued},
                           {report.divergences[0], FixAllAction::manual}});
        };
        script->fixAll = [](const FixAllPlan &p) {
            FixAllResult r;
            for (const FixAllItem &item : p.items)
                r.items.push_back({item, item.action == FixAllAction::manual ? FixAllItemOutcome::manual : FixAllItemOutcome::success,
                                   std::nullopt});
            return r;
        };
        Session s(script, language);
        // Set before the page opens, so that it is built in the theme of the picture.
        s.setDark(dark);
        ReconciliationScreen *screen = s.open();
        QVERIFY(s.reportShown());
        settle(3);
        // Keeps the four runs apart, for example "-ar-dark".
        const QString suffix = QStringLiteral("-") + language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        s.fixture->screenshot(QStringLiteral("reconciliation") + suffix);
        DivergenceCard *card = s.card(QStringLiteral("7"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        DivergenceDetailSheet *sheet = s.waitModal<DivergenceDetailSheet>();
        QVERIFY(sheet);
        // Lets the sheet come to rest first, so that the picture does not catch it while it opens.
        QTest::qWait(400);
        s.fixture->screenshot(QStringLiteral("reconciliation-sheet") + suffix);
        sheet->closeButton()->click();
        // The sheet has to be closed before the fix-all button below it is pressed.
        QTRY_VERIFY(!s.openModal<DivergenceDetailSheet>());
        settle(2);
        screen->actionBar()->fixAllButton()->click();
        FixAllSummaryDialog *summary = s.waitModal<FixAllSummaryDialog>();
        QVERIFY(summary);
        QTest::qWait(400);
        s.fixture->screenshot(QStringLiteral("reconciliation-fix-all-plan") + suffix);
        // This test checks no figures: the run is there to bring up the result dialog for the last
        // picture.
        summary->confirmButton()->click();
        FixAllResultDialog *result = s.waitModal<FixAllResultDialog>();
        QVERIFY(result);
        QTest::qWait(400);
        s.fixture->screenshot(QStringLiteral("reconciliation-fix-all-result") + suffix);
    }
};

VELMORA_TEST_MAIN(ReconciliationScreenTest)
#include "tst_reconciliation_screen.moc"
