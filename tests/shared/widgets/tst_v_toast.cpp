/*
 * Shows toasts over real windows and checks where they rest, how they stack, appear and leave, and
 * that they neither cover a page's actions nor take its clicks. The simpler tests use a bare
 * Window of known size, so that expected positions can be worked out by hand; one runs whole pages
 * through SessionFixture. Positions are compared in window coordinates: restingBox() gives the
 * toast's and boxInWindow() the parts'. Tests about time hold the toast in a QPointer and wait for
 * it to delete itself, while those about place delete it before the window goes.
 */
#include "core/auth/current_user_profile.h"
#include "features/opening_invoice/ui/screens/opening_invoice_list_screen.h"
#include "shared/layouts/phone_shell.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_overlay.h"
#include "shared/widgets/v_toast.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <climits>

using namespace velmora;

namespace {

struct Window {
    QWidget widget;
    // placementFollowsTheWindowsSides counts on the default size: its 900, 600, 450 and 300 are
    // these sides and their halves, so a change here has to be made there too.
    explicit Window(QSize size = QSize(900, 600)) { widget.resize(size); }
    bool show()
    {
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }
};

// A document page whose bar of actions is shown, as a draft's detail shows Approve and Cancel.
class ToastOverActionsPage : public DocumentFrame {
public:
    // The using-declaration at the end of the class makes actionBar() public, so that a test can
    // measure the bar.
    explicit ToastOverActionsPage(QWidget *parent) : DocumentFrame(QStringLiteral("Draft"), {}, parent)
    {
        // The actionBar() passed as the button's parent is evaluated after addActionBar() has
        // returned, because C++17 sequences the object expression of a call before its arguments.
        // The bar therefore exists by then.
        addActionBar(QStringLiteral("draftActions"), QMargins(16, 10, 16, 14))
            ->addWidget(new VButton(QStringLiteral("Approve"), {}, {.size = VButtonSize::lg, .expanded = true}, actionBar()));
        actionBar()->show();
    }
    using DocumentFrame::actionBar;
};

// geometry() is relative to the parent, which differs from part to part. Mapping the corner to the
// top-level window puts nested parts and the toast on one scale.
QRect boxInWindow(const QWidget *part)
{
    return QRect(part->mapTo(part->window(), QPoint(0, 0)), part->size());
}

// The toast rests above every part that stands in its column, and not far above the highest.
void checkRestsAbove(const QRect &box, const QList<QRect> &parts)
{
    // Stands for "no part met yet"; the loop lowers it to the smallest top among the parts in the
    // toast's column.
    int highest = INT_MAX;
    for (const QRect &part : parts) {
        // A part beside the toast cannot be covered, so it does not count. QRect::right() is the
        // last column inside the box: with a toast over columns 20 to 339, a part starting at 340
        // is skipped and one starting at 339 is not.
        if (part.left() > box.right() || part.right() < box.left())
            continue;
        // bottom() is the last row inside the toast, so a bottom of 499 over a top of 500 touches
        // without overlapping and passes. On failure the macro returns from this helper only; the
        // calling test is marked failed but still goes on to delete the toast.
        QVERIFY2(box.bottom() < part.top(), qPrintable(QStringLiteral("the toast's bottom %1 meets a part from %2").arg(box.bottom()).arg(part.top())));
        highest = std::min(highest, part.top());
    }
    // Fails when no part shares the toast's column, since the caller expected one in the way and
    // the distance below would mean nothing.
    QVERIFY(highest != INT_MAX);
    QVERIFY(highest - box.bottom() <= 24);
}

QImage toastImage(QWidget *w)
{
    // The image has a pixel ratio of 1, so a point in window coordinates names the same pixel here
    // whatever the screen's scale.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    w->render(&image);
    return image;
}

} // namespace

class VToastTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoToastsShowTogetherAndEachLeavesOnItsOwnTime()
    {
        Window window;
        QVERIFY(window.show());
        QElapsedTimer clock;
        clock.start();
        // The QPointer turns null when the toast is deleted, which is how the test notices that it
        // has left.
        QPointer<VToast> first = VToast::show(&window.widget, QStringLiteral("First"), {.durationMs = 800});
        // Sets the two ends well apart: the first toast is due at about 800 ms and the second at
        // about 200 + 1500 = 1700 ms, which leaves time to see the second standing alone.
        QTest::qWait(200);
        // Read before the second toast is made, so the time measured from here cannot come out
        // shorter than the toast's own duration.
        const qint64 secondStart = clock.elapsed();
        QPointer<VToast> second = VToast::show(&window.widget, QStringLiteral("Second"), {.durationMs = 1500});
        QVERIFY(first && second);
        QVERIFY(first->isVisible() && second->isVisible());
        // Same place, the newer one on top.
        QCOMPARE(first->restingBox(), second->restingBox());
        // The order is checked in the overlay's list and among the window's children, because Qt
        // paints later siblings over earlier ones. A second toast missing from either list would
        // give -1 and fail as well.
        const auto layers = VOverlayHost::of(&window.widget)->layers();
        QVERIFY(layers.indexOf(second) > layers.indexOf(first));
        const QObjectList children = window.widget.children();
        QVERIFY(children.indexOf(second) > children.indexOf(first));

        QTRY_VERIFY_WITH_TIMEOUT(!first, 3000);
        // Guards against leaving too early; the timeout above is the guard against staying too
        // long.
        QVERIFY(clock.elapsed() >= 800);
        QVERIFY(second); // not removed with the first
        QTRY_VERIFY_WITH_TIMEOUT(!second, 4000);
        QVERIFY(clock.elapsed() - secondStart >= 1500);
    }

    void placementFollowsTheWindowsSides_data()
    {
        QTest::addColumn<VToastPosition>("position");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("bottom centre") << VToastPosition::bottomCenter << Qt::LeftToRight;
        QTest::newRow("top centre") << VToastPosition::topCenter << Qt::LeftToRight;
        // Left and right are sides of the window, not start and end: the corner rows come in both
        // directions and expect the same coordinates.
        QTest::newRow("top left") << VToastPosition::topLeft << Qt::LeftToRight;
        QTest::newRow("top left, right to left") << VToastPosition::topLeft << Qt::RightToLeft;
        QTest::newRow("top right") << VToastPosition::topRight << Qt::LeftToRight;
        QTest::newRow("top right, right to left") << VToastPosition::topRight << Qt::RightToLeft;
        QTest::newRow("centre left") << VToastPosition::centerLeft << Qt::LeftToRight;
        QTest::newRow("centre right") << VToastPosition::centerRight << Qt::RightToLeft;
    }

    void placementFollowsTheWindowsSides()
    {
        QFETCH(VToastPosition, position);
        QFETCH(Qt::LayoutDirection, direction);
        Window window;
        window.widget.setLayoutDirection(direction);
        QVERIFY(window.show());
        VToast *toast = VToast::show(&window.widget, QStringLiteral("Low stock"), {.position = position});
        // The resting box is known as soon as the toast is shown, so there is no need to wait for
        // it to slide in.
        const QRect box = toast->restingBox();
        switch (position) {
        case VToastPosition::bottomCenter:
            // bottom() and right() name the last pixel inside the box, so 1 is added to get the
            // edge: 600 - 24 = 576.
            QCOMPARE(box.bottom() + 1, 600 - 24);
            // QRect::center() rounds down for an even width. A box 440 wide in the window of 900
            // covers columns 230 to 669, and (230 + 669) / 2 gives 449, which is 450 - 1.
            QCOMPARE(box.center().x(), 450 - 1);
            break;
        case VToastPosition::topCenter:
            QCOMPARE(box.top(), 12);
            QCOMPARE(box.center().x(), 450 - 1);
            break;
        case VToastPosition::topLeft:
            QCOMPARE(box.topLeft(), QPoint(16, 12));
            break;
        case VToastPosition::topRight:
            QCOMPARE(box.right() + 1, 900 - 16);
            QCOMPARE(box.top(), 12);
            break;
        case VToastPosition::centerLeft:
            QCOMPARE(box.left(), 16);
            // The tolerance of one pixel absorbs the rounding of a height that may be odd.
            QVERIFY(std::abs(box.center().y() - 300) <= 1);
            break;
        case VToastPosition::centerRight:
            QCOMPARE(box.right() + 1, 900 - 16);
            QVERIFY(std::abs(box.center().y() - 300) <= 1);
            break;
        }
        delete toast;
    }

    void sideToastsAreNarrowWithABorderCentreToastsWide_data()
    {
        QTest::addColumn<VToastPosition>("position");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("widest"); // 0: exactly the centre width
        QTest::newRow("top left, short") << VToastPosition::topLeft << 900 << "Saved" << 280;
        QTest::newRow("top left, long") << VToastPosition::topLeft << 900
                                        << "The server refused the operation because the period is closed" << 280;
        QTest::newRow("bottom centre, wide window") << VToastPosition::bottomCenter << 900 << "Saved" << 0;
        QTest::newRow("bottom centre, narrow window") << VToastPosition::bottomCenter << 320 << "Saved" << 0;
    }

    void sideToastsAreNarrowWithABorderCentreToastsWide()
    {
        QFETCH(VToastPosition, position);
        QFETCH(int, windowWidth);
        QFETCH(QString, message);
        QFETCH(int, widest);
        Window window(QSize(windowWidth, 500));
        QVERIFY(window.show());
        VToast *toast = VToast::show(&window.widget, message, {.position = position});
        // Until the appearance reaches 1.0 the toast is see-through and off its place, and the
        // colours sampled below would be mixed with the window behind.
        QTRY_COMPARE(toast->appearance(), 1.0); // slid and faded in
        const QRect box = toast->currentBox();
        QCOMPARE(box, toast->restingBox());
        // A side toast fits its message up to 280. For a centre toast the width is exact: min(900,
        // 480) - 40 = 440 in the wide window and min(320, 480) - 40 = 280 in the narrow one.
        if (widest)
            QVERIFY(box.width() <= widest);
        else
            QCOMPARE(box.width(), std::min(windowWidth, 480) - 40);
        // The faint white border of side toasts shows on the top edge, over the fill.
        const QImage image = toastImage(&window.widget);
        const QColor fill = VToast::colorOf(VToastKind::neutral);
        const QColor edge = image.pixelColor(box.center().x(), box.top());
        const QColor inside = image.pixelColor(box.center().x(), box.top() + 3);
        QCOMPARE(inside, fill);
        // Compares two truths, so it works both ways: a side toast must have an edge unlike its
        // fill, and a centre toast must have none.
        QCOMPARE(edge != fill, VToast::isSidePosition(position));
        delete toast;
    }

    void aToastSlidesAndFadesInButVanishesAtOnce()
    {
        Window window;
        QVERIFY(window.show());
        QPointer<VToast> toast = VToast::show(&window.widget, QStringLiteral("Saved"), {.durationMs = 1000});
        // Holds because control has not gone back to the event loop since show(), so the animation
        // has not advanced.
        QCOMPARE(toast->appearance(), 0.0);
        // Example: a box 40 high that rests at 536 starts with its top near 536 + 20 = 556.
        const QRect rest = toast->restingBox();
        // Half its height below its place at the start.
        QVERIFY(std::abs(toast->currentBox().top() - (rest.top() + rest.height() / 2.0)) <= 1);
        QTRY_COMPARE(toast->appearance(), 1.0);
        QCOMPARE(toast->currentBox(), rest);
        // The toast may be hidden for a moment before it is deleted, or be gone by the time of the
        // check; either one ends the wait.
        QTRY_VERIFY(!toast || !toast->isVisible());
        // A toast that is hidden but still there must have kept its full appearance. If it is
        // already deleted there is nothing left to read, and the stand-by 1.0 lets the line pass.
        QCOMPARE(toast ? toast->appearance() : 1.0, 1.0); // no fading out first
        QTRY_VERIFY(!toast);
    }

    void aToastOutlivesTheScreenThatShowedIt()
    {
        Window window;
        auto *screen = new QWidget(&window.widget);
        QVERIFY(window.show());
        // Shown through a child screen that is deleted straight after. Were the toast a child of
        // that screen it would go with it, and the QPointer would be null on the next line.
        QPointer<VToast> toast = VToast::show(screen, QStringLiteral("Warehouse saved"), {.durationMs = 300});
        delete screen;
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QTRY_VERIFY(!toast);
    }

    // Parts a page stands at its bottom: a toast at the bottom rests above those in its way, and
    // stays in its place when none is (out of its way, hidden, or beneath an open sheet).
    void aBottomToastKeepsClearOfThePagesActions_data()
    {
        // Holds words that the test looks for one by one, so "bar button" builds both parts and
        // "hidden button" builds a button and then hides it.
        QTest::addColumn<QString>("parts");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("inTheWay");
        QTest::newRow("floating button, narrow") << "button" << Qt::LeftToRight << 360 << true;
        QTest::newRow("floating button, narrow, right to left") << "button" << Qt::RightToLeft << 360 << true;
        // In a window 900 wide the toast covers columns 230 to 669 and the button stands to the
        // side of it. At 360 the toast takes columns 20 to 339, nearly the whole width, and the
        // button is in its way.
        QTest::newRow("floating button, wide") << "button" << Qt::LeftToRight << 900 << false;
        QTest::newRow("bar of actions") << "bar" << Qt::LeftToRight << 900 << true;
        QTest::newRow("bar of actions, right to left") << "bar" << Qt::RightToLeft << 900 << true;
        QTest::newRow("floating button over a bar") << "bar button" << Qt::RightToLeft << 360 << true;
        QTest::newRow("hidden floating button") << "hidden button" << Qt::LeftToRight << 360 << false;
        QTest::newRow("floating button under a sheet") << "button sheet" << Qt::LeftToRight << 360 << false;
    }

    void aBottomToastKeepsClearOfThePagesActions()
    {
        QFETCH(QString, parts);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, windowWidth);
        QFETCH(bool, inTheWay);
        Window window(QSize(windowWidth, 600));
        window.widget.setLayoutDirection(direction);
        // Collects the parts to measure, with the bar ahead of the button, so that last() is the
        // button when the row asks for it to be hidden.
        QList<QWidget *> shown;
        QWidget *page = nullptr;
        if (parts.contains(QLatin1String("bar"))) {
            auto *document = new ToastOverActionsPage(&window.widget);
            shown << document->actionBar();
            page = document;
        } else {
            page = new QWidget(&window.widget);
        }
        // The window has no layout, so the page is given its full size by hand; otherwise its
        // bottom would not be the window's bottom.
        page->setGeometry(0, 0, windowWidth, 600);
        if (parts.contains(QLatin1String("button")))
            shown << new VFloatingButton(MaterialIcon::add, {}, page);
        QVERIFY(window.show());
        if (parts.contains(QLatin1String("hidden")))
            shown.last()->hide();
        // A bare widget in the overlay plays the sheet. The button itself is not hidden in this
        // row, yet the toast is expected at its usual place.
        if (parts.contains(QLatin1String("sheet")))
            VOverlayHost::of(&window.widget)->insert(new QWidget, true);
        VToast *toast = VToast::show(&window.widget, QStringLiteral("Saved"));
        const QRect box = toast->restingBox();
        // Holds for each row, whether or not something is in the way: the toast moves up, never
        // sideways.
        QCOMPARE(box.center().x(), windowWidth / 2 - 1);
        if (!inTheWay) {
            QCOMPARE(box.bottom() + 1, 600 - 24);
        } else {
            QList<QRect> places;
            for (QWidget *part : shown)
                places << boxInWindow(part);
            checkRestsAbove(box, places);
        }
        delete toast;
    }

    // The pages as the user meets them: the opening inventory list (laid out right to left in both
    // languages, its labelled add button at the bottom left) and the phone's tabs with the
    // point-of-sale button docked in them.
    void aToastKeepsClearOfTheListsAddButtonAndThePhonesTabs_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("windowWidth");
        // Two pages in two languages make four rows. The width of 400 brings up the phone's shell
        // and 1280 the list's wide layout.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            QTest::newRow(qPrintable(QStringLiteral("opening inventory list, ") + language)) << "/opening-inventory" << language << 1280;
            QTest::newRow(qPrintable(QStringLiteral("phone tabs, ") + language)) << "/dashboard" << language << 400;
        }
    }

    void aToastKeepsClearOfTheListsAddButtonAndThePhonesTabs()
    {
        QFETCH(QString, route);
        QFETCH(QString, language);
        QFETCH(int, windowWidth);
        test::SessionFixture s({.permissions = allModulePermissions(), .language = language, .width = windowWidth, .height = 800});
        s.go(route);
        test::settle(4);
        QList<QRect> parts;
        // The branch follows the widget found, not the route. If the list failed to open, the
        // other branch would look for the phone's shell and fail there instead of passing with
        // nothing measured.
        if (auto *list = s.window()->findChild<OpeningInvoiceListScreen *>()) {
            QVERIFY(list->addButton()->isVisible());
            parts << boxInWindow(list->addButton());
        } else {
            auto *phone = s.window()->findChild<PhoneShell *>();
            QVERIFY(phone && phone->posButton());
            // Bar and button are measured separately, so the toast has to clear the button even
            // where its box reaches beyond the bar's.
            parts << boxInWindow(phone->bottomBar()) << boxInWindow(phone->posButton());
        }
        VToast *toast = VToast::show(s.window(), QStringLiteral("تمت إعادة جدولة المزامنة — جارٍ الرفع…"), {.kind = VToastKind::ok});
        QTRY_COMPARE(toast->appearance(), 1.0);
        // Taken once the toast is fully in. Slashes are removed because the route becomes part of
        // a file name: "/dashboard" in Arabic gives "toast-dashboard-ar".
        s.screenshot(QStringLiteral("toast-") + QString(route).remove(QLatin1Char('/')) + QLatin1Char('-') + language);
        const QRect box = toast->restingBox();
        // Asks only that nothing overlaps, unlike checkRestsAbove: a toast that stands beside the
        // button is as good here as one above it.
        for (const QRect &part : parts)
            QVERIFY2(!box.intersects(part), qPrintable(QStringLiteral("the toast %1,%2 %3x%4 meets a part at %5,%6 %7x%8")
                                                           .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                           .arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height())));
        delete toast;
    }

    void aToastNeverTakesClicks()
    {
        Window window(QSize(400, 300));
        int taps = 0;
        auto *button = new VButton(QStringLiteral("Under the toast"), [&taps] { ++taps; }, {.expanded = true}, &window.widget);
        // Covers rows 236 to 275. The toast's lower edge is at 300 - 24 = 276, so it comes to lie
        // right over the button.
        button->setGeometry(0, 300 - 24 - 40, 400, 40);
        QVERIFY(window.show());
        VToast *toast = VToast::show(&window.widget, QStringLiteral("Saved"));
        QTRY_COMPARE(toast->appearance(), 1.0);
        const QPoint under = toast->restingBox().center();
        // Confirms that the chosen point is over the button as well as the toast; a click
        // elsewhere would prove nothing.
        QVERIFY(button->geometry().contains(under));
        // childAt() passes over widgets that are transparent to the mouse, so finding the button
        // shows that the toast lets the pointer through. The click below goes to the window's
        // handle because an event sent to the button itself would bypass the toast.
        QCOMPARE(window.widget.childAt(under), button);
        // Through the window, as a real click arrives.
        QTest::mouseClick(window.widget.windowHandle(), Qt::LeftButton, {}, under);
        QCOMPARE(taps, 1);
        delete toast;
    }
};

VELMORA_TEST_MAIN(VToastTest)
#include "tst_v_toast.moc"
