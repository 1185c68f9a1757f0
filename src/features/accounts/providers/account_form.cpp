/*
 * Holds the English and Arabic wording for accounts and the small rules between form input and
 * stored values. Most labels go through pick, which searches one of four hash tables, while sub
 * types sit in an ordered list because their sequence and account type matter too. The tables are
 * built on first use and never change afterwards, so the methods can be called in any order.
 * Choosing parents and the title name are left to shared helpers.
 */
#include "features/accounts/providers/account_form.h"

#include "core/db/tree_row_read.h"
#include "core/db/ledger_values.h"
#include "core/utils/number_text.h"
#include "core/utils/shown_name.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

// Points at string literals, which live as long as the program, so copying a Pair into a table
// copies no text and leaves nothing to free.
struct Pair {
    const char *english;
    const char *arabic;
};

// Keys match exactly, case included: "asset" finds its row, while "Asset" misses and comes back as
// it was given.
QString pick(const QHash<QString, Pair> &table, const QString &key, bool arabic)
{
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return key;
    // Arabic letters take several bytes in UTF-8; read as Latin-1, each byte would become a
    // character of its own.
    return QString::fromUtf8(arabic ? it->arabic : it->english);
}

// A QHash keeps no order, so the sequence in which types are shown has to come from typeKeys, not
// from the rows here.
const QHash<QString, Pair> &typeGroups()
{
    static const QHash<QString, Pair> table{
        {QStringLiteral("asset"), {"Assets", "الأصول"}},
        {QStringLiteral("liability"), {"Liabilities", "الالتزامات"}},
        {QStringLiteral("equity"), {"Equity", "حقوق الملكية"}},
        {QStringLiteral("revenue"), {"Revenue", "الإيرادات"}},
        {QStringLiteral("expense"), {"Expenses", "المصروفات"}},
    };
    return table;
}

// Differs from typeGroups only for asset and liability. The other three labels are repeated, so a
// change of their wording belongs in both tables.
const QHash<QString, Pair> &types()
{
    static const QHash<QString, Pair> table{
        {QStringLiteral("asset"), {"Asset", "أصول"}},
        {QStringLiteral("liability"), {"Liability", "التزامات"}},
        {QStringLiteral("equity"), {"Equity", "حقوق الملكية"}},
        {QStringLiteral("revenue"), {"Revenue", "الإيرادات"}},
        {QStringLiteral("expense"), {"Expenses", "المصروفات"}},
    };
    return table;
}

const QHash<QString, Pair> &natures()
{
    static const QHash<QString, Pair> table{
        {QStringLiteral("debit"), {"Debit", "مدين"}},
        {QStringLiteral("credit"), {"Credit", "دائن"}},
    };
    return table;
}

// Supplies labels only. Which keys are offered, and in what order, comes from accountFormRoleKeys;
// a key added there without a row here would be shown raw.
const QHash<QString, Pair> &defaultFors()
{
    static const QHash<QString, Pair> table{
        {QStringLiteral("main_cash"), {"Main Cash", "الصندوق الرئيسي"}},
        {QStringLiteral("petty_cash"), {"Petty Cash", "صندوق المصروفات النثرية"}},
        {QStringLiteral("bank"), {"Bank Account", "الحساب البنكي"}},
        {QStringLiteral("accounts_receivable"), {"Accounts Receivable", "ذمم العملاء"}},
        {QStringLiteral("inventory"), {"Inventory", "المخزون"}},
        {QStringLiteral("accounts_payable"), {"Accounts Payable", "ذمم الموردين"}},
        {QStringLiteral("capital"), {"Capital", "رأس المال"}},
        {QStringLiteral("sales_revenue"), {"Sales Revenue", "إيرادات المبيعات"}},
    };
    return table;
}

// The type field alone decides which account type offers the row; the prefix of the key is never
// examined.
struct SubType {
    const char *type;
    const char *key;
    Pair label;
};

// Row order is what subTypeKeys returns, so a new row appears at its place among the rows of its
// type.
const std::vector<SubType> &subTypes()
{
    static const std::vector<SubType> table{
        {"asset", "asset_cash", {"Cash & Equivalents", "نقد وما يعادله"}},
        {"asset", "asset_bank", {"Bank Accounts", "حسابات بنكية"}},
        {"asset", "asset_receivable", {"Receivables", "ذمم مدينة"}},
        {"asset", "asset_inventory", {"Inventory", "مخزون"}},
        {"asset", "asset_fixed", {"Fixed Assets", "أصول ثابتة"}},
        {"asset", "asset_prepaid", {"Prepaid Expenses", "مصروفات مدفوعة مقدماً"}},
        {"asset", "asset_current_other", {"Other Current Assets", "أصول متداولة أخرى"}},
        {"asset", "asset_non_current_other", {"Other Non-Current Assets", "أصول غير متداولة أخرى"}},
        {"liability", "liability_payable", {"Payables", "ذمم دائنة"}},
        {"liability", "liability_credit_card", {"Credit Cards", "بطاقات ائتمان"}},
        {"liability", "liability_tax_payable", {"Tax Payable", "ضرائب مستحقة"}},
        {"liability", "liability_current_other", {"Other Current Liabilities", "التزامات متداولة أخرى"}},
        {"liability", "liability_non_current", {"Non-Current Liabilities", "التزامات طويلة الأجل"}},
        {"equity", "equity_capital", {"Capital", "رأس المال"}},
        {"equity", "equity_retained", {"Retained Earnings", "أرباح محتجزة"}},
        {"equity", "equity_other", {"Other Equity", "حقوق ملكية أخرى"}},
        {"revenue", "revenue_operating", {"Operating Revenue", "إيرادات تشغيلية"}},
        {"revenue", "revenue_other", {"Other Revenue", "إيرادات أخرى"}},
        {"expense", "expense_direct_cost", {"Cost of Goods Sold", "تكلفة البضاعة المباعة"}},
        {"expense", "expense_operating", {"Operating Expenses", "مصروفات تشغيلية"}},
        {"expense", "expense_depreciation", {"Depreciation", "إهلاك"}},
        {"expense", "expense_other", {"Other Expenses", "مصروفات أخرى"}},
    };
    return table;
}

} // namespace

