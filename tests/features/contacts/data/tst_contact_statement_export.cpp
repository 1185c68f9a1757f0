// A contact's statement as documents: the workbook read back from its parts, the PDF read back
// with poppler's tools (text, pages, the sizes its one-page layout chose), the shared texts both
// documents print, the font slots after a failed read, and what sharing writes and hands on.
#include "core/db/database_test_support.h"
#include "core/utils/formatters.h"
#include "features/contacts/data/contact_statement_export_service.h"
#include "features/contacts/data/contact_statement_pdf.h"
#include "features/contacts/data/file_share_sheet.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Stands in for the platform's share sheet: it keeps each request and reads the file at the moment
// it is handed over, so a test can check both without any dialog. With `fail` set it throws
// instead of reporting success.
class RecordingShareSheet final : public FileShareSheet {
public:
    std::vector<Request> requests;
    // The shared file's bytes as they were during the last call. Reading them there means a check
    // does not depend on the file still existing afterwards.
    QByteArray seen;
    bool fail = false;
    QCoro::Task<bool> share(Request request) override
    {
        // The file is read before `request` is moved into the list, since the move may leave its
        // path empty.
        QFile f(request.filePath);
        if (f.open(QIODevice::ReadOnly))
            seen = f.readAll();
        // Recorded before the failure is raised, so a test of a failed share can still look at
        // what was asked for.
        requests.push_back(std::move(request));
        // The `co_return` below makes this function a coroutine, so the exception is kept in the
        // task and reaches whoever awaits it.
        if (fail)
            throw ShareException(QStringLiteral("no space left"));
        co_return true;
    }
};

// Both tools must be on the path. The PDF tests skip when either is missing, even those that call
// only pdftotext.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

// Runs a tool to its end and gives back its standard output. A failure comes back as text too, so
// the caller's failed match can print the tool's own error message.
QString run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // The wait is at most 30 seconds. It also returns false when the program could not be started,
    // so that case ends in the failure text as well.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Extracted Arabic comes in presentation forms between direction marks; compare plain letters.
QString plain(const QString &text)
{
    // Direction marks, embeddings and isolates, and white space too: word gaps do not count in a
    // comparison, so the expected text has to go through `plain` as well.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s]"));
    // Compatibility normalisation (NFKC) turns the positional letter shapes a PDF font uses back
    // into the base letters typed in this source.
    return text.normalized(QString::NormalizationForm_KC).remove(marks);
}

// A customer and not a supplier, so a positive balance reads "Owed to us". The phone number
// matters to two tests: its leading plus must be kept as text in the workbook, and its groups must
// keep their order in the Arabic PDF.
Contact ali()
{
    Contact c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("Ali Hassan");
    c.phone = QStringLiteral("+49 30 1234");
    c.isCustomer = true;
    return c;
}

// Builds `count` lines that alternate a debit of 100.5 with a credit of 40 and carry a running
// balance. Three lines give balances of 100.5, 60.5 and 161, the last of which the workbook test
// looks for in F11.
std::vector<StatementEntry> lines(int count)
{
    std::vector<StatementEntry> out;
    double balance = 0;
    for (int i = 0; i < count; ++i) {
        StatementEntry e;
        e.date = QDateTime(QDate(2024, 3, 1).addDays(i % 28), QTime(10, 0), Qt::LocalTime);
        // Padded to four digits: the 80th line is V-0080, which the multi-page test takes as proof
        // that the last line was printed.
        e.voucherNumber = QStringLiteral("V-%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        // The first description looks like a formula, so the workbook test can see that it is
        // stored as text.
        e.description = i == 0 ? QStringLiteral("=SUM(A1)") : QStringLiteral("Sale %1").arg(i + 1);
        // A line the statement translated: its Arabic beside what was written.
        if (i == 2) {
            // The written text is copied before the Arabic replaces it. The English workbook must
            // then show "Sale 3" and not the translation.
            e.writtenDescription = e.description;
            e.description = QStringLiteral("بيع 3");
        }
        e.debit = i % 2 == 0 ? 100.5 : 0.0;
        e.credit = i % 2 == 0 ? 0.0 : 40.0;
        balance += e.debit - e.credit;
        e.balance = balance;
        out.push_back(e);
    }
    return out;
}

} // namespace

