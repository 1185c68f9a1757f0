// The A4 receipt as a PDF: the receipt's font embedded, the blocks of the page in order with the
// optional ones left off, mirrored columns and rows in a right-to-left receipt, the page kept to
// one, the fonts read once, and the hand-over to the system print dialog.
//
// The document is read back with poppler's command-line tools; without them those checks skip.
// With VELMORA_SCREENSHOT_DIR set, the sample receipts are also written there as PDF and PNG.
#include "features/pos/data/a4_printer_service.h"
#include "support/png_image.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::ReceiptData)

namespace {

ReceiptData sampleReceipt(bool arabic)
{
    ReceiptData r;
    r.receiptNumber = QStringLiteral("0F3A9C7E");
    r.date = QDateTime(QDate(2024, 5, 1), QTime(14, 30));
    r.header = arabic ? QStringLiteral("متجر الزاوية") : QStringLiteral("Corner Shop");
    r.taxNumber = QStringLiteral("300123456700003");
    r.customerName = arabic ? QStringLiteral("سارة أحمد") : QStringLiteral("Sara Ahmed");
    r.items = {{arabic ? QStringLiteral("شاي أخضر") : QStringLiteral("Green Tea"), 2, Money::fromDouble(4), Money::fromDouble(10)},
               {arabic ? QStringLiteral("قهوة عربية") : QStringLiteral("Arabic Coffee"), 3, Money::fromDouble(12.5), Money::fromDouble(37.5)},
               {arabic ? QStringLiteral("كعك") : QStringLiteral("Biscuits"), 1, Money::fromDouble(1234.5), Money::fromDouble(1234.5)}};
    r.subtotal = Money::fromDouble(1282);
    r.totalTax = Money::fromDouble(12.75);
    r.totalDiscount = Money::fromDouble(5);
    r.grandTotal = Money::fromDouble(1289.75);
    r.labels = arabic ? ReceiptLabels::arabic() : ReceiptLabels::english();
    r.paymentMethodLabel = r.labels.cash;
    r.receivedAmount = Money::fromDouble(1300);
    r.changeAmount = Money::fromDouble(10.25);
    r.couponCode = QStringLiteral("SAVE5");
    r.currencySymbol = QStringLiteral("SAR");
    r.footer = arabic ? QStringLiteral("نراكم قريباً") : QStringLiteral("See you soon");
    r.isRtl = arabic;
    return r;
}

// The smallest receipt: no logo, header, tax number, customer, coupon or footer.
ReceiptData bareReceipt()
{
    ReceiptData r;
    r.receiptNumber = QStringLiteral("AB12CD34");
    r.date = QDateTime(QDate(2024, 1, 2), QTime(9, 5));
    r.items = {{QStringLiteral("Water"), 1, Money::fromDouble(2), Money::fromDouble(2)}};
    r.subtotal = Money::fromDouble(2);
    r.grandTotal = Money::fromDouble(2);
    r.labels = ReceiptLabels::english();
    r.paymentMethodLabel = r.labels.cash;
    r.receivedAmount = Money::fromDouble(0);
    r.footer = QString(); // present but empty
    return r;
}

QByteArray pngLogo()
{
    return test::pngImage(QSize(240, 80), QColor(0x0A, 0x6E, 0x62));
}

bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QString run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The letters of extracted text as a reader sees them. pdftotext writes Arabic in presentation
// forms between direction marks, ligatures as single letters, a vowel mark where its glyph stands
// rather than after its letter, and spaces wherever the layout leaves a gap (also after a letter
// that does not join the next); none of that is the receipt's.
QString plain(const QString &text)
{
    static const QRegularExpression marks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{064B}-\\x{065F}\\s]"));
    return text.normalized(QString::NormalizationForm_KC).remove(marks);
}

// Where each of `parts` is found in `text`, each after the one before; -1 from the first missing.
qsizetype findInOrder(const QString &text, const QStringList &parts, QString *missing)
{
    qsizetype at = 0;
    for (const QString &part : parts) {
        const qsizetype found = text.indexOf(plain(part), at);
        if (found < 0) {
            *missing = part;
            return -1;
        }
        at = found + plain(part).size();
    }
    return at;
}

// One word of `pdftotext -bbox` and where it stands on the page.
struct Word {
    QString text;
    double xMin = 0, yMin = 0;
};

