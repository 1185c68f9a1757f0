// Statement descriptions in Arabic: whole-text lookups, whole-word phrase replacement in table
// order, the no-break spaces where Arabic meets other text, type labels and the line classes.
#include "features/contacts/data/statement_description_i18n.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// The expected texts are written with "~" for a no-break space.
QString nbsp(const char *utf8)
{
    // Since each "~" becomes U+00A0, a row cannot expect a literal tilde through this helper.
    // Ordinary spaces pass unchanged, so one expected text can hold both kinds, as "tax2
    // cash_1~بيع" does.
    return QString::fromUtf8(utf8).replace(QLatin1Char('~'), QChar(0x00A0));
}

} // namespace

// QTest runs each test slot once per row of the function with the same name plus "_data", so the
// two names have to change together. The texts go straight into static functions, with no setup
// between rows.
class StatementDescriptionI18nTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void localize_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("whole text, trimmed, any case") << QStringLiteral("  POS Sale Revenue ") << nbsp("إيراد~بيع~POS");
        // The known phrases are translated one after another while "#INV-0001" passes through in
        // capitals, so matching without regard to case must not lowercase the text that is
        // returned.
        QTest::newRow("phrases in order, the number keeps its case")
            << QStringLiteral("Payment for invoice #INV-0001 via cash") << nbsp("دفعة~لفاتورة~#INV-0001~عبر~نقدية");
        // "Discounted" and "Cashier" start with a known word but go on with more letters. Without
        // the whole-word rule they would come out half Arabic.
        QTest::newRow("a phrase inside a longer word is left") << QStringLiteral("Discounted items") << QStringLiteral("Discounted items");
        QTest::newRow("cash inside Cashier") << QStringLiteral("Cashier") << QStringLiteral("Cashier");
        QTest::newRow("space-ended phrases anywhere") << QStringLiteral("Paid by Omar to Sara")
                                                      << nbsp("مدفوع~بواسطة~Omar~إلى~Sara");
        QTest::newRow("reversal") << QStringLiteral("Reversal of RV-0003") << nbsp("عكس~القيد~RV-0003");
        // If a shorter phrase such as "POS Sale" were replaced first, the longer one around it
        // could no longer match. The order of the phrase table is therefore part of the behaviour.
        QTest::newRow("the longer phrase first") << QStringLiteral("API POS Sale (credit sale)") << nbsp("بيع~POS~آجل~عبر~الواجهة");
        // A digit or underscore counts as part of a word, so "tax2" and "cash_1" stay and "sale"
        // alone is translated. The space between the two untranslated words stays ordinary, while
        // the one that touches Arabic becomes no-break.
        QTest::newRow("a digit joins a word") << QStringLiteral("tax2 cash_1 sale") << nbsp("tax2 cash_1~بيع");
        QTest::newRow("nothing known, spaces kept") << QStringLiteral("Omar Ltd") << QStringLiteral("Omar Ltd");
        QTest::newRow("empty") << QString() << QString();
        // Spaces between two Arabic words are changed as well, even when the text arrives in
        // Arabic.
        QTest::newRow("already Arabic") << QStringLiteral("دفعة نقدية") << nbsp("دفعة~نقدية");
    }
    void localize()
    {
        QFETCH(QString, description);
        QFETCH(QString, arabic);
        // The comparison is exact, so an ordinary space where a no-break one is expected fails,
        // although the two look alike when printed.
        QCOMPARE(StatementDescriptionI18n::localize(description), arabic);
    }

    void voucherTypeLabel_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("purchase_pv") << QStringLiteral("purchase_pv") << QStringLiteral("فاتورة مشتريات");
        QTest::newRow("PURCHASE_RV") << QStringLiteral("PURCHASE_RV") << QStringLiteral("فاتورة مشتريات");
        QTest::newRow("PURCHASE_RETURN") << QStringLiteral("PURCHASE_RETURN") << QStringLiteral("مرتجع مشتريات");
        QTest::newRow("sales_return") << QStringLiteral("sales_return") << QStringLiteral("مرتجع مبيعات");
        QTest::newRow("POS_RV") << QStringLiteral("POS_RV") << QStringLiteral("فاتورة مبيعات");
        // "PURCHASE" has a label of its own, different from those of "PURCHASE_RV" and
        // "PURCHASE_RETURN", so a match on the prefix alone would give the wrong text.
        QTest::newRow("PURCHASE") << QStringLiteral("PURCHASE") << QStringLiteral("مشتريات");
        QTest::newRow("rv") << QStringLiteral("rv") << QStringLiteral("سند قبض");
        QTest::newRow("EV") << QStringLiteral("EV") << QStringLiteral("سند مصروفات");
        // A code without a label comes back in its original mixed case, so the case folding used
        // for the lookup must not reach the result.
        QTest::newRow("unknown kept as written") << QStringLiteral("xYz") << QStringLiteral("xYz");
    }
    void voucherTypeLabel()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(StatementDescriptionI18n::voucherTypeLabel(code), label);
    }

    void classify_data()
    {
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<QString>("kind");
        const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("receivable") << text("Sales - Accounts Receivable") << "ar_ap";
        QTest::newRow("cogs") << text("COGS - POS Sale #12") << "cogs";
        // Several rows also contain "POS Sale", yet the account named in front decides the class.
        // The stock, cost and tax checks must win over the one for sales.
        QTest::newRow("stock") << text("Inventory - POS Sale #12") << "stock";
        QTest::newRow("vat") << text("VAT Output - POS Sale #12") << "tax";
        QTest::newRow("bank") << text("Main Bank") << "cash";
        QTest::newRow("revenue") << text("Sales income") << "revenue";
        // The text holds both "Cash" and "payable". Testing for cash first would turn this line
        // into "cash".
        QTest::newRow("payable before cash") << text("Cash paid to payable") << "ar_ap";
        // Arabic text falls to "other" even when it means receivables, so classify needs the
        // English description and not the result of localize.
        QTest::newRow("Arabic") << text("ذمم مدينة") << "other";
        QTest::newRow("absent") << std::optional<QString>() << "other";
    }
    void classify()
    {
        QFETCH(std::optional<QString>, description);
        QFETCH(QString, kind);
        QCOMPARE(StatementDescriptionI18n::classify(description), kind);
    }
};

VELMORA_TEST_APPLESS_MAIN(StatementDescriptionI18nTest)
#include "tst_statement_description_i18n.moc"
