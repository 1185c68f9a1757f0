// Figures in Arabic rows, read from the glyphs the kit draws: each kind of value a screen shows
// (numbers, amounts, quantities, phone numbers, codes, e-mail addresses, names) stands on the
// screen in the order it is written, while the Arabic caption before it stays at the right.
#include "core/theme/app_fonts.h"
#include "core/utils/formatters.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "support/ui/drawn_text.h"

#include <QPainter>
#include <QTest>

#include <algorithm>

using namespace velmora;
using test::drawnLine;

namespace {

// An Arabic word as it appears on the screen, read from left to right.
QString onScreen(const QString &arabic)
{
    QString s = arabic;
    std::reverse(s.begin(), s.end());
    return s;
}

TextStyle rowStyle()
{
    return TextStyle{AppFonts::family, 14, 400, 0, 1.4, Qt::black};
}

// A row painted by hand, as list delegates and painted cards draw their lines.
class PaintedRow : public QWidget {
public:
    explicit PaintedRow(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(kit::fontOf(rowStyle()));
        kit::drawText(p, rect(), Qt::AlignVCenter | Qt::AlignLeading, _text, layoutDirection());
    }

private:
    QString _text;
};

} // namespace

class VTextDirectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppFonts::ensureRegistered(); }

    void figuresReadAsWrittenInAnArabicRow_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *name, const QString &caption, const QString &value, const QString &shown = {}) {
            QTest::newRow(name) << caption << value << (shown.isEmpty() ? value : shown);
        };
        row("phone number in groups", QStringLiteral("الهاتف"), QStringLiteral("+966 55 7100465"));
        row("phone number in one piece", QStringLiteral("الهاتف"), QStringLiteral("+966500000064"));
        row("quantity by price", QStringLiteral("الكمية"), QStringLiteral("2.0 x 5.18"));
        row("negative amount", QStringLiteral("المبلغ"), QStringLiteral("-9.94"));
        row("grouped amount", QStringLiteral("الإجمالي"), QStringLiteral("-1,234.50"));
        row("number of a number", QStringLiteral("الصفحة"), QStringLiteral("3 / 12"));
        row("order code", QStringLiteral("الطلب"), QStringLiteral("#A1B2C3D4"));
        row("document code ending in a letter", QStringLiteral("المرجع"), QStringLiteral("2024-0007-B"));
        row("e-mail address", QStringLiteral("البريد"), QStringLiteral("966.sales@shop.example"));
        row("date and time", QStringLiteral("التاريخ"), QStringLiteral("2024/01/15 10:30"));
        row("Latin name beginning with a sign", QString(), QStringLiteral("=Acme Trading"));
        row("phone number alone", QString(), QStringLiteral("+966 55 7100465"));
        // A compact chart figure after the Arabic currency symbol: the figure stays whole.
        row("compact amount after the Arabic symbol", QString(), QStringLiteral("ر.س2.3K"),
            QStringLiteral("2.3K") + onScreen(QStringLiteral("ر.س")));
    }

    void figuresReadAsWrittenInAnArabicRow()
    {
        QFETCH(QString, caption);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        const QString text = caption.isEmpty() ? value : caption + QStringLiteral(": ") + value;
        // The caption stands at the right, its colon after it, then the value.
        const QString screen = caption.isEmpty() ? shown : shown + QStringLiteral(" :") + onScreen(caption);

        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        auto *label = new VText(text, rowStyle(), &page);
        label->setMaxLines(1);
        label->resize(label->sizeHint() + QSize(40, 0));
        QCOMPARE(drawnLine(label), screen);

        PaintedRow painted(text, &page);
        painted.resize(label->size());
        QCOMPARE(drawnLine(&painted), screen);
    }

    // A value that wraps keeps its order on the line it continues on.
    void aWrappedRowKeepsTheOrderOnEachLine()
    {
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        const QString first = QStringLiteral("اتصل بنا على الرقم");
        auto *label = new VText(first + QStringLiteral(" +966 55 7100465"), rowStyle(), &page);
        const QFontMetricsF fm(label->textFont());
        label->resize(int(fm.horizontalAdvance(first) + 20), 200);
        QCOMPARE(label->lineCount(label->width()), 2);
        const QList<test::DrawnRun> runs = test::drawnRuns(label);
        QString second;
        for (const test::DrawnRun &run : runs)
            if (run.baseline > runs.first().baseline + 2)
                second += run.text;
        QCOMPARE(second.trimmed(), QStringLiteral("+966 55 7100465"));
    }

    // The colour of a part follows its characters when figures are set apart.
    void aColouredPartStaysOnItsCharacters()
    {
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        const QString caption = QStringLiteral("الهاتف: ");
        VText label(caption + QStringLiteral("+966 55 7100465"), rowStyle(), &page);
        QTextLayout::FormatRange red;
        red.start = int(caption.size());
        red.length = 4;
        red.format.setForeground(Qt::red);
        label.setFormats({red});
        label.resize(label.sizeHint() + QSize(40, 0));
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        label.render(&image);
        // The red glyphs ("+966") are the leftmost ones.
        int firstInk = -1, firstRed = -1;
        for (int x = 0; x < image.width() && (firstInk < 0 || firstRed < 0); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (firstInk < 0 && c.lightness() < 200)
                    firstInk = x;
                if (firstRed < 0 && c.red() > 150 && c.green() < 100)
                    firstRed = x;
            }
        QVERIFY(firstRed >= 0);
        QVERIFY2(firstRed - firstInk <= 2, qPrintable(QStringLiteral("ink from %1, red from %2").arg(firstInk).arg(firstRed)));
    }

    void anEnglishRowIsLeftAlone()
    {
        QWidget page;
        page.setLayoutDirection(Qt::LeftToRight);
        VText label(QStringLiteral("Phone: +966 55 7100465"), rowStyle(), &page);
        label.resize(label.sizeHint());
        QCOMPARE(drawnLine(&label), QStringLiteral("Phone: +966 55 7100465"));
    }
};

VELMORA_TEST_MAIN(VTextDirectionTest)
#include "tst_v_text_direction.moc"
