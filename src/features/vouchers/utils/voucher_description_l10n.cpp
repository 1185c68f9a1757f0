/*
 * Turns stored voucher and voucher line descriptions into text for the screen. Both public
 * functions first settle the empty case, then cut off a reversal prefix and put back its
 * translated form. For line descriptions, what remains is also matched against a fixed phrase
 * table. Text that matches nothing comes back as stored, so typed notes survive untouched.
 */
#include "features/vouchers/utils/voucher_description_l10n.h"

#include "core/l10n/app_localizations.h"

#include <array>

namespace velmora {

namespace {

struct LinePhrase {
    const char *phrase;
    const char *key;
    const char *english;
    const char *arabic;
};

// The line texts the program books, and the keys older vouchers stored in their place.
constexpr std::array<LinePhrase, 12> kLinePhrases{{
    {"Cash/Bank received", "vi_cash_bank_received", "Cash/Bank received", "تم استلام النقد/البنك"},
    {"Receivable settled", "vi_receivable_settled", "Receivable settled", "تسوية ذمم العملاء"},
    {"Payable settled", "vi_payable_settled", "Payable settled", "تسوية الذمم الدائنة"},
    {"Cash/Bank paid", "vi_cash_bank_paid", "Cash/Bank paid", "تم دفع النقد/البنك"},
    {"Contra transfer in", "vi_contra_in", "Contra transfer in", "تحويل داخلي - وارد"},
    {"Contra transfer out", "vi_contra_out", "Contra transfer out", "تحويل داخلي - صادر"},
    {"Sales return / Credit note", "vi_sales_return_cn", "Sales return / Credit note", "مرتجع مبيعات / إشعار دائن"},
    {"Refund / Credit applied", "vi_refund_applied", "Refund / Credit applied", "استرداد / دائن مطبّق"},
    {"Debit note - amount recovered", "vi_dn_recovered", "Debit note - amount recovered", "إشعار مدين - مبلغ مسترد"},
    {"Payable adjusted", "vi_payable_adjusted", "Payable adjusted", "تعديل الذمم الدائنة"},
    {"Expense recorded", "vi_expense_recorded", "Expense recorded", "تسجيل مصروف"},
    {"Cash/Bank paid for expense", "vi_expense_cash_paid", "Cash/Bank paid for expense", "دفع نقدي/بنكي لمصروف"},
}};

// Compares the whole text, case included, so a phrase inside a longer sentence is no match. The
// empty optional lets the callers fall back to their own text with value_or.
std::optional<QString> lookUpLinePhrase(const AppLocalizations &l10n, const QString &text)
{
    for (const LinePhrase &p : kLinePhrases) {
        if (text == QString::fromUtf8(p.phrase) || text == QString::fromUtf8(p.key))
            return l10n.choose(QString::fromUtf8(p.english), QString::fromUtf8(p.arabic));
    }
    return std::nullopt;
}

} // namespace

QString localizeVoucherDescription(const AppLocalizations &l10n, const std::optional<QString> &description)
{
    if (!description || description->isEmpty())
        return QString();
    // The trailing space belongs to the prefix, so cutting its 12 characters from "Reversal of
    // RV-7" leaves "RV-7" with no gap in front.
    static const QString kReversalOf = QStringLiteral("Reversal of ");
    if (description->startsWith(kReversalOf))
        return l10n.choose(kReversalOf, QStringLiteral("عكس ")) + description->mid(kReversalOf.size());
    return *description;
}

QString localizeVoucherItemDescription(const AppLocalizations &l10n, const std::optional<QString> &description)
{
    if (!description || description->isEmpty())
        return QStringLiteral("—");
    static const QString kReversal = QStringLiteral("Reversal: ");
    if (description->startsWith(kReversal)) {
        const QString rest = description->mid(kReversal.size());
        // Prefix and remainder are translated apart: "Reversal: vi_payable_settled" gives the
        // translated prefix and then the phrase found by its key, while "Reversal: shop rent"
        // keeps "shop rent" as typed.
        return l10n.choose(kReversal, QStringLiteral("عكس: ")) + lookUpLinePhrase(l10n, rest).value_or(rest);
    }
    return lookUpLinePhrase(l10n, *description).value_or(*description);
}

} // namespace velmora
