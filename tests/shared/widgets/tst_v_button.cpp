/*
 * Checks the kit's text and icon buttons by sending them mouse and key input and by reading back
 * the pixels they paint. The pixel tests draw a button over a known page colour, then either
 * sample a point of plain fill at (4, 20) or search the middle band for columns of ink to find
 * where the label, icon or spinner lies. Colours and borders are also read straight from the
 * resolved specs, without painting. Each test builds its own widgets, so the tests can run in any
 * order.
 */
#include "core/theme/theme_provider.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

using namespace velmora;

namespace {

// Stands for the page under the buttons. Half-transparent fills mix with it, so the expected
// colours have to be worked out from the same value.
const QColor kBackground(0xFB, 0xF9, 0xF6);

// Only the children flag is passed, which leaves out the window background; otherwise that would
// cover the page colour and change what translucent pixels mix with. The widget needs its size
// before the call, since the image takes it over.
QImage render(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Blends each channel as bottom + (top - bottom) * alpha, rounded. Red 14 over 251 at 0.5 gives
// 132.5, which becomes 133.
QColor over(const QColor &top, qreal alpha, const QColor &bottom)
{
    auto mix = [alpha](int t, int b) { return int(std::lround(b + (t - b) * alpha)); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// Each channel has to be within the tolerance by itself, and alpha is ignored. The small default
// absorbs rounding in the painter's blending.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The columns that hold something other than the fill in the band across the middle, away from
// the rounded ends.
QList<int> inkColumns(const QImage &image, const QColor &fill)
{
    // For a button 40 high the band is rows 12 to 28, and 12 columns are left out at each end. An
    // image 24 pixels wide or less therefore gives an empty list.
    QList<int> out;
    const int mid = image.height() / 2;
    for (int x = 12; x < image.width() - 12; ++x) {
        for (int y = mid - 8; y <= mid + 8; ++y) {
            // The wide tolerance of 40 keeps faint smoothing at the edge of a stroke from counting
            // as ink.
            if (!near(image.pixelColor(x, y), fill, 40)) {
                out << x;
                // One inked pixel is enough. Each column is listed once and in rising order, so
                // callers can take first() and last() as the left and right edges.
                break;
            }
        }
    }
    return out;
}

} // namespace

class VButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tapRunsTheActionOnlyWhenItCanBePressed_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("fires");
        QTest::newRow("with an action") << "action" << true;
        QTest::newRow("without an action") << "none" << false;
        QTest::newRow("loading") << "loading" << false;
        QTest::newRow("loading finished") << "loading-then-done" << true;
        QTest::newRow("disabled by the screen") << "disabled" << false;
        // Loading outranks the enabled flag: setEnabled(true) must not make a loading button
        // pressable.
        QTest::newRow("enabled by the screen while loading") << "loading-then-enabled" << false;
        QTest::newRow("action given later") << "late-action" << true;
    }

    void tapRunsTheActionOnlyWhenItCanBePressed()
    {
        QFETCH(QString, setup);
        QFETCH(bool, fires);
        // Declared before the window, so the counter outlives the button whose action refers to
        // it.
        int runs = 0;
        auto action = [&runs] { ++runs; };
        QWidget window;
        auto *button = new VButton(QStringLiteral("Save"), setup == "none" || setup == "late-action" ? std::function<void()>() : action,
                                   {}, &window);
        // Matches all three setups that begin with "loading"; two of them go on to a second step
        // below, so this has to come first.
        if (setup.startsWith(QStringLiteral("loading")))
            button->setLoading(true);
        if (setup == "loading-then-done")
            button->setLoading(false);
        if (setup == "loading-then-enabled")
            button->setEnabled(true);
        if (setup == "disabled")
            button->setEnabled(false);
        if (setup == "late-action")
            button->setOnPressed(action);
        // No layout holds the button, so it has to be sized by hand before its centre can be
        // clicked.
        button->resize(button->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        // The click, Space and Return must each run the action exactly once, which makes 3, or not
        // at all.
        QCOMPARE(runs, fires ? 3 : 0);
        QCOMPARE(button->canPress(), fires);
        QCOMPARE(button->cursor().shape(), fires ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void disabledAndLoadingButtonsDrawFillAndBorderAtHalfOpacity_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("no action") << false;
        QTest::newRow("loading") << true;
    }

    void disabledAndLoadingButtonsDrawFillAndBorderAtHalfOpacity()
    {
        QFETCH(bool, loading);
        const QColor teal(0x0E, 0x8C, 0x7C);
        VButton live(QStringLiteral("Save"), [] {});
        // The loading row does get an action, so that only the loading flag can be what dims the
        // button.
        VButton off(QStringLiteral("Save"), loading ? std::function<void()>([] {}) : std::function<void()>(), {.loading = loading});
        live.resize(120, 40);
        off.resize(120, 40);
        // A point of plain fill: inside the rounding, away from the label.
        QCOMPARE(render(&live).pixelColor(4, 20), teal);
        // Teal (14, 140, 124) at half opacity over the page (251, 249, 246) comes to about (133,
        // 195, 185).
        QVERIFY(near(render(&off).pixelColor(4, 20), over(teal, 0.5, kBackground)));
    }

    void loadingShowsOnlyTheSpinner()
    {
        // Both a label and an icon are given, to show that the spinner takes the place of the two.
        VButton button(QStringLiteral("A long label"), [] {}, {.loading = true, .dsIcon = VIconData::check});
        const VButtonDims d = VButtonDims::of(VButtonSize::md);
        // The content is a square as wide as the font size, nothing else.
        QCOMPARE(button.sizeHint(), QSize(int(2 * d.paddingH + d.fontSize), int(d.minHeight)));
        button.resize(200, 40);
        const QImage image = render(&button);
        // The fill is sampled from the image itself because a loading button is dimmed and no
        // longer has the full teal.
        const QList<int> ink = inkColumns(image, image.pixelColor(4, 20));
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.first() >= 100 - 8 && ink.last() <= 100 + 8, qPrintable(QStringLiteral("%1..%2").arg(ink.first()).arg(ink.last())));
    }

    void aLongLabelStaysOnOneLineAndEndsInAnEllipsis()
    {
        VButton button(QStringLiteral("Cancel the transfer between the two warehouses"), [] {}, {.variant = VButtonVariant::outlined});
        button.resize(140, button.sizeHint().height());
        // The height came from the size hint before the text was cut, so 40 shows that the long
        // label did not ask for a second line.
        QCOMPARE(button.height(), 40);
        QVERIFY(button.shownLabel().endsWith(QStringLiteral("…")));
        QVERIFY(button.shownLabel().size() < button.label().size());
        // The minimum has to be below the given width, or a layout could not squeeze the button
        // far enough for the label to be cut.
        QVERIFY(button.minimumSizeHint().width() < 140);
    }

    void expandedButtonSpansItsRowWithTheContentCentred()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *wide = new VButton(QStringLiteral("Apply"), [] {}, {.expanded = true, .dsIcon = VIconData::check});
        // Adding the button to the layout makes the row its parent, and the row deletes it.
        layout->addWidget(wide);
        row.resize(400, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(wide->width(), 400);
        const QList<int> ink = inkColumns(render(wide), QColor(0x0E, 0x8C, 0x7C));
        // Ink runs from the icon's outer edge to the label's far end, so its midpoint is the
        // centre of the whole content: 200 in a row of 400.
        const int middle = (ink.first() + ink.last()) / 2;
        QVERIFY2(std::abs(middle - 200) <= 2, qPrintable(QString::number(middle)));

        // Without the flag the button keeps its own width.
        wide->setExpanded(false);
        // The row is laid out again from the event loop, so the width is polled until it settles.
        QTRY_COMPARE(wide->width(), wide->sizeHint().width());
    }

    void theKitIconIsDrawnInsteadOfTheToolkitIcon()
    {
        VButton kitOnly(QStringLiteral("Print"), [] {}, {.dsIcon = VIconData::printer});
        VButton both(QStringLiteral("Print"), [] {}, {.icon = MaterialIcon::share, .dsIcon = VIconData::printer});
        VButton toolkitOnly(QStringLiteral("Print"), [] {}, {.icon = MaterialIcon::share});
        // All three get the same size. Images of different sizes are unequal whatever they show,
        // which would let the last comparison pass for the wrong reason.
        for (VButton *b : {&kitOnly, &both, &toolkitOnly})
            b->resize(kitOnly.sizeHint());
        QCOMPARE(render(&both), render(&kitOnly));
        QVERIFY(render(&toolkitOnly) != render(&kitOnly));
    }

    void theIconLeadsTheLabelInEitherDirection_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void theIconLeadsTheLabelInEitherDirection()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QWidget host;
        // The buttons set no direction of their own and inherit this one from their parent.
        host.setLayoutDirection(direction);
        auto *withIcon = new VButton(QStringLiteral("Save"), [] {}, {.dsIcon = VIconData::check}, &host);
        auto *plain = new VButton(QStringLiteral("Save"), [] {}, {}, &host);
        withIcon->resize(withIcon->sizeHint());
        // The plain button takes the size of the one with the icon, so that columns in the two
        // images can be compared directly.
        plain->resize(withIcon->sizeHint());
        const QColor teal(0x0E, 0x8C, 0x7C);
        const QList<int> icon = inkColumns(render(withIcon), teal);
        const QList<int> label = inkColumns(render(plain), teal);
        // The icon is the first thing in reading order: before the label's start.
        const int iconEdge = direction == Qt::LeftToRight ? icon.first() : icon.last();
        const int labelEdge = direction == Qt::LeftToRight ? label.first() : label.last();
        // The icon has to stick out by at least 9 columns on the reading side: to the left in
        // left-to-right, to the right in right-to-left.
        if (direction == Qt::LeftToRight)
            QVERIFY(iconEdge < labelEdge - 8);
        else
            QVERIFY(iconEdge > labelEdge + 8);
    }

    void looksThatDoNotChangeWithTheTheme()
    {
        // outlineAccent is the same in both themes; ghost never shows an outline.
        QCOMPARE(VButtonSpec::resolve(VButtonVariant::outlineAccent, std::nullopt, false),
                 VButtonSpec::resolve(VButtonVariant::outlineAccent, std::nullopt, true));
        // Red is passed on purpose: if the caller's colour reached the border, its alpha would not
        // be 0.
        for (bool dark : {false, true})
            QCOMPARE(VButtonSpec::resolve(VButtonVariant::ghost, QColor(Qt::red), dark).border.alpha(), 0);
    }

    void theThemeChoosesTheColours()
    {
        test::TestEnvironment env;
        // Locals are destroyed in reverse order, so the host and its button go while the scope
        // they are bound to still exists.
        ProviderScope scope;
        QWidget host;
        scope.bind(&host);
        auto *ink = new VButton(QStringLiteral("Print"), [] {}, {.variant = VButtonVariant::ink}, &host);
        ink->resize(100, 40);
        QCOMPARE(render(ink).pixelColor(4, 20), QColor(0x1A, 0x16, 0x13));
        // Waits until the mode change has completed. The same button is then drawn again, so a
        // colour fixed at construction would fail.
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        QCOMPARE(render(ink).pixelColor(4, 20), QColor(0x3A, 0x35, 0x2F));
    }

    void ownColourAppliesToButtonsButIconButtonsKeepDangerRed()
    {
        const QColor blue(0x3D, 0x6F, 0xA8);
        QCOMPARE(VButtonSpec::resolve(VButtonVariant::danger, blue, false).fill, blue);
        // Same variant and same blue as above, but the icon button keeps the danger red. It also
        // gets its 36 by 36 size without a resize.
        VIconButton icon(VIconData::trash, [] {}, {.variant = VButtonVariant::danger, .color = blue});
        QCOMPARE(icon.spec().fill, QColor(0xB4, 0x50, 0x3B));
        QCOMPARE(icon.size(), QSize(36, 36));
    }

    void iconButtonRunsItsActionAndShowsItsTooltip()
    {
        int runs = 0;
        QWidget window;
        auto *button = new VIconButton(VIconData::edit, [&runs] { ++runs; }, {.tooltip = QStringLiteral("Edit")}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The centre of the 36 by 36 button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(18, 18));
        QCOMPARE(runs, 1);
        QCOMPARE(button->toolTip(), QStringLiteral("Edit"));
    }

    void enumerationsReadAsTheirTypeAndValue()
    {
        QCOMPARE(toText(VButtonVariant::outlineAccent), QStringLiteral("VButtonVariant.outlineAccent"));
        QCOMPARE(toText(VButtonSize::lg), QStringLiteral("VButtonSize.lg"));
    }
};

VELMORA_TEST_MAIN(VButtonTest)
#include "tst_v_button.moc"