// Each key here needs a row in both typeGroups and types, or its label falls back to the key.
const QStringList &AccountForm::typeKeys()
{
    static const QStringList keys{AccountType::asset, AccountType::liability, AccountType::equity, AccountType::revenue,
                                  AccountType::expense};
    return keys;
}

QString AccountForm::typeGroupLabel(const QString &type, bool arabic)
{
    return pick(typeGroups(), type, arabic);
}

QString AccountForm::typeLabel(const QString &type, bool arabic)
{
    return pick(types(), type, arabic);
}

QString AccountForm::natureForType(const QString &type)
{
    if (type == AccountType::liability || type == AccountType::equity || type == AccountType::revenue)
        return AccountNature::credit;
    // Also reached by an unknown type, so a new type that runs on credit must be added to the test
    // above or it will silently become debit.
    return AccountNature::debit;
}

QString AccountForm::natureLabel(const QString &nature, bool arabic)
{
    return pick(natures(), nature, arabic);
}

const QStringList &AccountForm::defaultForKeys()
{
    return accountFormRoleKeys();
}

QString AccountForm::defaultForLabel(const QString &key, bool arabic)
{
    return pick(defaultFors(), key, arabic);
}

QStringList AccountForm::subTypeKeys(const QString &type)
{
    QStringList keys;
    // Walks the whole list and keeps its order: "revenue" gives revenue_operating, then
    // revenue_other.
    for (const SubType &s : subTypes()) {
        if (type == QLatin1String(s.type))
            keys << QString::fromLatin1(s.key);
    }
    return keys;
}

// Searches by key without the type and stops at the first match, so a key must be unique across
// all types.
QString AccountForm::subTypeLabel(const QString &key, bool arabic)
{
    for (const SubType &s : subTypes()) {
        if (key == QLatin1String(s.key))
            return QString::fromUtf8(arabic ? s.label.arabic : s.label.english);
    }
    return key;
}

QString AccountForm::openingBalanceText(double value)
{
    // NaN and the infinities have no decimal form that the field could show, so they are caught
    // before the whole-number test.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // 250 equals its floor and becomes "250.0"; 12.5 does not and falls through to the shortest
    // form, "12.5". The format 'f' never switches to an exponent, and the limit keeps very large
    // numbers from being written out this way.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    // The shortest text that reads back as the same number.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The text is checked first and converted only if it passes. Rejected text becomes zero at the
// same scale, so a caller cannot tell it from a typed 0 and has to validate beforehand if that
// matters.
Money AccountForm::openingBalance(const QString &text, int scale)
{
    // Read as typed, without group separators ("1,000" is no number), at the base currency's places.
    if (!NumberText::read(text, NumberField::signedAmount(scale)).ok())
        return Money::zero(scale);
    // Covers text that passes the check but still yields no amount.
    return NumberText::money(text, scale).value_or(Money::zero(scale));
}

// The tree is not looked up here: the caller has to pass every descendant in below, as
// AccountRepository::descendantIds lists them. With an outdated set, a descendant could be
// offered, and AccountRepository::update would then throw AccountCycleException.
std::vector<Account> AccountForm::parentChoices(const std::vector<Account> &candidates, const std::optional<QString> &editingId,
                                                const QSet<QString> &below)
{
    return parentChoicesOf(candidates, editingId, below);
}

QString AccountForm::rowName(const Account &account, bool rtl)
{
    // A stored but blank Arabic name still wins over the other name. In a right-to-left layout,
    // code "1000", name "Cash" and Arabic name " " therefore show "1000", not "Cash".
    const QString name = rtl && account.nameAr ? *account.nameAr : account.name;
    // Trimming serves the test only; a name that is not blank is returned with its spaces.
    return name.trimmed().isEmpty() ? account.code : name;
}

QString AccountForm::displayName(const Account &account, bool rtl)
{
    return shownName(account, rtl);
}

QString AccountForm::parentEntryLabel(const Account &account, bool rtl)
{
    // Code "1100" with the name "Cash" gives "1100 - Cash".
    return account.code + QStringLiteral(" - ") + displayName(account, rtl);
}

} // namespace velmora