// Each test builds a document through the service, saves the bytes in the test environment's
// folder and reads them back with an outside tool, so what is checked is what another program
// finds in the file.
class ContactStatementExportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared with the service, so a test can set `fail` or read the requests while the service
    // holds the same object.
    std::shared_ptr<RecordingShareSheet> _sheet;
    std::unique_ptr<ContactStatementExportService> _service;

    // Writes the bytes under the environment's root and returns the full path, or an empty string
    // when the file cannot be opened or is written short.
    QString save(const QByteArray &bytes, const QString &name)
    {
        const QString path = QDir(_env->root()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        // The QFile closes as the function returns, which flushes its buffer before a tool opens
        // the path.
        return path;
    }
    // Builds a PDF for `ali()` with a start date and no end date, so its period reads "From
    // 2024-03-01". The summary is passed in and not added up from the lines: the default is 300
    // less 50, or 250, whatever `count` is.
    QByteArray pdf(int count, bool onePage, bool arabic, ContactBalanceSummary summary = {250, 300, 50})
    {
        const std::optional<QDateTime> from(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime));
        return result(_service->buildPdf(summary, ali(), from, std::nullopt, lines(count), onePage, arabic));
    }
    // The part of the workbook at `member`, as text.
    QString part(const QString &xlsx, const QString &member) { return run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member}); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so recorded requests and
    // loaded fonts do not carry over from one to the next.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        _sheet = std::make_shared<RecordingShareSheet>();
        // The clock is set to a fixed moment, so nothing the service takes from it changes with
        // the day of the run.
        _service = std::make_unique<ContactStatementExportService>(
            _sheet, nullptr, std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC)));
    }
    // The service is released before the environment it worked in. The sheet stays until the next
    // `init` replaces it.
    void cleanup()
    {
        _service.reset();
        _env.reset();
    }

    // Qt Test calls a data function before `init`, so `_service` cannot be used here. The rows
    // call the StatementText functions directly and store their results, which `sharedTexts` then
    // compares.
    void sharedTexts_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        const QDateTime march1(QDate(2024, 3, 1), QTime(9, 0), Qt::LocalTime);
        const QDateTime march31(QDate(2024, 3, 31), QTime(9, 0), Qt::LocalTime);
        QTest::newRow("amount") << StatementText::amount(1250) << "1250.00";
        QTest::newRow("negative amount") << StatementText::amount(-0.5) << "-0.50";
        // Rounds to zero at two places, and the minus sign must go with it: "0.00", not "-0.00".
        QTest::newRow("tiny negative") << StatementText::amount(-0.001) << "0.00";
        // The double nearest 1.005 lies slightly below it, so rounding the binary value would give
        // 1.00. The expected 1.01 comes from rounding the decimal number as it was typed.
        QTest::newRow("half a cent, as typed") << StatementText::amount(1.005) << "1.01";
        QTest::newRow("three places") << StatementText::amount(1.005, 3) << "1.005";
        // Halves round away from zero: -12.5 becomes -13, not -12.
        QTest::newRow("no places") << StatementText::amount(-12.5, 0) << "-13";
        QTest::newRow("both dates") << StatementText::period(march1, march31, false, true) << "2024-03-01  \u2192  2024-03-31";
        // The last argument decides whether a period with one open end is spelled out. The PDF
        // passes true and names the start; with false, as in the next row, the same period reads
        // "All time".
        QTest::newRow("start only, pdf") << StatementText::period(march1, std::nullopt, false, true) << "From 2024-03-01";
        QTest::newRow("start only, sheet") << StatementText::period(march1, std::nullopt, false, false) << "All time";
        QTest::newRow("end only, arabic") << StatementText::period(std::nullopt, march31, true, true) << "إلى 2024-03-31";
        QTest::newRow("none, arabic") << StatementText::period(std::nullopt, std::nullopt, true, true) << "الكل";
        Contact both = ali();
        both.isSupplier = true;
        QTest::newRow("customer and supplier") << StatementText::contactType(both, false) << "Customer / Supplier";
        // A contact that is neither customer nor supplier gets a dash rather than an empty text.
        QTest::newRow("no type") << StatementText::contactType(Contact{}, false) << "-";
        // Goes from balance to status to English wording, so a row fails if either step is wrong.
        // Two places are the default.
        const auto status = [](double balance, bool supplier, int places = 2) {
            return StatementText::balanceStatusText(StatementText::balanceStatus(balance, supplier, places), false);
        };
        QTest::newRow("zero") << status(0, false) << "Settled";
        // The balance is judged as it would be printed. At two places 0.004 is 0.00 and settled,
        // while 0.005 counts as a cent; at three places 0.004 is a debt and only something like
        // -0.0004 is settled.
        QTest::newRow("under a cent") << status(0.004, false) << "Settled";
        QTest::newRow("half a cent") << status(0.005, false) << "Owed to us";
        QTest::newRow("four fils") << status(0.004, false, 3) << "Owed to us";
        QTest::newRow("four fils to a supplier") << status(0.004, true, 3) << "We owe";
        QTest::newRow("under a fils") << status(-0.0004, true, 3) << "Settled";
        QTest::newRow("customer owes") << status(10, false) << "Owed to us";
        // The sign turns round for a supplier: 10 is what we owe, and -10 is owed to us.
        QTest::newRow("supplier positive") << status(10, true) << "We owe";
        QTest::newRow("supplier negative") << status(-10, true) << "Owed to us";
        QTest::newRow("customer negative") << status(-10, false) << "We owe";
    }
    void sharedTexts()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // The rows stand on both sides of two band edges: the 26th line takes the title from 22 to 18,
    // and the 101st from 16 to 14.
    void theScaleFollowsTheBands_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("title");
        QTest::newRow("25") << 25 << 22.0;
        QTest::newRow("26") << 26 << 18.0;
        QTest::newRow("100") << 100 << 16.0;
        QTest::newRow("101") << 101 << 14.0;
    }
    void theScaleFollowsTheBands()
    {
        QFETCH(int, count);
        QFETCH(double, title);
        QCOMPARE(_PdfScale::forEntries(size_t(count)).title, title);
    }

    // Checks the workbook as the XML parts inside its zip archive, so no spreadsheet library has
    // to agree with the one that wrote it.
    void theWorkbookHoldsTheStatement()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed");
        const QByteArray bytes = _service->buildXlsx({250, 300, 50}, ali(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)), std::nullopt, lines(3), false);
        // The first two bytes of a zip archive, which an xlsx file is.
        QVERIFY(bytes.startsWith("PK"));
        const QString path = save(bytes, QStringLiteral("s.xlsx"));
        const QString workbook = part(path, QStringLiteral("xl/workbook.xml"));
        // The space after "sheet" keeps the enclosing "sheets" element out of the count.
        QCOMPARE(workbook.count(QStringLiteral("<sheet ")), 1);
        QVERIFY2(workbook.contains(QStringLiteral("name=\"Statement\"")), qPrintable(workbook));
        const QString sheet = part(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The title spans the six columns A to F.
        QVERIFY(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:F1\"/>")));
        const QString strings = part(path, QStringLiteral("xl/sharedStrings.xml"));
        // Texts that start with a plus or an equals sign carry an apostrophe in front, so they
        // stay text. The period is "All time" although a start date was given, because the sheet
        // does not spell out a period with one open end.
        for (const QString &text : {QStringLiteral("Account Statement"), QStringLiteral("Name:"), QStringLiteral("Ali Hassan"),
                                    QStringLiteral("'+49 30 1234"), QStringLiteral("All time"), QStringLiteral("300.00"),
                                    QStringLiteral("Current Balance:"), QStringLiteral("Date"), QStringLiteral("'=SUM(A1)"),
                                    QStringLiteral("2024-03-01"), QStringLiteral("Sale 3")})
            QVERIFY2(strings.contains(QStringLiteral("<t>") + text + QStringLiteral("</t>")), qPrintable(text));
        // The English workbook keeps a line's description as it was written.
        QVERIFY(!strings.contains(QStringLiteral("بيع 3")));
        // Headers in row 8, numbers in D to F from row 9, a zero debit as 0; no formula anywhere.
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"A8\"")));
        // The open part of the pattern lets a cell carry other attributes, such as a style. D9 is
        // the first line's debit, D10 the second line's zero debit, and F11 the balance after
        // three lines: 100.5 - 40 + 100.5 = 161.
        static const QRegularExpression d9(QStringLiteral("<c r=\"D9\"[^>]*><v>100.5</v></c>"));
        static const QRegularExpression d10(QStringLiteral("<c r=\"D10\"[^>]*><v>0</v></c>"));
        static const QRegularExpression f11(QStringLiteral("<c r=\"F11\"[^>]*><v>161</v></c>"));
        QVERIFY2(d9.match(sheet).hasMatch() && d10.match(sheet).hasMatch() && f11.match(sheet).hasMatch(), qPrintable(sheet));
        QVERIFY(!sheet.contains(QStringLiteral("<f>")));
        // Three lines fill rows 9 to 11, so nothing may stand in row 12.
        QVERIFY(!sheet.contains(QStringLiteral("r=\"A12\"")));
    }

    // With no lines the sheet ends at its headers, so row 9 must be missing as well.
    void theArabicWorkbookNamesItsSheetInArabic()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed");
        const QByteArray bytes = _service->buildXlsx({}, ali(), std::nullopt, std::nullopt, {}, true);
        const QString path = save(bytes, QStringLiteral("a.xlsx"));
        QVERIFY(part(path, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral("name=\"كشف حساب\"")));
        QVERIFY(!part(path, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QStringLiteral("r=\"A9\"")));
    }

    // Eighty lines need more than one page. Each page is extracted on its own, because a search in
    // the whole text could not tell a heading that is repeated from one printed only once.
    void theMultiPageLayoutRepeatsItsHeadsOnEveryPage()
    {
        if (!havePoppler())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        const QString path = save(pdf(80, false, false), QStringLiteral("m.pdf"));
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
        // When pdfinfo fails, nothing is captured and the count is 0, so the next check fails and
        // prints the tool's output.
        const int pages = pagesLine.match(info).captured(1).toInt();
        QVERIFY2(pages >= 2, qPrintable(info));
        for (int page = 1; page <= pages; ++page) {
            // The same number as first and last page limits the extraction to that page, and the
            // closing dash sends the text to standard output.
            const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                                   QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
            QVERIFY2(text.contains(QStringLiteral("Account Statement")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Ali Hassan")));
            QVERIFY2(text.contains(QStringLiteral("Description")), qPrintable(QStringLiteral("page %1 has no table header").arg(page)));
            // The page number and the total, such as "1 / 3", with free spacing round the slash.
            // The word boundaries stop page 1 from being found in "11 / 3".
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\s*/\\s*%2\\b").arg(page).arg(pages))), qPrintable(text.right(300)));
            QVERIFY(text.contains(QStringLiteral("generated by Velmora")));
        }
        // These texts need to appear only somewhere in the document, so all pages are read
        // together.
        const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(all.contains(QStringLiteral("From 2024-03-01")));
        QVERIFY(all.contains(QStringLiteral("\u2014")));            // the zero credit of the first line
        QVERIFY(all.contains(QStringLiteral("V-0080")));            // the last line
        QVERIFY(all.contains(QStringLiteral("Owed to us")));
        QVERIFY(!all.contains(QStringLiteral("No transactions")));
    }

    // The first two rows sit on either side of a band edge and name the expected title size. A
    // size of 0 means no fixed value is expected, only an upper limit.
    void theOnePageLayoutShrinksToOnePage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("titleSize");
        QTest::newRow("25 lines") << 25 << 22.0;
        QTest::newRow("26 lines") << 26 << 18.0;
        QTest::newRow("200 lines") << 200 << 0.0; // shrunk: smaller than the smallest set
    }
    void theOnePageLayoutShrinksToOnePage()
    {
        if (!havePoppler())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        QFETCH(int, count);
        QFETCH(double, titleSize);
        const QString path = save(pdf(count, true, false), QStringLiteral("o.pdf"));
        // The line break in the pattern keeps a count such as 10 from passing as 1.
        QVERIFY(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        // The title's height on the page tells the size it was set in.
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        // With -bbox, pdftotext writes each word with the corners of its box. The pattern takes
        // the top and bottom of the first "Account", the first word of the title.
        static const QRegularExpression word(QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">Account</word>"));
        const auto m = word.match(html);
        QVERIFY2(m.hasMatch(), qPrintable(html.left(2000)));
        const double height = m.captured(2).toDouble() - m.captured(1).toDouble();
        // A word's box is only roughly as high as its font size, so a quarter either way is
        // allowed: for 22, a height between 16.5 and 27.5. For 200 lines the height must be under
        // 10.5, three quarters of the 14 that the scale gives above 100 lines.
        if (titleSize > 0)
            QVERIFY2(std::abs(height - titleSize) < titleSize * 0.25, qPrintable(QString::number(height)));
        else
            QVERIFY2(height < 14 * 0.75, qPrintable(QString::number(height)));
        // The footer line of the multi-page layout is left out here.
        QVERIFY(!html.contains(QStringLiteral("generated by")));
    }

    // A shop counting in thousandths prints them, and four fils still owed are owed.
    void aThreePlaceShopPrintsItsThousandths()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // The number of decimals is shared by the whole process, and a failed QVERIFY returns at
        // once. The guard puts the default back on every way out, so later tests still print two
        // places.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        Formatters::setAmountDecimals(3);
        // The balance is 1.5 - 1.496 = 0.004. At two places it would round to zero and read
        // "Settled", so the checks below fail if the PDF leaves out the shop's setting at any of
        // these points.
        const QString path = save(pdf(1, true, false, {0.004, 1.5, 1.496}), QStringLiteral("kwd.pdf"));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        for (const QString &figure : {QStringLiteral("0.004"), QStringLiteral("1.500"), QStringLiteral("1.496"), QStringLiteral("100.500")})
            QVERIFY2(text.contains(figure), qPrintable(figure + QStringLiteral(" in ") + text));
        QVERIFY2(text.contains(QStringLiteral("Owed to us")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Settled")));
    }

    // Without lines the box takes the place of the table, heading included, while the summary is
    // still printed and a zero balance reads "Settled".
    void anEmptyStatementShowsTheNoTransactionsBox()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString path = save(pdf(0, false, false, {0, 0, 0}), QStringLiteral("e.pdf"));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("No transactions")));
        QVERIFY(text.contains(QStringLiteral("Settled")));
        QVERIFY(text.contains(QStringLiteral("Current Balance")));
        QVERIFY(!text.contains(QStringLiteral("Voucher")));
    }

    // Extracted text alone does not show where it stood, so this test rebuilds each line from the
    // word positions and then checks both the reading order and the side of the page.
    void theArabicPdfReadsRightToLeft()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString path = save(pdf(3, true, true), QStringLiteral("ar.pdf"));
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        QVERIFY(!html.contains(QStringLiteral(">Account<")));
        // pdftotext lists the glyphs as they stand from left to right: a line read from its right
        // end must give the Arabic words in their own order.
        struct Line {
            QList<std::pair<double, QString>> glyphs; // left edge, text
            // Starts beyond any page, and `right` starts at 0, so the first glyph sets both edges.
            double left = 1e9;
            double right = 0;
        };
        // Words are gathered by their top edge, rounded to a whole point, so small differences in
        // height need not split a line.
        QMap<int, Line> lines;
        static const QRegularExpression wordAt(
            QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
        for (auto it = wordAt.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            Line &line = lines[int(std::lround(m.captured(2).toDouble()))];
            line.glyphs.append({m.captured(1).toDouble(), m.captured(4)});
            line.left = std::min(line.left, m.captured(1).toDouble());
            line.right = std::max(line.right, m.captured(3).toDouble());
        }
        // Takes the line by value because it sorts the glyphs, while the loop below reads the
        // map's lines as const. The largest left edge comes first, which is where an Arabic reader
        // begins.
        const auto rightToLeft = [](Line line) {
            std::sort(line.glyphs.begin(), line.glyphs.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
            QString text;
            for (const auto &g : line.glyphs)
                text += g.second;
            return plain(text);
        };
        bool title = false;
        bool badge = false;
        for (const Line &line : lines) {
            const QString text = rightToLeft(line);
            // Half the page width is 297.64 points. The line's leftmost glyph must lie beyond it,
            // so the whole title is in the right half.
            if (text.contains(plain(QStringLiteral("كشف حساب"))) && line.left > 595.28 / 2)
                title = true;
            // The badge must be alone on its line, hence equality and not `contains`, and must end
            // before the middle of the page.
            if (text == plain(QStringLiteral("عميل")) && line.right < 595.28 / 2)
                badge = true;
        }
        QVERIFY2(title, "the Arabic title does not read right to left at the right of the page");
        QVERIFY2(badge, "the badge does not stand at the left of the page");
    }

    // A phone number in an Arabic line is still written left to right: its groups, in the order
    // they are dialled, stand from left to right on the page.
    void theArabicPdfKeepsAPhoneNumberInItsOrder()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString path = save(pdf(3, true, true), QStringLiteral("phone.pdf"));
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        // The glyphs of the phone's line (the one with its plus sign), read from left to right.
        struct Glyph {
            double left;
            double top;
            QString text;
        };
        QList<Glyph> glyphs;
        static const QRegularExpression wordAt(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
        // The top edge of the word with the plus sign. It stays unset when there is none, which
        // the check after the loop reports.
        std::optional<double> phoneTop;
        for (auto it = wordAt.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            glyphs.append({m.captured(1).toDouble(), m.captured(2).toDouble(), plain(m.captured(3))});
            if (glyphs.last().text.contains(QLatin1Char('+')))
                phoneTop = glyphs.last().top;
        }
        QVERIFY2(phoneTop, "no phone number on the page");
        // Sorted by left edge over the whole page; the loop below then picks out the phone's line,
        // which keeps this order.
        std::sort(glyphs.begin(), glyphs.end(), [](const Glyph &a, const Glyph &b) { return a.left < b.left; });
        QString digits;
        // Removes the label and anything else on the line that is not part of the number.
        static const QRegularExpression notDialled(QStringLiteral("[^+0-9]"));
        for (const Glyph &g : glyphs)
            if (std::abs(g.top - *phoneTop) < 1)
                digits += QString(g.text).remove(notDialled);
        // The number without its spaces. Groups laid out from right to left would give "12343049+"
        // instead.
        QCOMPARE(digits, QStringLiteral("+49301234"));
    }

    // Pictures of the pages for a reader to look at; nothing is checked.
    void pagesForTheEye()
    {
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("VELMORA_SCREENSHOT_DIR is not set or pdftoppm is not installed");
        QDir().mkpath(folder);
        // The PDF goes to the test environment's folder and the pictures to the chosen one.
        // pdftoppm takes the last argument as a prefix and adds the page number and file ending
        // itself.
        const auto pages = [&](const QByteArray &bytes, const QString &name) {
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), save(bytes, name + QStringLiteral(".pdf")),
                                             QDir(folder).filePath(name)});
        };
        pages(pdf(40, false, false), QStringLiteral("statement-pages-en"));
        pages(pdf(40, false, true), QStringLiteral("statement-pages-ar"));
        pages(pdf(120, true, true), QStringLiteral("statement-one-page-ar"));
        pages(pdf(0, true, false, {0, 0, 0}), QStringLiteral("statement-empty-en"));
    }

    // A build that fails halfway through loading must keep no font, and the next build must start
    // over and succeed.
    void aFontThatCannotBeReadLeavesTheSlotsEmpty()
    {
        int reads = 0;
        // A service of its own with a font reader that throws on the second read, when the first
        // font has already been read. The reader holds `reads` by reference, so the counter is
        // declared before the service and outlives it.
        ContactStatementExportService service(_sheet, nullptr, {}, [&reads](const QString &path) -> QByteArray {
            ++reads;
            if (reads == 2)
                throw std::runtime_error("Unable to load asset: " + path.toStdString());
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)result(service.buildPdf({}, ali(), {}, {}, {}, false, false)));
        // One font was read successfully, yet the slots must not count as loaded.
        QVERIFY(!service.fontsLoaded());
        const QByteArray bytes = result(service.buildPdf({}, ali(), {}, {}, {}, false, false));
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(service.fontsLoaded());
        // Two reads in the failed build and two in the next. Had the first font been kept, the
        // total would be 3.
        QCOMPARE(reads, 4);
    }

    // Follows a share from the bytes to the request: the file lies at `temporaryPath` under the
    // given name, and that name is also the subject.
    void sharingWritesTheFileUnderItsNameAndHandsItOn()
    {
        finish(_service->sharePdf(QByteArray("%PDF-1.4 x"), QStringLiteral("statement-Ali_Hassan.pdf")));
        QCOMPARE(_sheet->requests.size(), size_t(1));
        QCOMPARE(_sheet->requests[0].filePath, ContactStatementExportService::temporaryPath(QStringLiteral("statement-Ali_Hassan.pdf")));
        QCOMPARE(_sheet->requests[0].mediaType, QStringLiteral("application/pdf"));
        QCOMPARE(_sheet->requests[0].subject, QStringLiteral("statement-Ali_Hassan.pdf"));
        // Shows that the file was completely written before the sheet was called.
        QCOMPARE(_sheet->seen, QByteArray("%PDF-1.4 x"));

        // The sheet's exception must reach the caller of `shareXlsx`. The request was recorded
        // before the throw, so its media type can still be checked.
        _sheet->fail = true;
        QVERIFY_THROWS_EXCEPTION(ShareException, finish(_service->shareXlsx(QByteArray("PK"), QStringLiteral("s.xlsx"))));
        QCOMPARE(_sheet->requests.back().mediaType, ContactStatementExportService::xlsxMediaType);
    }
};

VELMORA_TEST_MAIN(ContactStatementExportTest)
#include "tst_contact_statement_export.moc"
