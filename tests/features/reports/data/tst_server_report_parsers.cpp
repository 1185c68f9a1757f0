// The server's report objects read into the reports' figures: account names in their several
// forms, the aging rows' candidate members, the flags taken only as JSON true, the daily rows, and
// members of the wrong kind failing the pull.
#include "core/db/database_test_support.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/report_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON; callers pass
// literals. QString::fromUtf8 keeps Arabic names in those literals intact.
Json json(const char *text)
{
    return *parseJson(QString::fromUtf8(text));
}

// Puts the name and all six amounts on one line, from the current bucket through the oldest to the
// total, so a single text comparison covers a whole row and a mismatch shows which bucket is off.
QString agingRow(const AgingEntry &e)
{
    return e.contactName + QStringLiteral(": ")
           + QStringList{reportAmountText(e.current), reportAmountText(e.days1To30), reportAmountText(e.days31To60),
                         reportAmountText(e.days61To90), reportAmountText(e.days90Plus), reportAmountText(e.total)}
                 .join(u' ');
}

// Only ServerReportShapeError counts as the expected failure. Any other exception leaves this
// function uncaught, and a parse that returns normally gives false, so neither can pass for a
// shape error.
bool failsWithShapeError(const std::function<void()> &parse)
{
    try {
        parse();
    } catch (const ServerReportShapeError &) {
        return true;
    }
    return false;
}

} // namespace

class ServerReportParsersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. dailySalesDays builds its current time from local parts and
    // prints days in local time, so the zone has to be fixed before any row runs.
    void initTestCase() { pinReportTimeZone(); }

    // The account column holds the whole account object rather than the name alone, because the
    // parser also looks at the sibling member account_name_ar.
    void accountNames_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("english");
        // Optional, so that an absent Arabic name is told apart from an empty one.
        QTest::addColumn<std::optional<QString>>("arabic");
        QTest::addColumn<QString>("name");
        QTest::newRow("an object") << "{\"account_name\":{\"en\":\"Cash\",\"ar\":\"نقد\"}}" << "Cash" << std::optional<QString>("نقد") << "Cash";
        // The member is a JSON text whose content is itself an object, hence the doubled escapes;
        // it must read the same as the nested object in the row above.
        QTest::newRow("a text holding an object")
            << "{\"account_name\":\"{\\\"en\\\":\\\"Bank\\\",\\\"ar\\\":\\\"بنك\\\"}\"}" << "Bank" << std::optional<QString>("بنك") << "Bank";
        QTest::newRow("a plain text") << "{\"account_name\":\"Sales\"}" << "Sales" << std::optional<QString>() << "Sales";
        // The leading brace invites a second parse, which fails. The text is then kept whole as
        // the English name instead of raising an error.
        QTest::newRow("a text that only looks like an object")
            << "{\"account_name\":\"{not json\"}" << "{not json" << std::optional<QString>() << "{not json";
        QTest::newRow("the separate Arabic name wins")
            << "{\"account_name\":{\"en\":\"Cash\",\"ar\":\"old\"},\"account_name_ar\":\"الصندوق\"}" << "Cash" << std::optional<QString>("الصندوق")
            << "Cash";
        // The English member stays empty; only name() falls back to the Arabic text.
        QTest::newRow("only Arabic: the name is the Arabic one")
            << "{\"account_name\":{\"ar\":\"إيجار\"}}" << "" << std::optional<QString>("إيجار") << "إيجار";
        QTest::newRow("no name") << "{\"account_code\":\"1110\"}" << "" << std::optional<QString>() << "";
        // A number as account_name reads as no name at all, whereas a number as account_name_ar
        // fails the pull, as anArabicNameOfAnotherKindFails checks.
        QTest::newRow("a name of another kind") << "{\"account_name\":12}" << "" << std::optional<QString>() << "";
    }
    void accountNames()
    {
        QFETCH(QString, account);
        QFETCH(QString, english);
        QFETCH(std::optional<QString>, arabic);
        QFETCH(QString, name);
        const LocalizedName got = parseLocalizedName(*parseJson(account));
        QCOMPARE(got.english, english);
        QCOMPARE(got.arabic, arabic);
        QCOMPARE(got.name(), name);
    }

    void anArabicNameOfAnotherKindFails()
    {
        QVERIFY(failsWithShapeError([] { parseLocalizedName(json("{\"account_name\":\"Cash\",\"account_name_ar\":5}")); }));
    }

    void agingRowsTakeTheFirstReadableCandidate()
    {
        // Each figure has several candidate members, and one that is null or unreadable passes the
        // turn to the next. For Dana, the null days_31_60 gives way to 31_60 and becomes 3, the
        // text "soon" gives way to bucket_61_90 and becomes 4, while the text "20.5" is read as a
        // number. Finn lacks every bucket, so those are zero, yet the total of -7 stands. The list
        // element that is a plain text is skipped, and the empty supplier object lets Gus be named
        // by the row's own name.
        const Json data = json("{\"aging\":["
            "{\"customer\":{\"name\":\"Dana\"},\"current_amount\":10,\"days_1_30\":\"20.5\",\"days_31_60\":null,\"31_60\":3,"
             "\"days_61_90\":\"soon\",\"bucket_61_90\":4,\"days_over_90\":5,\"total\":42.5},"
            "{\"contact_name\":{\"en\":\"Eve\",\"ar\":\"إيف\"},\"current\":\"1\",\"1_30\":2,\"bucket_31_60\":3,\"61_90\":4,\"90_plus\":5,\"total_outstanding\":15},"
            "{\"name\":\"{\\\"en\\\":\\\"Finn\\\"}\",\"total\":-7},"
            "\"not a row\","
            "{\"supplier\":{},\"name\":\"Gus\"}"
        "]}");
        const AgingReportData got = ServerReports::aging(data, AgingType::payables);
        QStringList rows;
        for (const AgingEntry &e : got.entries)
            rows << agingRow(e);
        // Eve's row carries both languages and comes out under the Arabic name, so contact names
        // do not prefer English the way LocalizedName::name() does for accounts.
        QCOMPARE(rows, (QStringList{"Dana: 10.00 20.50 3.00 4.00 5.00 42.50", "إيف: 1.00 2.00 3.00 4.00 5.00 15.00",
                                    "Finn: 0.00 0.00 0.00 0.00 0.00 -7.00", "Gus: 0.00 0.00 0.00 0.00 0.00 0.00"}));
        QCOMPARE(got.type, AgingType::payables);
        // The totals are added up from the rows, since the data sends none: 42.50 + 15.00 - 7.00 +
        // 0.00 = 50.50, and for the current bucket 10.00 + 1.00 = 11.00.
        QCOMPARE(reportAmountText(got.grandTotal), QStringLiteral("50.50"));
        QCOMPARE(reportAmountText(got.totalCurrent), QStringLiteral("11.00"));
    }

    void agingRowsComeFromTheFirstListPresent_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("rows");
        // With both lists present only data is read: one row, neither the two of entries nor the
        // three of both together.
        QTest::newRow("data before entries") << "{\"data\":[{\"total\":1}],\"entries\":[{\"total\":1},{\"total\":2}]}" << 1;
        QTest::newRow("entries") << "{\"entries\":[{\"total\":1},{\"total\":2}]}" << 2;
        // No list at all means an empty report, not a shape error; compare the row "aging rows not
        // a list" below, where the member exists but is a text.
        QTest::newRow("none") << "{\"totals\":{}}" << 0;
    }
    void agingRowsComeFromTheFirstListPresent()
    {
        QFETCH(QString, data);
        QFETCH(int, rows);
        QCOMPARE(int(ServerReports::aging(*parseJson(data), AgingType::receivables).entries.size()), rows);
    }

    void trialBalanceIsBalancedOnlyWhenTheServerSaysTrue_data()
    {
        // A raw JSON fragment pasted into the report in place of %1, so the quoted value is a JSON
        // text and the bare one a JSON boolean.
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("balanced");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("the text true") << "\"true\"" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("null") << "null" << false;
    }
    void trialBalanceIsBalancedOnlyWhenTheServerSaysTrue()
    {
        QFETCH(QString, flag);
        QFETCH(bool, balanced);
        // The debit total of 12.25 and the credit total of 12 differ on purpose. With the flag
        // true the report must still say balanced, which shows that the flag is taken from the
        // server and not worked out from the totals. The account code is sent as a number and must
        // come out as the text 1110.
        const QString text = QStringLiteral("{\"entries\":[{\"account_code\":1110,\"account_name\":\"Cash\",\"debit_balance\":12.25,"
                                            "\"credit_balance\":0}],\"total_debit\":12.25,\"total_credit\":12,\"is_balanced\":%1}")
                                 .arg(flag);
        const TrialBalanceData got = ServerReports::trialBalance(*parseJson(text));
        QCOMPARE(got.isBalanced, balanced);
        QCOMPARE(got.entries.size(), size_t(1));
        QCOMPARE(got.entries.front().accountCode, QStringLiteral("1110"));
        // The server's own totals, as sent.
        QCOMPARE(reportAmountText(got.totalDebit), QStringLiteral("12.25"));
        QCOMPARE(reportAmountText(got.totalCredit), QStringLiteral("12.00"));
    }

    void membersOfTheWrongKindFail_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("data");
        QTest::newRow("entries not a list") << "trial" << "{\"entries\":{\"a\":1}}";
        // Balances here must be JSON numbers, unlike the aging amounts, where a numeric text such
        // as "20.5" is accepted.
        QTest::newRow("a balance as text") << "trial" << "{\"entries\":[{\"debit_balance\":\"12\"}]}";
        QTest::newRow("a total as text") << "sheet" << "{\"total_assets\":\"100\"}";
        QTest::newRow("aging rows not a list") << "aging" << "{\"data\":\"none\"}";
        QTest::newRow("profit and loss amount of another kind") << "profit" << "{\"revenue_accounts\":[{\"amount\":[1]}]}";
        QTest::newRow("a count as text") << "daily" << "{\"daily\":[{\"sale_date\":\"2025-03-01\",\"voucher_count\":\"3\"}]}";
        // A valid JSON number, but far beyond what a 64-bit count can hold, so it has to be
        // refused before any conversion to an integer.
        QTest::newRow("a count too large") << "daily" << "{\"totals\":{\"voucher_count\":1e300}}";
        QTest::newRow("totals not an object") << "daily" << "{\"totals\":[1]}";
    }
    void membersOfTheWrongKindFail()
    {
        QFETCH(QString, which);
        QFETCH(QString, data);
        const Json parsed = *parseJson(data);
        // The first column picks the parser, and any name not listed goes to dailySales. The
        // parsed reports are thrown away because only the exception matters.
        QVERIFY(failsWithShapeError([&] {
            if (which == u"trial")
                ServerReports::trialBalance(parsed);
            else if (which == u"sheet")
                ServerReports::balanceSheet(parsed);
            else if (which == u"aging")
                ServerReports::aging(parsed, AgingType::receivables);
            else if (which == u"profit")
                ServerReports::profitLoss(parsed);
            else
                ServerReports::dailySales(parsed, QDateTime::currentDateTime());
        }));
    }

    void balanceSheetAndProfitLossTakeTheServersFigures()
    {
        // The figures add up, 900 = 100 + 750 + 50, while the flag says false, so the last check
        // fails if the parser ever works the flag out itself. No equity accounts are sent either:
        // the list stays empty and total_equity is still 750.
        const BalanceSheetData sheet = ServerReports::balanceSheet(json("{"
            "\"asset_accounts\":[{\"account_code\":\"1110\",\"account_name\":{\"en\":\"Cash\"},\"balance\":900}],"
            "\"liability_accounts\":[{\"account_code\":\"2100\",\"account_name\":\"Loan\",\"balance\":100}],"
            "\"total_assets\":900,\"total_liabilities\":100,\"total_equity\":750,\"net_profit\":50,\"is_balanced\":false}"));
        QCOMPARE(sheet.assets.size(), size_t(1));
        QCOMPARE(sheet.assets.front().accountName, QStringLiteral("Cash"));
        QVERIFY(sheet.equity.empty());
        QCOMPARE(reportAmountText(sheet.totalEquity), QStringLiteral("750.00"));
        QCOMPARE(reportAmountText(sheet.netIncome), QStringLiteral("50.00"));
        QVERIFY(!sheet.isBalanced);

        // Revenue less expenses would be 180; the 175 sent tells the server's own figure apart
        // from a computed one.
        const ProfitLossData pl = ServerReports::profitLoss(json("{"
            "\"revenue_accounts\":[{\"account_code\":\"4100\",\"account_name\":\"Sales\",\"amount\":300}],"
            "\"expense_accounts\":[{\"account_code\":\"5100\",\"account_name\":\"Rent\",\"amount\":120}],"
            "\"total_revenue\":300,\"total_expenses\":120,\"net_profit\":175}"));
        QCOMPARE(pl.revenues.front().accountName, QStringLiteral("Sales"));
        QCOMPARE(pl.expenses.front().accountCode, QStringLiteral("5100"));
        // The server's net profit stands even when it is not the difference.
        QCOMPARE(reportAmountText(pl.netProfit), QStringLiteral("175.00"));
    }

    void dailySalesDays_data()
    {
        QTest::addColumn<QString>("data");
        // Each day reads as local date and time, order count, sales and average order value; the
        // totals column reads as orders/sales/average.
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("totals");
        // The count of 9 and sales of 999.00 come from the server, but the average comes from the
        // days: (100 + 50.50) / (4 + 1) = 30.10, not 999 / 9 = 111.00. The days keep the order in
        // which they were sent.
        QTest::newRow("totals from the server, average from the days")
            << "{\"daily\":[{\"sale_date\":\"2025-03-02\",\"net_revenue\":100,\"voucher_count\":4},"
                            "{\"sale_date\":\"2025-03-01 00:00:00\",\"net_revenue\":50.5,\"voucher_count\":1}],"
                   "\"totals\":{\"net_revenue\":999,\"voucher_count\":9}}"
            << QStringList{"2025-03-02 00:00 4 100.00 25.00", "2025-03-01 00:00 1 50.50 50.50"} << "9/999.00/30.10";
        // The second entry has no sale_date and is dropped, so its 70 does not reach the totals:
        // 10.00 over 2 orders gives 5.00.
        QTest::newRow("no totals: the days' own")
            << "{\"daily\":[{\"sale_date\":\"2025-03-02\",\"net_revenue\":10,\"voucher_count\":2},{\"net_revenue\":70}]}"
            << QStringList{"2025-03-02 00:00 2 10.00 5.00"} << "2/10.00/5.00";
        // An unreadable date is kept, unlike a missing one, and takes the time passed in by the
        // test. With no voucher_count the count is 0 and the average is 0.00 rather than a
        // division by zero.
        QTest::newRow("a date that does not parse is now")
            << "{\"daily\":[{\"sale_date\":\"someday\",\"net_revenue\":8}]}" << QStringList{"2025-03-20 09:00 0 8.00 0.00"} << "0/8.00/0.00";
        QTest::newRow("no days") << "{}" << QStringList{} << "0/0.00/0.00";
    }
    void dailySalesDays()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, days);
        QFETCH(QString, totals);
        // The current time is an argument, which makes the fallback date predictable: 2025-03-20
        // 09:00 local.
        const DailySalesData got = ServerReports::dailySales(*parseJson(data), local(2025, 3, 20, 9));
        QStringList rows;
        for (const DailySalesEntry &e : got.days)
            rows << QStringList{e.saleDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), QString::number(e.orderCount),
                                reportAmountText(e.totalSales), reportAmountText(e.averageOrderValue)}
                        .join(u' ');
        QCOMPARE(rows, days);
        QCOMPARE(QString::number(got.totalOrders) + QLatin1Char('/') + reportAmountText(got.totalSales) + QLatin1Char('/')
                     + reportAmountText(got.averageOrderValue),
                 totals);
    }
};

VELMORA_TEST_MAIN(ServerReportParsersTest)
#include "tst_server_report_parsers.moc"
