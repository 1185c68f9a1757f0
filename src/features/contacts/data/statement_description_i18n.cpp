/*
 * Turns English voucher descriptions into Arabic, names voucher type codes and sorts descriptions
 * into rough account classes. A description is first looked up whole; failing that, the phrase
 * table is swept over it in order, each phrase working on what the earlier ones left. The sweep
 * keeps two copies of the text, one as written and one in lower case, and finds its hits in the
 * second while changing both, so their positions must stay equal throughout. Type codes and
 * classes are decided by ordered tests in which the first match wins, so moving a test or a table
 * row can change results.
 */
#include "features/contacts/data/statement_description_i18n.h"

#include <QHash>
#include <QStringList>

#include <utility>
#include <vector>

namespace velmora {

namespace {

// A whole description, trimmed and in lower case, and its Arabic text.
const std::vector<std::pair<QString, QString>> kExact = {
    {QStringLiteral("pos sale revenue"), QStringLiteral("إيراد بيع POS")},
    {QStringLiteral("pos sale cogs"), QStringLiteral("تكلفة البضاعة المباعة")},
    {QStringLiteral("pos sale inventory reduction"), QStringLiteral("نقص المخزون نتيجة البيع")},
    {QStringLiteral("payable settled"), QStringLiteral("تسوية ذمة دائنة")},
    {QStringLiteral("receivable settled"), QStringLiteral("تسوية ذمة مدينة")},
    {QStringLiteral("cash/bank paid"), QStringLiteral("دفع نقدي/بنكي")},
    {QStringLiteral("cash/bank received"), QStringLiteral("قبض نقدي/بنكي")},
    {QStringLiteral("purchase - accounts payable"), QStringLiteral("مشتريات — حساب ذمم دائنة")},
    {QStringLiteral("sales - accounts receivable"), QStringLiteral("مبيعات — حساب ذمم مدينة")},
    {QStringLiteral("sales return - accounts receivable"), QStringLiteral("مرتجع مبيعات — ذمم مدينة")},
    {QStringLiteral("purchase return - accounts payable"), QStringLiteral("مرتجع مشتريات — ذمم دائنة")},
    {QStringLiteral("credit sale"), QStringLiteral("بيع آجل")},
    {QStringLiteral("cash sale"), QStringLiteral("بيع نقدي")},
    {QStringLiteral("partial payment"), QStringLiteral("دفعة جزئية")},
};

// Applied in this order, each to what the ones before it left: a longer phrase comes before every
// phrase it contains. Spaces in a phrase are part of it.
const std::vector<std::pair<QString, QString>> kPhrases = {
    {QStringLiteral("api pos sale (credit sale)"), QStringLiteral("بيع POS آجل عبر الواجهة")},
    {QStringLiteral("api pos sale (cash sale)"), QStringLiteral("بيع POS نقدي عبر الواجهة")},
    {QStringLiteral("pos sale (partial payment)"), QStringLiteral("بيع POS (دفعة جزئية)")},
    {QStringLiteral("pos (partial payment)"), QStringLiteral("POS (دفعة جزئية)")},
    {QStringLiteral("credit (pos/receivable)"), QStringLiteral("آجل (POS/ذمة مدينة)")},
    {QStringLiteral("api pos sale"), QStringLiteral("بيع POS")},
    {QStringLiteral("reversal of"), QStringLiteral("عكس القيد")},
    {QStringLiteral("reversed by"), QStringLiteral("عُكس بواسطة")},
    {QStringLiteral("reversed at"), QStringLiteral("تم العكس في")},
    {QStringLiteral("adjustment for"), QStringLiteral("تعديل لـ")},
    {QStringLiteral("adjustment"), QStringLiteral("تعديل")},
    {QStringLiteral("opening balance"), QStringLiteral("رصيد افتتاحي")},
    {QStringLiteral("supplier payment for invoice"), QStringLiteral("دفعة للمورد لفاتورة")},
    {QStringLiteral("customer payment for invoice"), QStringLiteral("دفعة من عميل لفاتورة")},
    {QStringLiteral("supplier payment"), QStringLiteral("دفعة للمورد")},
    {QStringLiteral("customer payment"), QStringLiteral("دفعة من عميل")},
    {QStringLiteral("employee payment"), QStringLiteral("دفعة لموظف")},
    {QStringLiteral("employee salary"), QStringLiteral("راتب موظف")},
    {QStringLiteral("payment to supplier"), QStringLiteral("دفعة للمورد")},
    {QStringLiteral("payment from customer"), QStringLiteral("دفعة من عميل")},
    {QStringLiteral("payment for invoice"), QStringLiteral("دفعة لفاتورة")},
    {QStringLiteral("purchase invoice"), QStringLiteral("فاتورة مشتريات")},
    {QStringLiteral("sales invoice"), QStringLiteral("فاتورة مبيعات")},
    {QStringLiteral("sales return"), QStringLiteral("مرتجع مبيعات")},
    {QStringLiteral("purchase return"), QStringLiteral("مرتجع مشتريات")},
    {QStringLiteral("credit note"), QStringLiteral("إشعار دائن")},
    {QStringLiteral("debit note"), QStringLiteral("إشعار مدين")},
    {QStringLiteral("journal entry"), QStringLiteral("قيد يومية")},
    {QStringLiteral("journal voucher"), QStringLiteral("قيد يومية")},
    {QStringLiteral("receipt voucher"), QStringLiteral("سند قبض")},
    {QStringLiteral("payment voucher"), QStringLiteral("سند صرف")},
    {QStringLiteral("expense voucher"), QStringLiteral("سند مصروفات")},
    {QStringLiteral("accounts payable"), QStringLiteral("ذمم دائنة")},
    {QStringLiteral("accounts receivable"), QStringLiteral("ذمم مدينة")},
    {QStringLiteral("inventory reduction"), QStringLiteral("نقص المخزون")},
    {QStringLiteral("sale revenue"), QStringLiteral("إيراد بيع")},
    {QStringLiteral("sale cogs"), QStringLiteral("تكلفة البضاعة المباعة")},
    {QStringLiteral("cost of goods sold"), QStringLiteral("تكلفة البضاعة المباعة")},
    {QStringLiteral("cogs"), QStringLiteral("تكلفة البضاعة المباعة")},
    {QStringLiteral("order #"), QStringLiteral("طلب #")},
    {QStringLiteral("order no"), QStringLiteral("طلب رقم")},
    {QStringLiteral("invoice #"), QStringLiteral("فاتورة #")},
    {QStringLiteral("invoice no"), QStringLiteral("فاتورة رقم")},
    {QStringLiteral("via "), QStringLiteral("عبر ")},
    {QStringLiteral("through "), QStringLiteral("عبر ")},
    {QStringLiteral("for "), QStringLiteral("لـ ")},
    {QStringLiteral(" by "), QStringLiteral(" بواسطة ")},
    {QStringLiteral(" to "), QStringLiteral(" إلى ")},
    {QStringLiteral(" from "), QStringLiteral(" من ")},
    {QStringLiteral("partial payment"), QStringLiteral("دفعة جزئية")},
    {QStringLiteral("partial"), QStringLiteral("جزئي")},
    {QStringLiteral("full payment"), QStringLiteral("دفع كامل")},
    {QStringLiteral("supplier"), QStringLiteral("المورد")},
    {QStringLiteral("customer"), QStringLiteral("العميل")},
    {QStringLiteral("employee"), QStringLiteral("الموظف")},
    {QStringLiteral("receivable"), QStringLiteral("ذمة مدينة")},
    {QStringLiteral("payable"), QStringLiteral("ذمة دائنة")},
    {QStringLiteral("revenue"), QStringLiteral("إيراد")},
    {QStringLiteral("inventory"), QStringLiteral("المخزون")},
    {QStringLiteral("settled"), QStringLiteral("تمت تسويته")},
    {QStringLiteral("settle"), QStringLiteral("تسوية")},
    {QStringLiteral("credit"), QStringLiteral("آجل")},
    {QStringLiteral("discount"), QStringLiteral("خصم")},
    {QStringLiteral("refund"), QStringLiteral("استرداد")},
    {QStringLiteral("payment"), QStringLiteral("دفعة")},
    {QStringLiteral("receipt"), QStringLiteral("قبض")},
    {QStringLiteral("paid"), QStringLiteral("مدفوع")},
    {QStringLiteral("received"), QStringLiteral("مقبوض")},
    {QStringLiteral("cash/bank"), QStringLiteral("نقدي/بنكي")},
    {QStringLiteral("cash"), QStringLiteral("نقدية")},
    {QStringLiteral("bank"), QStringLiteral("بنك")},
    {QStringLiteral("tax"), QStringLiteral("ضريبة")},
    {QStringLiteral("sale"), QStringLiteral("بيع")},
    {QStringLiteral("purchase"), QStringLiteral("شراء")},
    {QStringLiteral("opening"), QStringLiteral("افتتاحي")},
    {QStringLiteral("closing"), QStringLiteral("ختامي")},
};

// Knows lower case Latin letters only, so it must be given text from the lower case copy: a
// capital would count as a word boundary. Arabic letters are not word characters either, so a
// phrase right beside an already replaced one can still match.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Tests for the whole Arabic block, so Arabic digits and punctuation such as the Arabic comma
// count as letters here too.
bool isArabicLetter(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x0600 && u <= 0x06FF;
}

// Lower case one UTF-16 unit at a time, so that every position in it is the same position in the
// text it came from.
QString lowerInPlace(QString text)
{
    // QString::toLower() can change the length of a text, as the dotted capital İ may become two
    // units. That would shift every later position, so each unit is mapped alone.
    for (QChar &c : text)
        c = c.toLower();
    return text;
}

// Keys are compared with a trimmed, lower case description, so an entry of kExact written with a
// capital or an outer space would not be found. If a key is listed twice, the later entry wins.
const QHash<QString, QString> &exactTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto &[english, arabic] : kExact)
            t.insert(english, arabic);
        return t;
    }();
    return table;
}

