/*
 * Checks the kit's display widgets (cards, tiles, badges, chips, amounts, headings, pills,
 * dividers and texts) through their measured geometry, their reported state and the pixels they
 * paint. Pixel tests size a widget by hand, draw it over a known colour and read single points or
 * whole rows; tests that depend on a child's position show the widget first so that its layout has
 * run. The later tests change live widgets, by a theme switch or through their setters, and check
 * that nothing of the old look remains.
 */
#include "shared/widgets/v_amount_text.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_dashed_divider.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_status_pill.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "core/theme/theme_provider.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// The colour under the rendered widgets. Tests also compare against it to show that a pixel was
// left unpainted.
const QColor kPage(0xFB, 0xF9, 0xF6);

// Leaves out the window background so that unpainted pixels keep the given colour. The text tests
// pass white, so that black ink can be told apart by lightness. The widget must have its size
// beforehand.
QImage render(QWidget *w, QColor background = kPage)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Made without a parent; each caller hands it straight to a VCard.
VText *body()
{
    auto *t = new VText(QStringLiteral("Body"), TextStyle{QStringLiteral("Tajawal"), 14, 400, 0, 1.6, Qt::black});
    return t;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the table for the one
// it is named after. There are no members, so no state passes from one test to the next.
class VDisplayControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCardShowsItsHeaderOnlyWhenGivenOne_data()
    {
        QTest::addColumn<bool>("withTitle");
        QTest::addColumn<bool>("withLeading");
        QTest::addColumn<bool>("withTrailing");
        QTest::newRow("body alone") << false << false << false;
        QTest::newRow("title") << true << false << false;
        QTest::newRow("leading tile") << false << true << false;
        QTest::newRow("trailing control") << false << false << true;
    }

    // Any one of title, leading or trailing widget is enough to bring up the header. The test
    // reads this back from the card and also from how far the body is pushed down.
    void aCardShowsItsHeaderOnlyWhenGivenOne()
    {
        QFETCH(bool, withTitle);
        QFETCH(bool, withLeading);
        QFETCH(bool, withTrailing);
        auto *content = body();
        VCard card(content, {.title = withTitle ? QStringLiteral("SUMMARY") : QString(),
                             .leading = withLeading ? new VIconTile(VIconData::cash, {.size = 32}) : nullptr,
                             .trailing = withTrailing ? new VStatusBadge(QStringLiteral("Live")) : nullptr});
        card.resize(300, card.sizeHint().height());
        // The body's position is read below, and the layout places it once the card is shown.
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const bool header = withTitle || withLeading || withTrailing;
        QCOMPARE(card.hasHeader(), header);
        // The header's height depends on what the row puts in it, so with a header the check is a
        // lower bound of 50. Without one the body starts exactly at the padding.
        if (header)
            QVERIFY(content->y() >= 20 + 14 + 16); // padding, header, 14-pixel gap
        else
            QCOMPARE(content->y(), 20);
        QCOMPARE(content->x(), 20);
        // The 20-pixel padding holds on both sides, with or without a header, which leaves 260 of
        // the 300.
        QCOMPARE(content->width(), 300 - 40);
    }

    void aDashedCardHasDashesInsteadOfASolidBorder_data()
    {
        QTest::addColumn<bool>("dashed");
        QTest::newRow("solid") << false;
        QTest::newRow("dashed") << true;
    }

    void aDashedCardHasDashesInsteadOfASolidBorder()
    {
        QFETCH(bool, dashed);
        VCard card(body(), {.dashed = dashed, .borderColor = QColor(Qt::red)});
        card.resize(200, 100);
        const QImage image = render(&card);
        // Along the straight part of the top edge, count red and un-red pixels.
        int red = 0, plain = 0;
        // Covers 160 pixels and stays clear of the 14-pixel rounded corners, where a border would
        // leave the top row.
        for (int x = 20; x < 180; ++x) {
            const QColor c = image.pixelColor(x, 0);
            (c.red() > 200 && c.green() < 150 ? red : plain)++;
        }
        if (dashed) {
            // More than 50 of the 160 on each side: enough red to be dashes and enough plain to be
            // gaps, without fixing the dash length.
            QVERIFY2(red > 50 && plain > 50, qPrintable(QStringLiteral("%1 red, %2 plain").arg(red).arg(plain)));
            // A dash follows the rounded corner: the corner's middle point is inked.
            const qreal d = 14 - 14 / std::sqrt(2.0);
            // On a corner of radius 14 the middle of the arc lies 14 - 14/√2, about 4.1, from both
            // edges, so pixel (4, 4) is read. The page's green is 249; a value below 230 means red
            // was painted there.
            QVERIFY(image.pixelColor(int(d), int(d)).green() < 230);
        } else {
            // A solid border leaves no gap in any of the 160 pixels.
            QCOMPARE(plain, 0);
        }
    }

    void aCardRunsItsActionOnlyForTapsInsideItsRoundedOutline()
    {
        int taps = 0;
        VCard card(body(), {.onTap = [&taps] { ++taps; }});
        card.resize(200, 100);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(100, 50));
        QCOMPARE(taps, 1);
        // The corner's arc is centred on (14, 14). This point is about 18.4 away from it, more
        // than the radius of 14, so the tap is inside the widget's rectangle but outside the
        // card's outline.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(1, 1)); // outside the corner's rounding
        QCOMPARE(taps, 1);

        // Without an action the card does not offer itself as something to press.
        VCard still(body());
        QCOMPARE(still.cursor().shape(), Qt::ArrowCursor);
    }

    void iconTileRadiusAndIconSize_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<std::optional<qreal>>("iconSize");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("drawnIcon");
        // Without an icon size of its own, the expected icon is 0.46 of the tile: 40 gives 18.4,
        // 38 gives 17.48 and 42 gives 19.32. The radius does not scale but steps from 8 at 38 to
        // 12 at 40.
        QTest::newRow("40") << 40.0 << std::optional<qreal>() << 12.0 << 18.4;
        QTest::newRow("38") << 38.0 << std::optional<qreal>() << 8.0 << 17.48;
        QTest::newRow("42") << 42.0 << std::optional<qreal>() << 12.0 << 19.32;
        // A given icon size replaces the derived one, which would have been 23.92.
        QTest::newRow("52 with its own icon size") << 52.0 << std::optional<qreal>(24.0) << 12.0 << 24.0;
    }

    void iconTileRadiusAndIconSize()
    {
        QFETCH(qreal, size);
        QFETCH(std::optional<qreal>, iconSize);
        QFETCH(qreal, radius);
        QFETCH(qreal, drawnIcon);
        VIconTile tile(VIconData::cash, {.size = size, .iconSize = iconSize});
        QCOMPARE(tile.radius(), radius);
        // The icon size is a fraction that binary floating point cannot hold exactly, so it is
        // compared with a tolerance.
        QVERIFY(qFuzzyCompare(tile.iconSize(), drawnIcon));
        QCOMPARE(tile.size(), QSize(int(size), int(size)));
    }

    void theBadgeLookComesFromTheStatusUnlessGiven_data()
    {
        QTest::addColumn<VBadgeStatus>("status");
        QTest::addColumn<std::optional<VBadgeVariant>>("given");
        QTest::addColumn<VBadgeVariant>("shown");
        // An empty optional leaves the choice of look to the status.
        QTest::newRow("pending") << VBadgeStatus::pending << std::optional<VBadgeVariant>() << VBadgeVariant::warn;
        QTest::newRow("completed") << VBadgeStatus::completed << std::optional<VBadgeVariant>() << VBadgeVariant::ok;
        QTest::newRow("delivered") << VBadgeStatus::delivered << std::optional<VBadgeVariant>() << VBadgeVariant::ok;
        QTest::newRow("cancelled") << VBadgeStatus::cancelled << std::optional<VBadgeVariant>() << VBadgeVariant::danger;
        QTest::newRow("failed") << VBadgeStatus::failed << std::optional<VBadgeVariant>() << VBadgeVariant::danger;
        QTest::newRow("draft") << VBadgeStatus::draft << std::optional<VBadgeVariant>() << VBadgeVariant::def;
        QTest::newRow("processing is blue") << VBadgeStatus::processing << std::optional<VBadgeVariant>() << VBadgeVariant::info;
        QTest::newRow("synced") << VBadgeStatus::synced << std::optional<VBadgeVariant>() << VBadgeVariant::info;
        // Processing alone would give the info look, so this row shows that the given variant
        // takes precedence.
        QTest::newRow("a given look wins") << VBadgeStatus::processing << std::optional<VBadgeVariant>(VBadgeVariant::dangerSolid)
                                           << VBadgeVariant::dangerSolid;
    }

    void theBadgeLookComesFromTheStatusUnlessGiven()
    {
        QFETCH(VBadgeStatus, status);
        QFETCH(std::optional<VBadgeVariant>, given);
        QFETCH(VBadgeVariant, shown);
        VStatusBadge badge(QStringLiteral("State"), {.status = status, .variant = given});
        QCOMPARE(badge.variant(), shown);
        if (shown == VBadgeVariant::info)
            QCOMPARE(badge.textColor(), QColor(0x3D, 0x6F, 0xA8));
        // Only the outline look has a border.
        QCOMPARE(badge.borderColor().alpha() > 0, shown == VBadgeVariant::outline);
    }

    // A count of 0 is still a count. Only a chip with no count set leaves the capsule out, so code
    // that tests the number for being non-zero would break this.
    void aChipShowsItsCountEvenWhenZero()
    {
        VChip none(QStringLiteral("Paid"));
        VChip zero(QStringLiteral("Paid"), {.count = 0});
        QVERIFY(zero.sizeHint().width() > none.sizeHint().width() + 6);
        zero.resize(zero.sizeHint());
        // The plain chip is stretched to the size of the other; images of different sizes would be
        // unequal even if no capsule were drawn.
        none.resize(zero.sizeHint());
        // The capsule of the count is drawn (in #F3EFE9 on the white chip) where the plain chip has none.
        const QImage withCount = render(&zero);
        const QImage without = render(&none);
        QVERIFY(withCount != without);
    }

    void tappingAChipRunsItsActionWithoutSelectingIt()
    {
        int taps = 0;
        VChip chip(QStringLiteral("Paid"), {.onTap = [&taps] { ++taps; }});
        chip.resize(chip.sizeHint());
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.rect().center());
        QCOMPARE(taps, 1);
        // The tap runs the callback and leaves the selected state alone, so code that wants the
        // chip selected has to do that itself.
        QVERIFY(!chip.isSelected());
        QCOMPARE(chip.cursor().shape(), Qt::PointingHandCursor);
        // The kind a chip has when none is given.
        QCOMPARE(chip.kind(), VChipKind::toggle);
    }

    void figuresKeepTheirOrderInARightToLeftLine_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("minusOnTheLeft");
        QTest::newRow("mono text") << "mono" << true;
        QTest::newRow("amount") << "amount" << true;
        // The kit's plain text sets figures apart by itself.
        QTest::newRow("plain text") << "plain" << true;
    }

    // By the bidirectional text rules a leading minus takes the direction of the line around it,
    // so in a right-to-left line "-5" would show its minus to the right of the digit. Each control
    // has to keep the figure together; the test finds out which sign is on the left by the height
    // of the ink there.
    void figuresKeepTheirOrderInARightToLeftLine()
    {
        QFETCH(QString, control);
        QFETCH(bool, minusOnTheLeft);
        QWidget screen;
        screen.setLayoutDirection(Qt::RightToLeft);
        VText *text = nullptr;
        const TextStyle style = VMonoText::sizeStyle(VMonoSize::lg);
        if (control == "mono")
            text = new VMonoText(QStringLiteral("-5"), {.size = VMonoSize::lg, .color = QColor(Qt::black)}, &screen);
        else if (control == "amount")
            text = new VAmountText(-5, VTextStyleOverride{.fontSize = 18, .color = QColor(Qt::black)}, &screen);
        else
            text = new VText(QStringLiteral("-5"), style.withColor(Qt::black), &screen);
        text->resize(text->sizeHint());
        const QImage image = render(text, Qt::white);
        // The minus is a short stroke: the leftmost inked column has ink only a pixel or two tall.
        int leftmost = -1;
        // The outer condition ends the search at the first column with a dark pixel, so leftmost
        // stays -1 only when nothing was drawn.
        for (int x = 0; x < image.width() && leftmost < 0; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).lightness() < 128) {
                    leftmost = x;
                    break;
                }
        QVERIFY(leftmost >= 0);
        int tall = 0;
        // Looks one column further in, past the soft edge of the stroke, and counts its dark
        // pixels.
        for (int y = 0; y < image.height(); ++y)
            tall += image.pixelColor(leftmost + 1, y).lightness() < 128 ? 1 : 0;
        // At most 3 dark pixels means the flat stroke of a minus; a digit on the left would stand
        // taller.
        QCOMPARE(tall <= 3, minusOnTheLeft);
    }

    void anAmountShowsWholeUnitsWithGrouping_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rounded up") << 1234.56 << "1,235";
        QTest::newRow("rounded down") << 1234.49 << "1,234";
        // The sign is kept and does not disturb the grouping: -98765.4 rounds to -98765 and is
        // split in threes from the right.
        QTest::newRow("negative") << -98765.4 << "-98,765";
        QTest::newRow("millions") << 1234567.0 << "1,234,567";
        QTest::newRow("zero") << 0.0 << "0";
    }

    void anAmountShowsWholeUnitsWithGrouping()
    {
        QFETCH(double, amount);
        QFETCH(QString, shown);
        VAmountText text(amount);
        QCOMPARE(text.text(), shown);
        // An amount takes its font family from the mono text, so that figures look alike in both,
        // but has its own weight of 600.
        QCOMPARE(text.textStyle().fontFamily, VMonoText::sizeStyle(VMonoSize::md).fontFamily);
        QCOMPARE(text.textStyle().fontWeight, 600);
    }

    void aSubHeadingShowsCapitalsWithItsSpacing()
    {
        VSubHeading heading(QStringLiteral("Summary"));
        // Capitals are applied to what is shown; the caller passes the heading in ordinary case.
        QCOMPARE(heading.shownText(), QStringLiteral("SUMMARY"));
        heading.resize(300, heading.sizeHint().height());
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        auto *label = heading.findChild<VText *>();
        QCOMPARE(label->y(), 28);
        // Text, a 6-pixel gap, the 1-pixel line, 12 below.
        QCOMPARE(heading.height(), 28 + label->height() + 6 + 1 + 12);
        // The line's row and the row just above it are both read, which fixes the top edge of the
        // line: a line one pixel higher or two pixels thick upwards would fail.
        const QImage image = render(&heading);
        QCOMPARE(image.pixelColor(150, 28 + label->height() + 6), QColor(0xE3, 0xDD, 0xD4));
        QCOMPARE(image.pixelColor(150, 28 + label->height() + 5), kPage);
    }

    void thePillsDotPulsesEveryTwoSeconds()
    {
        // The argument is the position within one pulse, from 0 to 1. Opacity rises from 0.4 to
        // 1.0 at the middle and falls back the same way, so both quarter points are halfway, at
        // 0.7.
        QCOMPARE(VStatusPill::dotOpacity(0), 0.4);
        QCOMPARE(VStatusPill::dotOpacity(0.5), 1.0);
        QVERIFY(qFuzzyCompare(VStatusPill::dotOpacity(0.25), 0.7));
        QVERIFY(qFuzzyCompare(VStatusPill::dotOpacity(0.75), 0.7));
        VStatusPill pill(QStringLiteral("Synced"), VStatusTone::ok);
        // The pulse runs only while the pill is shown: it is off before the first show and stops
        // again on hide.
        QVERIFY(!pill.isPulsing());
        pill.show();
        QVERIFY(pill.isPulsing());
        pill.hide();
        QVERIFY(!pill.isPulsing());
        pill.show();
        QVERIFY(pill.isPulsing()); // started again when shown again
    }

    void theDashedDividerDrawsFourOnFourOff()
    {
        VDashedDivider divider;
        // 22 is two full periods of 8 and a remainder of 6, so the end of the divider is tested
        // too: a dash at 16 to 19, then a gap at 20 and 21.
        divider.resize(22, 1);
        const QImage image = render(&divider);
        const QColor line(0xE3, 0xDD, 0xD4);
        // Exact equality also demands hard edges: a dash starting between two pixels would be
        // blended and fail.
        for (int x = 0; x < 22; ++x)
            QCOMPARE(image.pixelColor(x, 0) == line, (x % 8) < 4);
    }

    void textLinesFollowTheLineHeightAndElideAtTheLimit()
    {
        VText text(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"),
                   TextStyle{QStringLiteral("Tajawal"), 10, 400, 0, 1.5, Qt::black});
        // Zero stands for no limit, so the text wraps to as many lines as it needs.
        text.setMaxLines(0);
        const int lines = text.lineCount(60);
        QVERIFY(lines > 2);
        // Each line is the font size times the line height, 10 * 1.5 = 15, whatever the font's own
        // metrics say; five lines would make 75.
        QCOMPARE(text.heightForWidth(60), int(std::ceil(lines * 15.0)));
        text.setMaxLines(2);
        // The ellipsis marks the point where the line limit cuts the text, so the limit is set
        // along with it.
        text.setElide(true);
        QCOMPARE(text.lineCount(60), 2);
        QVERIFY(text.shownText(60).endsWith(QStringLiteral("…")));
    }

    void theKitFollowsAThemeSwitch()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QWidget screen;
        auto *column = new QVBoxLayout(&screen);
        auto *figure = new VMonoText(QStringLiteral("1,250"));
        // The card gets an empty body, so its centre pixel shows the card's fill and nothing on
        // top of it.
        auto *card = new VCard(new QWidget);
        auto *field = new VTextField;
        column->addWidget(figure);
        column->addWidget(card);
        column->addWidget(field);
        screen.resize(300, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(figure->textStyle().color, QColor(0x1A, 0x16, 0x13));
        QCOMPARE(render(card).pixelColor(card->width() / 2, card->height() / 2), QColor(0xFF, 0xFF, 0xFF));
        // The editor gets its text colour through a style sheet, where it stands in lower-case
        // hex; it is the same colour as the figure's above.
        QVERIFY(field->editor()->styleSheet().contains(QStringLiteral("#1a1613")));

        // The same widgets stay alive through the switch. Each has to take up the new colours by
        // itself, since the test neither rebuilds them nor tells them.
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        QCOMPARE(figure->textStyle().color, QColor(0xF3, 0xEF, 0xE9));
        QCOMPARE(render(card).pixelColor(card->width() / 2, card->height() / 2), QColor(0x26, 0x23, 0x1F));
        QVERIFY(field->editor()->styleSheet().contains(QStringLiteral("#f3efe9")));
    }

    void aTextGivenItsNaturalWidthDoesNotWrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << "Nothing matches";
        QTest::newRow("arabic") << "لا توجد نتائج";
        QTest::newRow("mixed") << "الإجمالي: 1,250.75";
    }

    // The width a text asks for has to be enough for it when handed back. A hint rounded down by a
    // fraction of a pixel would push the last word onto a second line.
    void aTextGivenItsNaturalWidthDoesNotWrap()
    {
        QFETCH(QString, text);
        // Both directions are tried with each text, so the Arabic and the mixed one are also
        // measured in a line running against them.
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            VText t(text, TextStyle{QStringLiteral("Tajawal"), 15, 700, 0, 1.35, Qt::black});
            t.setLayoutDirection(direction);
            QVERIFY(t.sizeHint().width() > 0);
            QCOMPARE(t.lineCount(t.sizeHint().width()), 1);
        }
    }

    // A text measured and drawn once, then changed, must measure and draw as a text made in its
    // new state: nothing of the first layout may stay behind.
    void aChangedTextMeasuresAndDrawsAsANewOne_data()
    {
        QTest::addColumn<QString>("change");
        // Each row names one kind of change. All but "width" are made through a setter in apply;
        // "width" changes only the size the text is given.
        for (const char *change : {"text", "style", "lines", "elide", "formats", "alignment", "direction", "width"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    // One text is laid out in its first state and then changed; a second gets the same change
    // before it is ever measured. Size hint, line count, height, shown text and pixels must then
    // agree. A setter that forgets to drop a stored layout shows up as a difference, so a new
    // setter on the text deserves a row here.
    void aChangedTextMeasuresAndDrawsAsANewOne()
    {
        QFETCH(QString, change);
        const TextStyle style{QStringLiteral("Tajawal"), 12, 400, 0, 1.5, Qt::black};
        const QString words = QStringLiteral("one two three four five six seven eight nine ten");
        QTextLayout::FormatRange red;
        // Characters 4 to 6 of the words, which is "two".
        red.start = 4;
        red.length = 3;
        red.format.setForeground(Qt::red);
        QSize size(80, 90);
        // Brings a text to the state the change leads to.
        auto apply = [&](VText &t, bool changed) {
            if (!changed)
                return;
            if (change == "text")
                t.setText(QStringLiteral("eleven twelve thirteen fourteen fifteen"));
            else if (change == "style")
                t.setTextStyle(TextStyle{QStringLiteral("Tajawal"), 16, 700, 0, 1.2, Qt::black});
            else if (change == "lines")
                t.setMaxLines(2);
            else if (change == "elide") {
                t.setMaxLines(2);
                t.setElide(true);
            } else if (change == "formats")
                t.setFormats({red});
            else if (change == "alignment")
                t.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else if (change == "direction")
                t.setLayoutDirection(Qt::RightToLeft);
        };
        // Set before the first drawing, so the height is the same before and after and only the
        // elision differs.
        if (change == "elide")
            size.setHeight(60);
        VText changed(words, style);
        changed.resize(size);
        // This drawing and the two measurements after it make the text lay itself out in its old
        // state. Without them there would be nothing stale to find.
        const QImage before = render(&changed, Qt::white);
        const int linesBefore = changed.lineCount(size.width());
        const QSize hintBefore = changed.sizeHint();
        apply(changed, true);
        // Here the text itself is untouched, so a layout kept from width 80 must not be reused at
        // 50.
        if (change == "width")
            size.setWidth(50);
        changed.resize(size);

        VText fresh(words, style);
        // The change comes before the first measurement, so this text holds no trace of the
        // earlier state and serves as the reference.
        apply(fresh, true);
        fresh.resize(size);
        QCOMPARE(changed.sizeHint(), fresh.sizeHint());
        QCOMPARE(changed.lineCount(size.width()), fresh.lineCount(size.width()));
        QCOMPARE(changed.heightForWidth(size.width()), fresh.heightForWidth(size.width()));
        QCOMPARE(changed.shownText(size.width()), fresh.shownText(size.width()));
        const QImage after = render(&changed, Qt::white);
        // Comparing pixels also catches changes that leave the measurements alone, such as colour
        // ranges or alignment.
        QCOMPARE(after, render(&fresh, Qt::white));
        // The change is one that shows: otherwise the comparison above proves nothing.
        QVERIFY(after != before || changed.lineCount(size.width()) != linesBefore || changed.sizeHint() != hintBefore);
    }
};

VELMORA_TEST_MAIN(VDisplayControlsTest)
#include "tst_v_display_controls.moc"
