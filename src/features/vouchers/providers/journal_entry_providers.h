#pragma once

// The journal entry form keeps its whole state here: the header (date, type, description, contact,
// header currency), the editable lines, the totals computed from them, the choice to book an
// unbalanced remainder as a gain or a loss with the account that takes it, the active cost centres,
// and the save that turns the form into a draft voucher. Every provider is auto-disposed: it lives
// while the form watches it, so each visit of the form starts afresh.
//
//     auto lines = scope->notifier(journalEntryLinesProvider);
//     lines->updateLine(0, lines->state()[0].copyWith({.debit = Money::fromMinor(10000)}));
//     const JournalEntryTotals totals = scope->read(journalEntryTotalsProvider);
//     auto saving = scope->read(journalEntrySaveProvider)();
//     const QString voucherId = co_await saving;

#include "core/db/app_database.h"
#include "core/db/stream_notifier.h"
#include "core/db/tables/accounts_table.h"
#include "core/db/tables/cost_centers_table.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/data/currency_repository.h"
#include "features/vouchers/data/voucher_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// One editable line. Debit and credit are always in the base currency; a line in another currency
// also keeps the rate it was entered at and the amount as typed in that currency.
struct JournalEntryLine {
    std::optional<QString> accountId;
    std::optional<QString> accountName;
    std::optional<QString> accountCode;
    Money debit;
    Money credit;
    std::optional<QString> description;
    std::optional<QString> costCenterId;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<Money> amountCurrency;

    // What copyWith changes: a field left empty keeps the line's value, so only the two flags can
    // empty a field. clearCostCenterId wins over a costCenterId given with it; clearCurrency removes
    // the currency, its rate and the amount in it, whatever is given for those three.
    struct Changes {
        std::optional<QString> accountId;
        std::optional<QString> accountName;
        std::optional<QString> accountCode;
        std::optional<Money> debit;
        std::optional<Money> credit;
        std::optional<QString> description;
        std::optional<QString> costCenterId;
        std::optional<QString> currencyId;
        std::optional<double> exchangeRate;
        std::optional<Money> amountCurrency;
        bool clearCostCenterId = false;
        bool clearCurrency = false;
    };

    bool hasAccount() const { return accountId && !accountId->isEmpty(); }
    // An account and an amount on either side.
    bool isValid() const { return hasAccount() && (debit.isPositive() || credit.isPositive()); }
    JournalEntryLine copyWith(const Changes &changes) const;

    bool operator==(const JournalEntryLine &) const = default;
};

// The totals of every line (with an account or not), in the base currency. The store takes each
// line to the base currency's scale and books the voucher only when debits equal credits there,
// so the form counts the same way: balanced means no minor unit apart.
struct JournalEntryTotals {
    Money totalDebit;
    Money totalCredit;
    Money difference;       // |signedDifference|
    Money signedDifference; // debits − credits at the base scale, halves away from zero
    bool isBalanced = false; // no difference and something debited
    // The lines' sums pass the largest amount the ledger holds: the totals read 0 and the entry
    // cannot balance, and the form says why.
    bool beyondLedger = false;

    static JournalEntryTotals of(const std::vector<JournalEntryLine> &lines, int scale = Money::kDefaultScale);
    bool operator==(const JournalEntryTotals &) const = default;
};

// An amount typed in a line's currency, in the base currency at its scale (a missing rate counts 1),
// rounded once.
Money journalBaseAmount(Money typed, std::optional<double> rate, int baseScale = Money::kDefaultScale);

// The account that takes a booked difference.
struct JournalDiffAccount {
    QString id;
    QString name;
    QString code;

    bool operator==(const JournalDiffAccount &) const = default;
};

// The lines of the form. Never fewer than two; every change publishes a new list.
class JournalEntryLinesNotifier : public StateNotifier<std::vector<JournalEntryLine>> {
public:
    JournalEntryLinesNotifier();

    void addLine();
    // An index outside the list is ignored.
    void updateLine(int index, JournalEntryLine line);
    // Only while more than two lines are held.
    void removeLine(int index);
    // Back to two blank lines.
    void clear();
};

// The state a save reads, as the form holds it at that moment.
struct JournalEntryDraft {
    int scale = Money::kDefaultScale; // the base currency's
    QString type;
    QDateTime date;
    QString description;
    std::vector<JournalEntryLine> lines;
    std::optional<QString> contactId;
    std::optional<CurrencyItem> headerCurrency;
    bool bookDifference = false;
    std::optional<JournalDiffAccount> differenceAccount;
};