// One row of kPhrases with what the sweep needs worked out beforehand. arabicLower has the same
// length as arabic, which keeps the two copies of a text aligned after a replacement. wordStart
// and wordEnd say whether an end of the phrase needs a boundary: "order #" needs one before the
// "o" but none after the "#", so it matches in "order #12"; " by " brings its own spaces and needs
// neither.
struct Phrase {
    QString english;
    QString arabic;
    QString arabicLower;
    bool wordStart;
    bool wordEnd;
};

// Keeps the order of kPhrases, on which the sweep depends. A phrase must not be empty, since its
// first and last characters are read here.
const std::vector<Phrase> &phraseTable()
{
    static const std::vector<Phrase> table = [] {
        std::vector<Phrase> t;
        t.reserve(kPhrases.size());
        for (const auto &[english, arabic] : kPhrases)
            t.push_back({english, arabic, lowerInPlace(arabic), isWordChar(english.front()), isWordChar(english.back())});
        return t;
    }();
    return table;
}

// Replaces each whole-word hit of one phrase in both copies. On entry and after every step, lower
// must be the same length as text, unit for unit. For "tax" in "taxes", the hit at 0 is followed
// by "e", a word character, so it is passed over; in "tax 5" a space follows and the word is
// replaced.
void replaceWholeWords(QString &text, QString &lower, const Phrase &p)
{
    const qsizetype length = p.english.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype hit = lower.indexOf(p.english, from);
        if (hit < 0)
            return;
        // The start and the end of the text count as a space, so a phrase there is still a whole
        // word.
        const QChar before = hit > 0 ? lower.at(hit - 1) : QChar(u' ');
        const QChar after = hit + length < lower.size() ? lower.at(hit + length) : QChar(u' ');
        if ((p.wordStart && isWordChar(before)) || (p.wordEnd && isWordChar(after))) {
            // Moves on by one unit, not by the phrase's length, so that a hit overlapping the
            // rejected one is still found. Without the step the same hit would come back forever.
            from = hit + 1;
            continue;
        }
        // Both copies change at the same position and by the same length; changing only one would
        // make every later hit land in the wrong place.
        text.replace(hit, length, p.arabic);
        lower.replace(hit, length, p.arabicLower);
        // Resumes after the inserted Arabic, so a phrase is not searched for inside its own
        // replacement.
        from = hit + p.arabic.size();
    }
}

