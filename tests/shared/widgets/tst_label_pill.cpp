// The label pill's measure: a fixed height whatever the text, the narrow row an eliding pill gives
// way in and the ellipsis it then draws, and a hint that follows a new label or look.
#include "shared/widgets/label_pill.h"
#include "shared/widgets/v_kit_support.h"
#include "support/test_main.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

using namespace velmora;

namespace {

LabelPill::Look look(qreal fontSize, bool elides, std::optional<qreal> height = std::nullopt)
{
    TextStyle text;
    text.fontSize = fontSize;
    text.fontWeight = 600;
    text.color = Qt::black;
    return {.fill = Qt::white, .text = text, .radius = 100, .paddingH = 9, .height = height, .elides = elides};
}

} // namespace

class LabelPillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFixedHeightHoldsWhateverTheText_data()
    {
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<qreal>("height");
        QTest::newRow("text shorter than the pill") << 10.0 << false << 30.0;
        QTest::newRow("text taller than the pill") << 24.0 << false << 20.0;
        QTest::newRow("with an icon taller than the pill") << 10.0 << true << 12.0;
    }
    void aFixedHeightHoldsWhateverTheText()
    {
        QFETCH(qreal, fontSize);
        QFETCH(bool, icon);
        QFETCH(qreal, height);
        LabelPill::Look fixed = look(fontSize, false, height);
        if (icon) {
            fixed.icon = MaterialIcon::shield;
            fixed.iconSize = 18;
        }
        LabelPill pill(QStringLiteral("Pending"), fixed);
        QCOMPARE(pill.sizeHint().height(), int(height));
        LabelPill longer(QStringLiteral("Pending for a while"), fixed);
        QCOMPARE(longer.sizeHint().height(), int(height));
        QVERIFY(longer.sizeHint().width() > pill.sizeHint().width());
    }

    // Beside a fixed neighbour in a row too narrow for both, an eliding pill takes what is left,
    // down to twice its height; one that does not elide keeps its width.
    void anElidingPillGivesWayInANarrowRow_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("elides");
        QTest::addColumn<int>("rowWidth");
        QTest::addColumn<bool>("narrowed");
        QTest::newRow("long label, eliding") << "Paid 1,234.50 of 9,999.00" << true << 160 << true;
        QTest::newRow("long label, squeezed to its floor") << "Paid 1,234.50 of 9,999.00" << true << 70 << true;
        QTest::newRow("long label, not eliding") << "Paid 1,234.50 of 9,999.00" << false << 160 << false;
        QTest::newRow("short label") << "A" << true << 70 << false;
    }
    void anElidingPillGivesWayInANarrowRow()
    {
        QFETCH(QString, label);
        QFETCH(bool, elides);
        QFETCH(int, rowWidth);
        QFETCH(bool, narrowed);
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *pill = new LabelPill(label, look(12, elides), &row);
        layout->addWidget(pill);
        auto *neighbour = new QWidget(&row);
        neighbour->setFixedSize(60, 10);
        layout->addWidget(neighbour);
        const QSize hint = pill->sizeHint();
        QCOMPARE(pill->minimumSizeHint().width(), elides ? std::min(hint.width(), 2 * hint.height()) : hint.width());
        row.resize(rowWidth, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(pill->width() < hint.width(), narrowed);
        QVERIFY(pill->width() >= pill->minimumSizeHint().width());
        QCOMPARE(pill->height(), hint.height());
    }

    // Narrowed, the pill draws its text cut to what fits between its paddings, ending in an
    // ellipsis: as a pill of the same size showing that shorter text.
    void aNarrowedPillEndsItsTextInAnEllipsis_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void aNarrowedPillEndsItsTextInAnEllipsis()
    {
        QFETCH(Qt::LayoutDirection, direction);
        const QString label = QStringLiteral("Remaining 1,234.50");
        const LabelPill::Look eliding = look(12, true);
        LabelPill narrowed(label, eliding);
        narrowed.setLayoutDirection(direction);
        const int width = narrowed.sizeHint().width() / 2;
        narrowed.resize(width, narrowed.sizeHint().height());
        const QString shown = QFontMetricsF(kit::fontOf(eliding.text)).elidedText(label, Qt::ElideRight, width - 2 * eliding.paddingH);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        LabelPill cut(shown, eliding);
        cut.setLayoutDirection(direction);
        cut.resize(narrowed.size());
        QCOMPARE(narrowed.grab().toImage(), cut.grab().toImage());
        LabelPill whole(label, eliding);
        whole.setLayoutDirection(direction);
        whole.resize(whole.sizeHint());
        QVERIFY(whole.grab().toImage() != narrowed.grab().toImage());
    }

    // The measure is kept between asks; a new label or look is measured afresh.
    void theHintFollowsANewLabelOrLook()
    {
        LabelPill pill(QStringLiteral("Paid"), look(12, false));
        const QSize first = pill.sizeHint();
        pill.setLabel(QStringLiteral("Paid in full"));
        const QSize longer = pill.sizeHint();
        QVERIFY(longer.width() > first.width());
        pill.setLook(look(12, false, 40));
        QCOMPARE(pill.sizeHint(), QSize(longer.width(), 40));
        pill.setLabel(QStringLiteral("Paid"), look(12, false));
        QCOMPARE(pill.sizeHint(), first);
    }
};

VELMORA_TEST_MAIN(LabelPillTest)
#include "tst_label_pill.moc"