// The voucher lines a draft becomes: the valid lines in order and, when they differ by a minor unit
// or more of the draft's scale and the difference is to be booked, one line on the difference
// account that evens them.
// Refuses fewer than two valid lines (VoucherValidationException "Voucher must have at least 2 valid
// line items") and an unbooked difference (VoucherUnbalancedException with the valid lines' sums).
std::vector<VoucherItemInput> journalVoucherItems(const JournalEntryDraft &draft);
// journalVoucherItems, then VoucherRepository::create; yields the new voucher's local id.
QCoro::Task<QString> saveJournalEntry(std::shared_ptr<VoucherRepository> repository, JournalEntryDraft draft);

// The account proposed for a booked difference: for a gain the default "other_income", else
// "sales_revenue", else the lowest-coded active revenue leaf; for a loss "other_expense", else
// "fx_loss", else the lowest-coded active expense leaf. None when all three find nothing.
QCoro::Task<std::optional<Account>> resolveGainLossDefaultAccount(std::shared_ptr<AppDatabase> database, bool isGain);

inline const StateNotifierProvider<StateController<QDateTime>> journalEntryDateProvider{
    "journalEntryDateProvider",
    [](Ref &) { return std::make_shared<StateController<QDateTime>>(QDateTime::currentDateTime()); },
    ProviderLifetime::AutoDispose};

inline const StateProvider<QString> journalEntryTypeProvider{
    "journalEntryTypeProvider", QStringLiteral("JV"), ProviderLifetime::AutoDispose};

inline const StateProvider<QString> journalEntryDescriptionProvider{
    "journalEntryDescriptionProvider", {}, ProviderLifetime::AutoDispose};

inline const StateProvider<std::optional<QString>> journalEntryContactIdProvider{
    "journalEntryContactIdProvider", std::nullopt, ProviderLifetime::AutoDispose};

inline const StateProvider<std::optional<QString>> journalEntryContactNameProvider{
    "journalEntryContactNameProvider", std::nullopt, ProviderLifetime::AutoDispose};

// None: the base currency.
inline const StateProvider<std::optional<CurrencyItem>> journalEntryHeaderCurrencyProvider{
    "journalEntryHeaderCurrencyProvider", std::nullopt, ProviderLifetime::AutoDispose};

inline const StateNotifierProvider<JournalEntryLinesNotifier> journalEntryLinesProvider{
    "journalEntryLinesProvider", [](Ref &) { return std::make_shared<JournalEntryLinesNotifier>(); },
    ProviderLifetime::AutoDispose};

// The base currency's decimal places, which the form's totals and amounts take.
inline const Provider<int> journalEntryScaleProvider{
    "journalEntryScaleProvider", [](Ref &ref) { return baseCurrencyScale(ref.watch(currencyRepositoryProvider)); },
    ProviderLifetime::AutoDispose};

inline const Provider<JournalEntryTotals> journalEntryTotalsProvider{
    "journalEntryTotalsProvider",
    [](Ref &ref) { return JournalEntryTotals::of(ref.watch(journalEntryLinesProvider), ref.watch(journalEntryScaleProvider)); },
    ProviderLifetime::AutoDispose};

inline const StateProvider<bool> journalEntryBookDiffProvider{
    "journalEntryBookDiffProvider", false, ProviderLifetime::AutoDispose};

inline const StateProvider<std::optional<JournalDiffAccount>> journalEntryDiffAccountProvider{
    "journalEntryDiffAccountProvider", std::nullopt, ProviderLifetime::AutoDispose};

using CostCenterListNotifier = StreamNotifier<std::vector<CostCenter>>;

// The active cost centres by code, then name, following every change of the table.
inline const StateNotifierProvider<CostCenterListNotifier> activeCostCenterListProvider{
    "activeCostCenterListProvider",
    [](Ref &ref) {
        auto db = ref.watch(appDatabaseProvider);
        return CostCenterListNotifier::create([db](auto onData, auto onError) {
            const auto &c = tableOf<CostCentersTable>();
            auto query = db->select(c);
            query.where(c.isActive.equals(true)).orderBy({c.code.asc(), c.name.asc()});
            return query.watch(std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

using JournalEntrySave = std::function<QCoro::Task<QString>()>;

// Saves the entry as the providers hold it when called (edits made while it runs do not reach the
// voucher) and yields the new voucher's local id. It clears nothing; calling it twice saves twice.
JournalEntrySave makeJournalEntrySave(Ref &ref);

inline const Provider<JournalEntrySave> journalEntrySaveProvider{"journalEntrySaveProvider", &makeJournalEntrySave,
                                                                 ProviderLifetime::AutoDispose};

} // namespace velmora