// Swaps single units and leaves the length alone. In "بيع POS 12" the space before POS touches an
// Arabic letter and becomes no-break, while the one before 12 stays plain, so the line can still
// wrap there.
QString keepTogether(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u' ')
            continue;
        const bool arabicBefore = i > 0 && isArabicLetter(text.at(i - 1));
        const bool arabicAfter = i + 1 < text.size() && isArabicLetter(text.at(i + 1));
        if (arabicBefore || arabicAfter)
            out[i] = QChar(0x00A0);
    }
    return out;
}

} // namespace

// Traced with "POS Sale #12": the exact table has no such text, so the phrases are tried; "sale"
// matches between two spaces and gives "POS بيع #12", and keepTogether then binds both spaces, as
// each touches an Arabic letter.
QString StatementDescriptionI18n::localize(const QString &description)
{
    if (description.isEmpty())
        return description;
    // The lookup ignores case and outer spaces, and a match returns the table's text without those
    // spaces; the phrase sweep below keeps them.
    const auto found = exactTable().constFind(description.trimmed().toLower());
    if (found != exactTable().constEnd())
        return keepTogether(*found);
    QString text = description;
    QString lower = lowerInPlace(text);
    // In "Payment for invoice 7" the phrase "payment for invoice" is taken as one. Were "payment"
    // tried first, the longer phrase would no longer be there to match.
    for (const Phrase &p : phraseTable())
        replaceWholeWords(text, lower, p);
    return keepTogether(text);
}

