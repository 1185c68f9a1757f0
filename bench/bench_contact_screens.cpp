// The contact screens' frames, offscreen:
// - contactListScroll: the contact list's grid over 100,000 contacts, one scroll step (80 px) and
//   the viewport painted per iteration, each card asking for its own balance. balance_reads counts
//   the balances computed over the whole run: they follow the cards built, never the list's
//   length. bareRowScroll is the same grid of plain two-label rows, the floor of any card.
// - statementNarrowSort: 20,000 statement lines kept by an amount range and ordered highest first,
//   as the Statement tab does on every filter change; bareCopySort copies the same lines and sorts
//   them by amount with no filter, the least such a step can cost.
// - statementScroll: the Statement tab's list of 20,000 entry cards, one scroll step and a paint.
// The aim of each is one 16 ms frame.
#include "core/platform/preference_store.h"
#include "core/platform/provider_scope.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/contacts/providers/contact_statement_providers.h"
#include "features/contacts/ui/widgets/contact_card.h"
#include "features/contacts/ui/widgets/statement_entry_card.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QFuture>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int kContacts = 100000;
constexpr int kLines = 20000;

std::atomic<int> g_balanceReads{0};

const std::vector<Contact> &contacts()
{
    static const std::vector<Contact> all = [] {
        std::vector<Contact> v;
        v.reserve(kContacts);
        for (int i = 0; i < kContacts; ++i) {
            Contact c;
            c.id = QStringLiteral("c-%1").arg(i);
            c.name = QStringLiteral("Contact %1").arg(i);
            c.phone = QStringLiteral("+9665%1").arg(i, 8, 10, QLatin1Char('0'));
            c.isCustomer = i % 2 == 0;
            c.isSupplier = i % 3 == 0;
            c.isEmployee = i % 7 == 0;
            c.balance = (i % 11) * 10.5 - 30;
            v.push_back(std::move(c));
        }
        return v;
    }();
    return all;
}

const std::vector<StatementEntry> &lines()
{
    static const std::vector<StatementEntry> all = [] {
        static const char *types[] = {"RV", "PV", "POS_RV", "JV", "PURCHASE_PV"};
        std::vector<StatementEntry> v;
        v.reserve(kLines);
        double balance = 0;
        for (int i = 0; i < kLines; ++i) {
            StatementEntry e;
            e.date = QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(10, 0));
            e.voucherNumber = QStringLiteral("V-%1").arg(i);
            e.description = QStringLiteral("Line %1").arg(i);
            const bool invoice = i % 3 != 0;
            e.debit = invoice ? (i % 97) * 3.25 : 0;
            e.credit = invoice ? 0 : (i % 89) * 2.5;
            balance += e.debit - e.credit;
            e.balance = balance;
            e.voucherType = QString::fromLatin1(types[i % 5]);
            e.voucherId = QStringLiteral("v-%1").arg(i);
            e.effect = invoice ? QStringLiteral("invoice") : QStringLiteral("payment");
            v.push_back(std::move(e));
        }
        return v;
    }();
    return all;
}

QWidget *bareRow(const Contact &c, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    h->addWidget(new QLabel(c.name, row), 1);
    h->addWidget(new QLabel(QString::number(c.balance, 'f', 2), row));
    return row;
}

struct Scope {
    QTemporaryDir dir;
    std::unique_ptr<ProviderScope> scope;
    Scope()
    {
        PreferenceStore::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        // Each card's balance, counted and ready at once: the database's own cost is the contact
        // store benchmark's business; this one measures what the list asks for.
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            contactLocalBalanceProvider.overrideWith([](Ref &, const QString &) {
                ++g_balanceReads;
                return QtFuture::makeReadyFuture(ContactBalanceSummary{12.5, 12.5, 0});
            })});
    }
    ~Scope()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope.reset();
    }
};

template <typename Grid> void scrollFrames(benchmark::State &state, Grid &grid)
{
    grid.resize(480, 800);
    grid.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = grid.verticalScrollBar();
    QPixmap canvas(grid.viewport()->size());
    int value = 0;
    for (auto _ : state) {
        value += 80;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        grid.viewport()->render(&canvas);
    }
    state.counters["built"] = double(grid.builtIndexes().size());
    state.SetItemsProcessed(state.iterations());
}

void contactListScroll(benchmark::State &state)
{
    Scope s;
    g_balanceReads = 0;
    {
        AdaptiveItemGrid<Contact> grid(QStringLiteral("contacts"), contacts(), [](const Contact &c, QWidget *parent) -> QWidget * {
            return new ContactCard(c, {}, {}, parent);
        }, QMarginsF(16, 8, 16, 16));
        scrollFrames(state, grid);
        state.counters["balance_reads"] = double(g_balanceReads.load());
        state.counters["reads_per_frame"] = double(g_balanceReads.load()) / double(std::max<qint64>(1, state.iterations()));
    }
}

void bareRowScroll(benchmark::State &state)
{
    Scope s;
    AdaptiveItemGrid<Contact> grid(QStringLiteral("contacts_bare"), contacts(), &bareRow, QMarginsF(16, 8, 16, 16));
    scrollFrames(state, grid);
}

void statementNarrowSort(benchmark::State &state)
{
    ContactStatementFilterState filter;
    filter.amountRange = AmountRange{20.0, 250.0};
    filter.sort = AmountSort::desc;
    size_t kept = 0;
    for (auto _ : state) {
        const auto narrowed = StatementView::narrowed(lines(), filter);
        kept = narrowed.size();
        benchmark::DoNotOptimize(narrowed.data());
    }
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void bareCopySort(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<StatementEntry> copy = lines();
        std::stable_sort(copy.begin(), copy.end(), [](const auto &a, const auto &b) {
            return StatementView::sortAmount(a) > StatementView::sortAmount(b);
        });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void statementScroll(benchmark::State &state)
{
    Scope s;
    AdaptiveItemGrid<StatementEntry> grid(QStringLiteral("contact_statement"), lines(), [](const StatementEntry &e, QWidget *parent) -> QWidget * {
        return new StatementEntryCard(e, parent);
    }, QMarginsF(0, 4, 0, 24));
    scrollFrames(state, grid);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("contactListScroll", contactListScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("bareRowScroll", bareRowScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("statementNarrowSort", statementNarrowSort)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("bareCopySort", bareCopySort)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("statementScroll", statementScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