QList<Word> wordsOf(const QString &pdfPath)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
    QList<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

// A system print dialog that paints the page it is handed on a PDF and answers as told.
class FakePrintDialog : public SystemPrintDialog {
public:
    enum class Answer { print, cancel, fail };
    Answer answer = Answer::print;
    QString jobName;
    QPageSize pageSize;
    QByteArray painted;

    QCoro::Task<bool> open(QString name, QPageSize size, PaintPage paintPage, std::shared_ptr<CancelToken>) override
    {
        jobName = name;
        pageSize = size;
        QBuffer buffer(&painted);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(size);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            paintPage(writer);
        }
        if (answer == Answer::fail)
            throw PrintException(QStringLiteral("printer jammed"));
        co_return answer == Answer::print;
    }
};

} // namespace

class A4PrinterServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    QString pdfOf(const ReceiptData &receipt, const QString &name)
    {
        A4PrinterService service(std::make_shared<FakePrintDialog>());
        return writeFile(_dir.filePath(name + QStringLiteral(".pdf")), service.buildPdf(receipt));
    }

private Q_SLOTS:
    void theReceiptFontIsEmbedded()
    {
        if (!havePoppler())
            QSKIP("pdffonts and pdftotext (poppler-utils) are not installed");
        const QString pdf = pdfOf(sampleReceipt(true), QStringLiteral("fonts"));
        QVERIFY(!pdf.isEmpty());
        const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Name, type, encoding, emb, sub, uni, object, generation: every font is Tajawal and embedded.
        QStringList fonts;
        for (const QString &line : lines.mid(2))
            fonts.append(line.simplified());
        QVERIFY2(fonts.size() >= 2, qPrintable(lines.join(QLatin1Char('\n'))));
        bool regular = false, bold = false;
        for (const QString &font : fonts) {
            QVERIFY2(font.contains(QStringLiteral("Tajawal")), qPrintable(font));
            const QStringList columns = font.split(QLatin1Char(' '));
            QVERIFY2(columns.size() >= 8 && columns.at(columns.size() - 5) == QLatin1String("yes"), qPrintable(font));
            regular = regular || !font.contains(QStringLiteral("Bold"));
            bold = bold || font.contains(QStringLiteral("Bold"));
        }
        QVERIFY2(regular && bold, qPrintable(fonts.join(QLatin1Char('\n'))));
    }

    void thePageHoldsItsBlocksInOrder_data()
    {
        QTest::addColumn<ReceiptData>("receipt");
        QTest::addColumn<QStringList>("inOrder");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("English, every block")
            << sampleReceipt(false)
            << QStringList{"Corner Shop", "300123456700003", "Receipt #0F3A9C7E", "Date: 2024/05/01 14:30",
                           "Customer: Sara Ahmed", "Item", "Qty", "Price", "Total", "Green Tea", "2", "4.00 SAR",
                           "10.00 SAR", "Arabic Coffee", "3", "12.50 SAR", "37.50 SAR", "Biscuits", "1", "1,234.50 SAR",
                           "1,234.50 SAR", "Subtotal", "1,282.00 SAR", "Tax", "12.75 SAR", "Discount", "-5.00 SAR",
                           "Grand Total", "1,289.75 SAR", "Payment Method", "Cash", "Received", "1,300.00 SAR",
                           "Change Due", "10.25 SAR", "Coupon", "SAVE5", "See you soon", "Powered by Velmora"}
            << QStringList{"Thank you"};
        QTest::newRow("bare: no optional block, no tax or discount row, no change")
            << bareReceipt()
            << QStringList{"Receipt #AB12CD34", "Date: 2024/01/02 09:05", "Water", "Subtotal", "2.00", "Grand Total",
                           "2.00", "Payment Method", "Cash", "Received", "0.00", "Thank you for your purchase!",
                           "Powered by Velmora"}
            << QStringList{"Customer", "Tax", "Discount", "Change Due", "Coupon", "SAR"};
        // -layout writes every line from the left: in a right-to-left receipt the table's columns
        // and each total row's value come before their captions.
        QTest::newRow("Arabic, every block")
            << sampleReceipt(true)
            << QStringList{"متجر الزاوية", "300123456700003", "إيصال", "#0F3A9C7E", "التاريخ", "2024/05/01 14:30",
                           "العميل", "سارة أحمد", "الإجمالي", "السعر", "الكمية", "الصنف", "10.00 SAR", "4.00 SAR", "2",
                           "شاي أخضر", "37.50 SAR", "12.50 SAR", "3", "قهوة عربية", "1,234.50 SAR", "1,234.50 SAR", "1",
                           "كعك", "1,282.00 SAR", "المجموع الفرعي", "12.75 SAR", "الضريبة", "-5.00 SAR", "الخصم",
                           "1,289.75 SAR", "المجموع الكلي", "نقداً", "طريقة الدفع", "1,300.00 SAR", "المبلغ المستلم",
                           "10.25 SAR", "المبلغ المتبقي", "SAVE5", "الكوبون", "نراكم قريباً", "مدعوم من فيلمورا"}
            << QStringList{"شكراً"};
    }

    void thePageHoldsItsBlocksInOrder()
    {
        QFETCH(ReceiptData, receipt);
        QFETCH(QStringList, inOrder);
        QFETCH(QStringList, absent);
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = pdfOf(receipt, QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QString missing;
        QVERIFY2(findInOrder(plain(text), inOrder, &missing) >= 0,
                 qPrintable(QStringLiteral("\"%1\" missing or out of order in:\n%2").arg(missing, text)));
        for (const QString &word : absent)
            QVERIFY2(!plain(text).contains(plain(word)),
                     qPrintable(QStringLiteral("\"%1\" should not be in:\n%2").arg(word, text)));
    }

    void aRightToLeftReceiptIsMirrored_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void aRightToLeftReceiptIsMirrored()
    {
        QFETCH(bool, rtl);
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // English captions laid out right to left, as with the receipt language set to Arabic.
        ReceiptData receipt = sampleReceipt(false);
        receipt.isRtl = rtl;
        const QList<Word> words = wordsOf(pdfOf(receipt, rtl ? QStringLiteral("rtl") : QStringLiteral("ltr")));
        auto x = [&words](const QString &text, int occurrence = 0) -> double {
            for (const Word &w : words)
                if (w.text == text && occurrence-- == 0)
                    return w.xMin;
            return -1;
        };
        for (const char *word : {"Item", "Qty", "Price", "Total", "Subtotal", "1,282.00"})
            QVERIFY2(x(QString::fromLatin1(word)) >= 0, word);
        // Columns from the left: item, quantity, price, total; mirrored right to left.
        const QList<double> columns{x(QStringLiteral("Item")), x(QStringLiteral("Qty")), x(QStringLiteral("Price")),
                                    x(QStringLiteral("Total"))};
        for (int i = 1; i < columns.size(); ++i)
            QVERIFY2(rtl ? columns[i] < columns[i - 1] : columns[i] > columns[i - 1], qPrintable(QString::number(i)));
        // A body row follows its header.
        QVERIFY(rtl ? x(QStringLiteral("Green")) > x(QStringLiteral("10.00")) : x(QStringLiteral("Green")) < x(QStringLiteral("10.00")));
        // A total row: caption at the start of the line, value at the other end.
        QVERIFY(rtl ? x(QStringLiteral("Subtotal")) > x(QStringLiteral("1,282.00"))
                    : x(QStringLiteral("Subtotal")) < x(QStringLiteral("1,282.00")));
    }

    void figuresKeepTheirOrderInArabicLines()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QList<Word> words = wordsOf(pdfOf(sampleReceipt(true), QStringLiteral("figures")));
        auto find = [&words](const QString &text) -> const Word * {
            for (const Word &w : words)
                if (w.text == text)
                    return &w;
            return nullptr;
        };
        // The date reads 2024/05/01 14:30 from the left, not with the time first.
        const Word *day = find(QStringLiteral("2024/05/01"));
        const Word *time = find(QStringLiteral("14:30"));
        QVERIFY(day && time);
        QVERIFY(day->xMin < time->xMin);
        // Amount then symbol, from the left, and the minus before the discount's figure.
        const Word *discount = find(QStringLiteral("-5.00"));
        QVERIFY(discount);
        bool symbolAfter = false;
        for (const Word &w : words)
            symbolAfter = symbolAfter || (w.text == QLatin1String("SAR") && qAbs(w.yMin - discount->yMin) < 2 &&
                                          w.xMin > discount->xMin && w.xMin - discount->xMin < 60);
        QVERIFY(symbolAfter);
        // The number stays with its mark: "#0F3A9C7E".
        QVERIFY(find(QStringLiteral("#0F3A9C7E")));
    }

    void aLongReceiptStaysOnOnePage()
    {
        ReceiptData receipt = sampleReceipt(false);
        receipt.logo = pngLogo();
        receipt.items.clear();
        for (int i = 1; i <= 150; ++i)
            receipt.items.push_back({QStringLiteral("Line %1").arg(i), double(i), Money::fromDouble(1), Money::fromDouble(double(i))});
        const QString pdf = pdfOf(receipt, QStringLiteral("long"));
        QVERIFY(!pdf.isEmpty());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString objects = QString::fromLatin1(file.readAll());
        QCOMPARE(objects.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QString missing;
        QVERIFY2(findInOrder(plain(text), {"Line 1", "Line 150", "Grand Total", "Powered by Velmora"}, &missing) >= 0,
                 qPrintable(missing));
    }

    void theFontsAreReadOnceAndAgainAfterAFailure()
    {
        int reads = 0;
        bool failing = true;
        A4PrinterService service(std::make_shared<FakePrintDialog>(), [&](const QString &path) {
            ++reads;
            if (failing)
                throw PrintException(QStringLiteral("Unable to load asset: ") + path);
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        });
        QVERIFY_THROWS_EXCEPTION(PrintException, service.buildPdf(bareReceipt()));
        QVERIFY(!service.fontsLoaded());
        failing = false;
        reads = 0;
        QVERIFY(service.buildPdf(bareReceipt()).startsWith("%PDF"));
        QVERIFY(service.buildPdf(sampleReceipt(true)).startsWith("%PDF"));
        QCOMPARE(reads, 2); // the regular and the bold face, once
        QVERIFY(service.fontsLoaded());
    }

    void printingHandsTheReceiptToTheSystemDialog_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("printed") << int(FakePrintDialog::Answer::print) << "printed";
        // A cancelled dialog is not a printed receipt.
        QTest::newRow("cancelled") << int(FakePrintDialog::Answer::cancel) << "cancelled";
        QTest::newRow("dialog failed") << int(FakePrintDialog::Answer::fail) << "Exception: printer jammed";
    }

    void printingHandsTheReceiptToTheSystemDialog()
    {
        QFETCH(int, answer);
        QFETCH(QString, outcome);
        auto dialog = std::make_shared<FakePrintDialog>();
        dialog->answer = FakePrintDialog::Answer(answer);
        A4PrinterService service(dialog);
        auto attempt = [&service]() -> QCoro::Task<QString> {
            try {
                auto print = service.printReceipt(sampleReceipt(false));
                const bool printed = co_await print;
                co_return printed ? QStringLiteral("printed") : QStringLiteral("cancelled");
            } catch (const PrintException &e) {
                co_return QStringLiteral("Exception: ") + e.message();
            }
        };
        QCOMPARE(QCoro::waitFor(attempt()), outcome);
        QCOMPARE(dialog->jobName, QStringLiteral("Receipt-0F3A9C7E"));
        QCOMPARE(dialog->pageSize.id(), QPageSize::A4);
        QVERIFY(dialog->painted.startsWith("%PDF"));
    }

    // Not a check: the sample receipts as files to look at.
    void writeSamples()
    {
        const QString out = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (out.isEmpty())
            QSKIP("VELMORA_SCREENSHOT_DIR is not set");
        QDir().mkpath(out);
        A4PrinterService service(std::make_shared<FakePrintDialog>());
        for (const bool arabic : {false, true}) {
            ReceiptData receipt = sampleReceipt(arabic);
            receipt.logo = pngLogo();
            const QString base = out + (arabic ? QStringLiteral("/receipt-ar") : QStringLiteral("/receipt-en"));
            QVERIFY(!writeFile(base + QStringLiteral(".pdf"), service.buildPdf(receipt)).isEmpty());
            if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
                run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                 QStringLiteral("-singlefile"), base + QStringLiteral(".pdf"), base});
        }
    }
};

VELMORA_TEST_MAIN(A4PrinterServiceTest)
#include "tst_a4_printer_service.moc"