// Goes from the narrow tests to the broad ones, then to the short codes, which must match in full.
QString StatementDescriptionI18n::voucherTypeLabel(const QString &typeCode, bool arabic)
{
    const auto pick = [arabic](const char *english, QString arabicText) -> QString {
        return arabic ? arabicText : QString::fromLatin1(english);
    };
    const QString u = typeCode.toUpper();
    // PURCHASE_RV may stand anywhere in the code, but PURCHASE_PV must be the whole code; with
    // anything added, the latter falls through to the purchase tests below.
    if (u.contains(u"PURCHASE_RV") || u == u"PURCHASE_PV")
        return pick("Purchase Invoice", QStringLiteral("فاتورة مشتريات"));
    // Must come before the plain PURCHASE test, or "PURCHASE_RETURN" would read as "Purchases".
    if (u.contains(u"PURCHASE") && u.contains(u"RETURN"))
        return pick("Purchase Return", QStringLiteral("مرتجع مشتريات"));
    if (u.contains(u"SALES") && u.contains(u"RETURN"))
        return pick("Sales Return", QStringLiteral("مرتجع مبيعات"));
    // SALES and SALE count only as the whole code, so one like "SALES_X" is not labelled an
    // invoice and comes back as given.
    if (u.contains(u"POS_RV") || u == u"SALES" || u == u"SALE")
        return pick("Sales Invoice", QStringLiteral("فاتورة مبيعات"));
    if (u.contains(u"PURCHASE"))
        return pick("Purchases", QStringLiteral("مشتريات"));
    struct Code {
        const char *code, *english;
        QString arabic;
    };
    static const Code kCodes[] = {
        {"RV", "Receipt Voucher", QStringLiteral("سند قبض")},  {"PV", "Payment Voucher", QStringLiteral("سند صرف")},
        {"JV", "Journal Entry", QStringLiteral("قيد يومية")},  {"CV", "Cash Voucher", QStringLiteral("سند نقدي")},
        {"CN", "Credit Note", QStringLiteral("إشعار دائن")},   {"DN", "Debit Note", QStringLiteral("إشعار مدين")},
        {"EV", "Expense Voucher", QStringLiteral("سند مصروفات")},
    };
    for (const Code &c : kCodes) {
        if (u == QLatin1String(c.code))
            return pick(c.english, c.arabic);
    }
    // Gives back the caller's text with its own case, not the upper case copy used for matching.
    return typeCode;
}

// Looks for each word anywhere in the text, unlike localize, so "payables" also counts as
// "payable". The first class with a hit wins: "Receivable tax" is ar_ap, not tax, as that class is
// tried first.
QString StatementDescriptionI18n::classify(const std::optional<QString> &description)
{
    // Tried in this order; "receivable" and "payable" hold their "accounts ..." forms.
    static const std::vector<std::pair<QString, QStringList>> kClasses = {
        {arAp, {QStringLiteral("receivable"), QStringLiteral("payable")}},
        {QStringLiteral("cogs"), {QStringLiteral("cogs"), QStringLiteral("cost of goods")}},
        {QStringLiteral("stock"), {QStringLiteral("inventory")}},
        {QStringLiteral("revenue"), {QStringLiteral("revenue"), QStringLiteral("sales income")}},
        {QStringLiteral("tax"), {QStringLiteral("tax"), QStringLiteral("vat")}},
        {QStringLiteral("cash"), {QStringLiteral("cash"), QStringLiteral("bank")}},
    };
    const QString l = description.value_or(QString()).toLower();
    for (const auto &[key, words] : kClasses)
        for (const QString &word : words)
            if (l.contains(word))
                return key;
    return other;
}

} // namespace velmora
