/*
 * Turns the journal form's state into totals and into the items a voucher is created from.
 * JournalEntryTotals::of and journalVoucherItems add up through the same sumsOf, so the form and
 * the save judge a difference with the same rounding. A save copies the providers into a
 * JournalEntryDraft, journalVoucherItems drops unusable lines and evens the rest, and the
 * repository is called after that, so an entry refused at this step writes nothing. The account
 * lookups stand apart from the save: they propose where a difference could go, and the draft
 * carries whichever account was settled on.
 */
#include "features/vouchers/providers/journal_entry_providers.h"

#include "core/db/ledger_values.h"
#include "core/utils/money.h"
#include "core/utils/take_given.h"

namespace velmora {

namespace {

const QString kTooFewLines = QStringLiteral("Voucher must have at least 2 valid line items");

// A positive difference means the debits are larger, so the amount that evens it belongs on the
// credit side.
struct Sums {
    Money debit;
    Money credit;
    Money signedDifference() const { return debit - credit; }
};

// Each line's amounts taken to the base currency's scale, as the store takes them, and added
// exactly: the form calls an entry balanced exactly when the store will book it.
template <typename Range, typename Debit, typename Credit>
Sums sumsOf(const Range &lines, Debit debitOf, Credit creditOf, int scale)
{
    // The sums start as zeros of the given scale, so an empty range still yields amounts at that
    // scale.
    Sums s{Money::zero(scale), Money::zero(scale)};
    for (const auto &line : lines) {
        // Rounding comes before adding, and the order matters: at scale 2, 1.004 and 1.004 add up
        // to 2.00 here, while adding first and rounding once would give 2.01.
        s.debit += debitOf(line).rounded(scale);
        s.credit += creditOf(line).rounded(scale);
    }
    return s;
}

// The arguments are taken by value so that they live in the coroutine's frame across the wait. The
// SQL must select whole account rows, because mapRow reads one, and its ORDER BY decides which row
// is first. No row gives none.
QCoro::Task<std::optional<Account>> firstAccount(std::shared_ptr<AppDatabase> db, QString sql, SqlArgs args)
{
    auto select = db->customSelect(std::move(sql), std::move(args)).get();
    const std::vector<QueryRow> rows = co_await select;
    if (rows.empty())
        co_return std::nullopt;
    co_return AccountsTable::mapRow(rows.front());
}

// The oldest active account that is the default for a role.
const QString kByDefault = QStringLiteral("SELECT * FROM accounts WHERE active = 1 AND default_for = ? ORDER BY created_at ASC LIMIT 1");
// The lowest-coded active leaf of a type; codes compare as text: 41 before 4101, 4101 before 42.
const QString kFirstLeafOfType =
    QStringLiteral("SELECT * FROM accounts WHERE active = 1 AND type = ? AND is_parent = 0 ORDER BY code ASC LIMIT 1");

} // namespace

// A missing rate leaves the value as typed and just brings it to the base scale. Rounding follows
// the multiplication: 10.00 at 3.7564 is 37.564, which becomes 37.56 at scale 2.
Money journalBaseAmount(Money typed, std::optional<double> rate, int baseScale)
{
    return typed.times(rate.value_or(1.0), baseScale);
}

JournalEntryLine JournalEntryLine::copyWith(const Changes &c) const
{
    JournalEntryLine next = *this;
    takeGiven(next.accountId, c.accountId);
    takeGiven(next.accountName, c.accountName);
    takeGiven(next.accountCode, c.accountCode);
    takeGiven(next.debit, c.debit);
    takeGiven(next.credit, c.credit);
    takeGiven(next.description, c.description);
    if (c.clearCostCenterId)
        next.costCenterId.reset();
    else
        takeGiven(next.costCenterId, c.costCenterId);
    // The three fields go together, so no rate or foreign amount is left behind without its
    // currency.
    if (c.clearCurrency) {
        next.currencyId.reset();
        next.exchangeRate.reset();
        next.amountCurrency.reset();
    } else {
        // Each field is merged on its own: a change that gives a new currency without a rate keeps
        // the old rate, so callers should pass the three together.
        takeGiven(next.currencyId, c.currencyId);
        takeGiven(next.exchangeRate, c.exchangeRate);
        takeGiven(next.amountCurrency, c.amountCurrency);
    }
    return next;
}

JournalEntryTotals JournalEntryTotals::of(const std::vector<JournalEntryLine> &lines, int scale)
{
    JournalEntryTotals t;
    Sums s{Money::zero(scale), Money::zero(scale)};
    // The subtraction is tried here as well, with its result thrown away, so that a range error
    // from it is caught like one from the adding. Without this the call after the block could
    // throw at whoever reads the totals.
    try {
        s = sumsOf(lines, [](const JournalEntryLine &l) { return l.debit; }, [](const JournalEntryLine &l) { return l.credit; }, scale);
        (void)s.signedDifference();
    } catch (const MoneyRangeError &) {
        // isBalanced keeps its default of false, and zero totals also fail the form's test for a
        // bookable difference, so canSave() refuses such an entry.
        t.totalDebit = t.totalCredit = t.difference = t.signedDifference = Money::zero(scale);
        t.beyondLedger = true;
        return t;
    }
    t.totalDebit = s.debit;
    t.totalCredit = s.credit;
    t.signedDifference = s.signedDifference();
    t.difference = t.signedDifference.abs();
    // Two blank lines have no difference either, 0 against 0, so a positive debit is required as
    // well.
    t.isBalanced = t.difference.isZero() && t.totalDebit.isPositive();
    return t;
}

// Two blank lines are the starting point because journalVoucherItems accepts no fewer than two
// filled ones.
JournalEntryLinesNotifier::JournalEntryLinesNotifier() : StateNotifier(std::vector<JournalEntryLine>(2)) {}

void JournalEntryLinesNotifier::addLine()
{
    auto next = state();
    next.emplace_back();
    setState(std::move(next));
}

void JournalEntryLinesNotifier::updateLine(int index, JournalEntryLine line)
{
    if (index < 0 || index >= int(state().size()))
        return;
    auto next = state();
    next[size_t(index)] = std::move(line);
    setState(std::move(next));
}

void JournalEntryLinesNotifier::removeLine(int index)
{
    if (state().size() <= 2 || index < 0 || index >= int(state().size()))
        return;
    auto next = state();
    next.erase(next.begin() + index);
    setState(std::move(next));
}

void JournalEntryLinesNotifier::clear()
{
    setState(std::vector<JournalEntryLine>(2));
}

std::vector<VoucherItemInput> journalVoucherItems(const JournalEntryDraft &draft)
{
    std::vector<VoucherItemInput> items;
    for (const JournalEntryLine &line : draft.lines) {
        if (!line.isValid())
            continue;
        // The initialiser is positional, so its order must follow VoucherItemInput's fields.
        // isValid() has already checked accountId, which makes the dereference valid. Amounts are
        // passed on as entered; the rounding in sumsOf serves the comparison.
        items.push_back({*line.accountId, line.accountName.value_or(QString()), line.debit, line.credit, line.description,
                         line.costCenterId, line.currencyId, line.exchangeRate, line.amountCurrency});
    }
    // Counted before an evening line is added, so one valid line plus a booked difference is still
    // refused.
    if (items.size() < 2)
        throw VoucherValidationException(kTooFewLines);

    const Sums s = sumsOf(items, [](const VoucherItemInput &i) { return i.debit; },
                          [](const VoucherItemInput &i) { return i.credit; }, draft.scale);
    const Money h = s.signedDifference();
    // The store books only what balances to the minor unit, so even the smallest difference is
    // either booked here or refused.
    if (!h.isZero()) {
        // Both the choice and an account are needed. With the switch on but no account set, the
        // entry is refused as unbalanced.
        if (!draft.bookDifference || !draft.differenceAccount)
            throw VoucherUnbalancedException(s.debit, s.credit);
        VoucherItemInput evening;
        evening.accountId = draft.differenceAccount->id;
        evening.accountName = draft.differenceAccount->name;
        evening.debit = Money::zero(draft.scale);
        evening.credit = Money::zero(draft.scale);
        // Debits of 100.00 against credits of 97.50 make h 2.50, and the added line credits 2.50.
        // With the sides swapped h is -2.50, and the line debits 2.50, since amounts are stored
        // without a sign.
        if (h.isPositive())
            evening.credit = h;
        else
            evening.debit = h.abs();
        if (!draft.description.isEmpty())
            evening.description = draft.description;
        items.push_back(std::move(evening));
    }
    return items;
}

QCoro::Task<QString> saveJournalEntry(std::shared_ptr<VoucherRepository> repository, JournalEntryDraft draft)
{
    // An exception from here is kept in the task and rethrown where the caller awaits it, not at
    // the call itself.
    std::vector<VoucherItemInput> items = journalVoucherItems(draft);
    const std::optional<QString> description =
        draft.description.isEmpty() ? std::nullopt : std::optional<QString>(draft.description);
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    if (draft.headerCurrency) {
        currencyId = draft.headerCurrency->id;
        exchangeRate = draft.headerCurrency->exchangeRate;
    }
    auto creating = repository->create(draft.contactId, description, currencyId, exchangeRate, std::move(items), draft.type,
                                       draft.date);
    co_return co_await creating;
}

QCoro::Task<std::optional<Account>> resolveGainLossDefaultAccount(std::shared_ptr<AppDatabase> database, bool isGain)
{
    const QString firstKey = isGain ? QStringLiteral("other_income") : QStringLiteral("other_expense");
    const QString secondKey = isGain ? AccountRole::salesRevenue : QStringLiteral("fx_loss");
    // The lookups run in turn, each started after the one before it found nothing. A query that
    // fails ends the search, and its exception goes to the caller.
    auto first = firstAccount(database, kByDefault, {firstKey});
    if (std::optional<Account> found = co_await first)
        co_return found;
    auto second = firstAccount(database, kByDefault, {secondKey});
    if (std::optional<Account> found = co_await second)
        co_return found;
    auto leaf = firstAccount(database, kFirstLeafOfType, {isGain ? AccountType::revenue : AccountType::expense});
    co_return co_await leaf;
}

JournalEntrySave makeJournalEntrySave(Ref &ref)
{
    // The returned function holds a bare pointer to the scope, so it must not be called once the
    // scope is gone.
    ProviderScope *scope = &ref.scope();
    // Not a coroutine itself: everything is read now, before the save's first wait, so edits made
    // while it runs stay out of it and nothing here outlives the call.
    return [scope]() -> QCoro::Task<QString> {
        JournalEntryDraft draft;
        draft.type = scope->read(journalEntryTypeProvider);
        draft.date = scope->read(journalEntryDateProvider);
        draft.description = scope->read(journalEntryDescriptionProvider);
        draft.lines = scope->read(journalEntryLinesProvider);
        draft.contactId = scope->read(journalEntryContactIdProvider);
        draft.headerCurrency = scope->read(journalEntryHeaderCurrencyProvider);
        draft.bookDifference = scope->read(journalEntryBookDiffProvider);
        draft.differenceAccount = scope->read(journalEntryDiffAccountProvider);
        draft.scale = scope->read(journalEntryScaleProvider);
        // The coroutine receives its own share of the repository and the whole draft, blank lines
        // included; those are filtered out later.
        return saveJournalEntry(scope->read(voucherRepositoryProvider), std::move(draft));
    };
}

} // namespace velmora
