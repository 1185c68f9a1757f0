// The reconciliation report export of a scan that found 100,000 divergences, with 25 repair runs
// in the history, beside a bare JSON write of the same document: the program's side makes the text
// from the report and the history on a worker and writes the file, as the screen runs it; the bare
// side has the same document already built as a JSON value and only dumps it with two-space
// indentation and writes the bytes (the two texts are checked equal once). The two sides take
// turns, the order flipping every round, so both meet the same load of a busy machine. program_ms,
// bare_ms and ratio are the medians of the two sides and their quotient; text_ms is the making of
// the text alone. The program's file is written through a save file (the old one stays whole
// until the new one is complete on disk), the bare one with a plain write.
#include "core/auth/auth_state.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "features/reconcile/data/reconcile_history.h"
#include "features/reconcile/data/report_exporter.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace velmora;

namespace {

constexpr int kDivergences = 100'000;
constexpr int kAttempts = 25;
constexpr int kItemsPerAttempt = 400;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class SilentShareSheet final : public ReconcileReportShareSheet {
public:
    QCoro::Task<void> share(Request) override { co_return; }
};

const char *const kEntities[] = {"products", "contacts", "orders", "vouchers", "purchase_invoices", "brands"};

std::shared_ptr<const DivergenceReport> makeReport()
{
    auto report = std::make_shared<DivergenceReport>();
    report->summary = DivergenceSummary::empty();
    report->summary.generatedAt = QDateTime(QDate(2026, 12, 17), QTime(21, 0), QTimeZone::utc());
    report->summary.duration = std::chrono::milliseconds(48'213);
    report->summary.inSyncCount = 400'000;
    report->summary.divergenceCount = kDivergences;
    report->summary.totalLocalRows = 480'000;
    report->summary.totalServerRows = 470'000;
    report->divergences.reserve(kDivergences);
    for (int i = 0; i < kDivergences; ++i) {
        Divergence d;
        d.entity = QString::fromLatin1(kEntities[i % 6]);
        d.id = QString::number(100'000 + i);
        d.localUuid = QStringLiteral("5b0c0c7e-1111-4222-8333-%1").arg(i, 12, 10, QLatin1Char('0'));
        d.title = QStringLiteral("منتج رقم ") + QString::number(i);
        if (i % 2 == 0)
            d.subtitle = QStringLiteral("SKU-") + QString::number(i);
        d.category = allDivergenceCategories()[std::size_t(i % kDivergenceCategoryCount)];
        d.cause = DivergenceCause::concurrentEdit;
        d.suggestedFix = DivergenceFixAction::overwriteFromServer;
        d.severity = DivergenceSeverity::needsConfirm;
        if (i % 3 == 0)
            d.fieldDiff = {{QStringLiteral("selling_price"), {QStringLiteral("12.50"), QStringLiteral("13.00")}}};
        report->divergences.push_back(std::move(d));
    }
    for (const char *entity : kEntities)
        report->summary.byEntity.emplace_back(QString::fromLatin1(entity), kDivergences / 6);
    return report;
}

ReconcileHistoryState makeHistory(const DivergenceReport &report)
{
    ReconcileHistoryNotifier history;
    for (int a = 0; a < kAttempts; ++a) {
        ReconcileAttempt attempt;
        attempt.startedAt = QDateTime(QDate(2026, 12, 17), QTime(20, 0), QTimeZone::utc()).addSecs(a * 60);
        attempt.duration = std::chrono::milliseconds(2500);
        attempt.trigger = kReconcileTriggerApplyAllSafe;
        for (int i = 0; i < kItemsPerAttempt; ++i) {
            const Divergence &d = report.divergences[std::size_t(a * kItemsPerAttempt + i)];
            attempt.items.push_back({d, i % 7 == 0 ? ReconcileOutcome::failed : ReconcileOutcome::success,
                                     i % 7 == 0 ? std::optional<QString>(QStringLiteral("HTTP 500")) : std::nullopt});
        }
        attempt.succeeded = kItemsPerAttempt;
        history.recordAttempt(std::move(attempt));
    }
    return history.state();
}

// The bare side's document: the same members, built once with the JSON library.
Json asJson(const QByteArray &exported)
{
    auto parsed = parseJson(exported);
    if (!parsed)
        throw std::runtime_error("the export is not JSON");
    return std::move(*parsed);
}

void BM_ReconcileExportBesideBareJsonWrite(benchmark::State &state)
{
    test::TestEnvironment folder;
    const auto report = makeReport();
    const ReconcileHistoryState history = makeHistory(*report);
    const QDateTime at(QDate(2026, 12, 17), QTime(21, 50), QTimeZone::utc());
    const AuthState auth{QStringLiteral("token"), QStringLiteral("shop.velmora.example"), false};
    auto exporter = std::make_shared<ReconcileReportExporter>(
        Reader<AuthState>::of(auth), Reader<std::shared_ptr<ReconcileReportShareSheet>>::of(std::make_shared<SilentShareSheet>()),
        std::make_shared<ManualClock>(at));

    const QByteArray reference = ReconcileReportExporter::buildJsonAt(history, report.get(), at, auth);
    const Json document = asJson(reference);
    if (QByteArray::fromStdString(document.dump(2)) != reference) {
        state.SkipWithError("the export differs from the JSON library's dump of it");
        return;
    }
    const QString barePath = QDir(folder.documentsDir()).filePath(QStringLiteral("bare.json"));

    auto program = [&] {
        QElapsedTimer timer;
        timer.start();
        const QString path = QCoro::waitFor(exporter->exportAndShare(history, report));
        const double ms = msSince(timer);
        benchmark::DoNotOptimize(path);
        return ms;
    };
    auto bare = [&] {
        QElapsedTimer timer;
        timer.start();
        const std::string text = document.dump(2);
        QFile file(barePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the bare file");
        file.write(text.data(), qint64(text.size()));
        file.close();
        return msSince(timer);
    };

    // The making of the text alone, for where the program's time goes.
    auto textOnly = [&] {
        QElapsedTimer timer;
        timer.start();
        const QByteArray text = ReconcileReportExporter::buildJsonAt(history, report.get(), at, auth);
        benchmark::DoNotOptimize(text.size());
        return msSince(timer);
    };

    std::vector<double> programMs, bareMs, textMs;
    int round = 0;
    for (auto _ : state) {
        double p = 0, b = 0;
        if (round++ % 2 == 0) {
            p = program();
            b = bare();
        } else {
            b = bare();
            p = program();
        }
        programMs.push_back(p);
        bareMs.push_back(b);
        state.SetIterationTime(p / 1000);
        state.PauseTiming();
        textMs.push_back(textOnly());
        state.ResumeTiming();
    }
    state.counters["program_ms"] = median(programMs);
    state.counters["bare_ms"] = median(bareMs);
    state.counters["ratio"] = median(bareMs) > 0 ? median(programMs) / median(bareMs) : 0;
    state.counters["text_ms"] = median(textMs);
    state.counters["bytes"] = double(reference.size());
}

} // namespace

BENCHMARK(BM_ReconcileExportBesideBareJsonWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
