/*
 * Checks the icon set, the way an icon finds its colour, and how icons look once drawn. The
 * drawing tests paint an icon on a transparent image and add up alpha, so stroke widths, filled
 * dots and direction are measured, not compared with stored pictures. A message handler installed
 * for the whole run gathers Qt warnings, and a warning fails the test that raised it. The last
 * test builds one panel per theme, measures each named icon against the background and saves both
 * panels as a single picture. Theme and ambient colour belong to the whole application, so tests
 * that depend on them set them first.
 */
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/ui/app_appearance.h"
#include "core/theme/ui/icon_theme.h"
#include "shared/widgets/v_icons.h"
#include "support/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

using namespace velmora;

namespace {

// The handler that was active before the run. collectWarnings passes messages on to it, and
// cleanupTestCase puts it back.
QtMessageHandler g_previous = nullptr;
// Warnings since the last init(). The list is emptied before each test, so that one test's warning
// is not blamed on the next.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are left out, which is why the qInfo line at the end of the sheet
    // test does not fail it. Everything is still forwarded below, so the normal test log stays
    // complete.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// The icon painted alone on a transparent image of side `size`.
QImage iconImage(VIconData icon, int size, QColor color = Qt::black)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. From then on a pixel's alpha is
    // exactly the share of it that the icon covers.
    image.fill(Qt::transparent);
    QPainter p(&image);
    VIconPainter::paint(p, QRectF(0, 0, size, size), icon, color);
    return image;
}

// Adds up the ink in column x over the rows from y0 up to but not including y1, measured in
// pixels. A horizontal line that fills one pixel and covers 0.6 of the next gives 1.6, so an
// antialiased line can be measured wherever it falls on the pixel grid.
qreal coverage(const QImage &image, int x, int y0, int y1)
{
    qreal sum = 0;
    for (int y = y0; y < y1; ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

// The same sum over a rectangle, giving an area in pixels. QRect's right() and bottom() are the
// last column and row inside it, so both loops include them: QRect(21, 31, 6, 6) covers columns 21
// to 26. The rectangle has to lie within the image.
qreal areaCoverage(const QImage &image, QRect r)
{
    qreal sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

// How far a pixel has moved from `background` towards `ink`, 0 to 1.
qreal inkShare(QColor pixel, QColor background, QColor ink)
{
    qreal best = 0;
    const int d[3] = {ink.red() - background.red(), ink.green() - background.green(), ink.blue() - background.blue()};
    const int p[3] = {pixel.red() - background.red(), pixel.green() - background.green(), pixel.blue() - background.blue()};
    // A channel in which ink and background differ by 20 or less is skipped, since dividing by so
    // small a number would blow up rounding noise, and by zero would be worse. For a background of
    // 250, an ink of 50 and a pixel of 150 the share is -100 / -200 = 0.5. The largest share of
    // the three channels counts, and if all are skipped the result is 0.
    for (int i = 0; i < 3; ++i)
        if (std::abs(d[i]) > 20)
            best = std::max(best, qreal(p[i]) / d[i]);
    return best;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, so counting does not stop it from
        // painting.
        return false;
    }
};

// The widget owns everything in the panel through Qt's parent links, so the icon pointers are
// valid only as long as it lives. The list holds just the icons of the named grid, which take the
// theme's colour. Those in the row of sizes have colours of their own and are left out.
struct SheetPanel {
    std::unique_ptr<QWidget> widget;
    QList<VIcon *> icons;
};

// One theme's half of the sheet: every icon with its name, the sizes the program uses, and the
// stock controls in the theme's dress.
SheetPanel buildPanel(const ThemeData &theme, const QString &title)
{
    SheetPanel panel;
    panel.widget = std::make_unique<QWidget>();
    QWidget *w = panel.widget.get();
    w->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(w);
    outer->setContentsMargins(24, 20, 24, 24);
    outer->setSpacing(14);

    auto *heading = new QLabel(title);
    heading->setFont(theme.textTheme.headlineSmall.font());
    outer->addWidget(heading);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    const auto &all = VIconData::all();
    for (int i = 0; i < all.size(); ++i) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        // No colour is given, so the icon takes the ambient one. The sheet test relies on this
        // when it compares effectiveColor() with the theme.
        auto *icon = new VIcon(all[i], 24);
        panel.icons << icon;
        cell->addWidget(icon, 0, Qt::AlignHCenter);
        auto *name = new QLabel(all[i].name());
        name->setFont(theme.textTheme.labelSmall.font());
        name->setStyleSheet(QStringLiteral("color: %1;").arg(theme.textTheme.labelSmall.color.name()));
        name->setAlignment(Qt::AlignHCenter);
        cell->addWidget(name);
        // Eight to a row: icon 10 lands in row 1, column 2, and 39 icons fill five rows, the last
        // with seven.
        grid->addLayout(cell, i / 8, i % 8);
    }
    outer->addLayout(grid);

    auto *sizes = new QHBoxLayout;
    for (int s : {14, 16, 20, 24, 28})
        sizes->addWidget(new VIcon(VIconData::cart, s, AppColors::primary), 0, Qt::AlignBottom);
    for (int s : {14, 20, 28})
        sizes->addWidget(new VIcon(VIconData::settings, s, theme.palette.text), 0, Qt::AlignBottom);
    sizes->addWidget(new VIcon(VIconData::warn, 28, theme.palette.error), 0, Qt::AlignBottom);
    sizes->addWidget(new VIcon(VIconData::check, 28, AppColors::tertiary), 0, Qt::AlignBottom);
    sizes->addStretch();
    outer->addLayout(sizes);

    auto *bar = new QToolBar;
    bar->addWidget(new QLabel(QStringLiteral("App bar")));
    outer->addWidget(bar);

    auto *buttons = new QHBoxLayout;
    auto *outlined = new QPushButton(QStringLiteral("Outlined"));
    auto *elevated = new QPushButton(QStringLiteral("Elevated"));
    // The look is chosen by a dynamic property. It is set before the button is first polished,
    // because a style sheet does not look again by itself when a property changes later.
    elevated->setProperty("variant", QStringLiteral("elevated"));
    auto *text = new QPushButton(QStringLiteral("Text"));
    text->setProperty("variant", QStringLiteral("text"));
    auto *disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setProperty("variant", QStringLiteral("filled"));
    disabled->setEnabled(false);
    for (auto *b : {outlined, elevated, text, disabled})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addLayout(buttons);

    auto *inputs = new QHBoxLayout;
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("Hint text"));
    auto *error = new QLineEdit(QStringLiteral("Wrong value"));
    error->setProperty("error", true);
    inputs->addWidget(edit);
    inputs->addWidget(error);
    outer->addLayout(inputs);

    auto *checks = new QHBoxLayout;
    auto *on = new QCheckBox(QStringLiteral("Checked"));
    on->setChecked(true);
    auto *partial = new QCheckBox(QStringLiteral("Partial"));
    partial->setTristate(true);
    partial->setCheckState(Qt::PartiallyChecked);
    auto *off = new QCheckBox(QStringLiteral("Off"));
    auto *radio = new QRadioButton(QStringLiteral("Selected"));
    radio->setChecked(true);
    // The list type is spelled out because check boxes and radio buttons are different pointer
    // types, from which the compiler cannot deduce a common one.
    for (QWidget *c : std::initializer_list<QWidget *>{on, partial, off, radio})
        checks->addWidget(c);
    auto *progress = new QProgressBar;
    progress->setValue(60);
    checks->addWidget(progress, 1);
    outer->addLayout(checks);

    auto *arabic = new QLabel(QStringLiteral("الإجمالي النهائي: ١٢ منتجات — حفظ"));
    arabic->setFont(theme.textTheme.titleLarge.font());
    arabic->setLayoutDirection(Qt::RightToLeft);
    arabic->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    outer->addWidget(arabic);
    auto *mono = new QLabel(QStringLiteral("1,234.50   98,765.00   -5.00"));
    mono->setFont(AppFonts::mono(16, 600));
    outer->addWidget(mono);
    return panel;
}

} // namespace

class VIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { g_previous = qInstallMessageHandler(collectWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_warnings.clear(); }
    // Runs after each test and each data row. The collected texts become the failure message, one
    // to a line.
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n')))); }

    void setHasItsThirtyNineIconsInOrder()
    {
        const auto &all = VIconData::all();
        QCOMPARE(all.size(), 39);
        QCOMPARE(all.first(), VIconData::cart);
        QCOMPARE(all.last(), VIconData::wifiOff);
        QCOMPARE(VIconData::cash.toString(), QStringLiteral("_Id.cash"));
        // A set drops equal entries, so 39 left in it proves that no two icons compare equal.
        QSet<VIconData> distinct(all.begin(), all.end());
        QCOMPARE(distinct.size(), 39);
    }

    void withoutAColourIconsTakeTheAmbientOneElseBlack()
    {
        // Starts from no application colour, whatever an earlier test applied. Each step below
        // then adds a nearer source that beats the one before: black, application, container, the
        // icon's own. The same icon is asked each time, so the colour has to be looked up afresh
        // and not fixed at construction.
        IconTheme::clearApplicationColor();
        QWidget toolbar;
        auto *icon = new VIcon(VIconData::menu, 20, std::nullopt, &toolbar);
        QCOMPARE(icon->effectiveColor(), QColor(Qt::black));
        IconTheme::setApplicationColor(QColor(0x57, 0x51, 0x4C));
        QCOMPARE(icon->effectiveColor(), QColor(0x57, 0x51, 0x4C));
        IconTheme::set(&toolbar, QColor(Qt::red));
        QCOMPARE(icon->effectiveColor(), QColor(Qt::red));
        icon->setColor(QColor(Qt::blue));
        QCOMPARE(icon->effectiveColor(), QColor(Qt::blue));
        IconTheme::clearApplicationColor();
    }

    void insideAToolBarIconsTakeTheAppBarColour()
    {
        ThemeApplier::apply(AppTheme::light());
        QWidget page;
        auto *bar = new QToolBar(&page);
        auto *inBar = new VIcon(VIconData::search, 20);
        // The icon is created without a parent, and addWidget places it inside the bar. Only from
        // then on is the bar among the ancestors its colour is looked up through.
        bar->addWidget(inBar);
        auto *onPage = new VIcon(VIconData::search, 20, std::nullopt, &page);
        QCOMPARE(inBar->effectiveColor(), AppTheme::light().appBarTheme.iconColor);
        QCOMPARE(onPage->effectiveColor(), AppTheme::light().iconTheme.color);
        // A colour set on a container inside the bar is nearer still.
        IconTheme::set(bar, AppColors::primary);
        QCOMPARE(inBar->effectiveColor(), AppColors::primary);
    }

    void strokeIsOnePointSixPixelsAtEverySize_data()
    {
        QTest::addColumn<int>("size");
        for (int s : {14, 16, 20, 24, 28, 48})
            QTest::newRow(qPrintable(QString::number(s))) << s;
    }

    void strokeIsOnePointSixPixelsAtEverySize()
    {
        QFETCH(int, size);
        // The top bar of the menu icon crossed at mid-width: its ink adds up to the stroke width.
        const QImage image = iconImage(VIconData::menu, size);
        // The scan stops at 9/24 of the height so that only the top bar is counted. At size 24
        // that is rows 0 to 8; at size 14 the whole-number division gives 5, so rows 0 to 4.
        const qreal width = coverage(image, size / 2, 0, size * 9 / 24);
        QVERIFY2(std::abs(width - VIconPainter::strokeWidth) < 0.1, qPrintable(QString::number(width)));
    }

    void solidPartsAreFilled_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QPoint>("dot"); // a dot centre in grid units
        QTest::newRow("grip") << "grip" << QPoint(9, 6);
        QTest::newRow("grip, last dot") << "grip" << QPoint(15, 18);
        QTest::newRow("cash") << "cash" << QPoint(18, 11);
        QTest::newRow("wifi") << "wifi" << QPoint(12, 20);
        QTest::newRow("wifi off") << "wifiOff" << QPoint(12, 20);
    }

    void solidPartsAreFilled()
    {
        QFETCH(QString, icon);
        QFETCH(QPoint, dot);
        // The cart is only a starting value. A name in the table that matches no icon would leave
        // it in place, and the usesFill check below would then fail, since the cart is not among
        // the four solid icons.
        VIconData data = VIconData::cart;
        for (VIconData d : VIconData::all())
            if (d.name() == icon)
                data = d;
        QVERIFY(VIconPainter::drawing(data).usesFill);
        // At 96 pixels a grid unit is 4 pixels: an outlined ring would leave the centre empty.
        const QImage image = iconImage(data, 96);
        // The dot at (9, 6) is read at pixel (36, 24). Full alpha is demanded because the centre
        // lies well clear of the antialiased edge.
        QCOMPARE(qAlpha(image.pixel(dot.x() * 4, dot.y() * 4)), 255);
    }

    void gripIsDotsOnly()
    {
        const auto d = VIconPainter::drawing(VIconData::grip);
        QVERIFY(d.stroke.isEmpty());
        const QImage image = iconImage(VIconData::grip, 96);
        // Between two dots of a row there is nothing.
        QCOMPARE(qAlpha(image.pixel(12 * 4, 6 * 4)), 0);
        int solidIcons = 0;
        for (VIconData icon : VIconData::all())
            solidIcons += VIconPainter::drawing(icon).usesFill ? 1 : 0;
        // The four are the icons named in solidPartsAreFilled_data, so a new solid icon needs a
        // row there as well as a new count here.
        QCOMPARE(solidIcons, 4);
    }

    void warningDotComesFromTheRoundCaps()
    {
        const QImage image = iconImage(VIconData::warn, 48);
        // The dot is a line 0.01 long at (12, 17): only the caps give it area (about 2 pixels).
        const qreal ink = areaCoverage(image, QRect(21, 31, 6, 6));
        QVERIFY2(ink > 1.5 && ink < 3.0, qPrintable(QString::number(ink)));
    }

    void iconsAreNotMirroredRightToLeft_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void iconsAreNotMirroredRightToLeft()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QWidget host;
        host.setLayoutDirection(direction);
        auto *left = new VIcon(VIconData::chevLeft, 48, QColor(Qt::black), &host);
        auto *up = new VIcon(VIconData::arrowUp, 48, QColor(Qt::black), &host);
        up->move(60, 0);
        // A child widget that does not fill its background is grabbed with transparent pixels
        // around the ink, so alpha can be read as it is from iconImage.
        const QImage l = left->grab().toImage();
        const QImage u = up->grab().toImage();
        // chevLeft's point is at x 9 of 24; its open side at x 15 has nothing in the middle row.
        QVERIFY(qAlpha(l.pixel(18, 24)) > 100 || qAlpha(l.pixel(18, 23)) > 100);
        // Grid x 15 is pixel 30, which is where the point would be if the icon were mirrored.
        // Above, two rows are tried because the point lies on the border between rows 23 and 24.
        QCOMPARE(qAlpha(l.pixel(30, 24)), 0);
        // arrowUp's head is at the top.
        QVERIFY(areaCoverage(u, QRect(20, 8, 8, 4)) > 2);
        QCOMPARE(areaCoverage(u, QRect(20, 40, 8, 4)), 0.0);
    }

    void repaintsOnlyWhenIconOrColourChanges()
    {
        QWidget host;
        auto *icon = new VIcon(VIconData::bell, 24, QColor(Qt::black), &host);
        // Painted in the same pass as a change of the icon would be.
        auto *witness = new QWidget(&host);
        witness->setGeometry(40, 0, 8, 8);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        PaintCounter counter;
        icon->installEventFilter(&counter);
        PaintCounter witnessed;
        witness->installEventFilter(&witnessed);
        // Paints still pending from showing the window are handled first and the counters then
        // reset, so that only paints caused by the calls below are counted.
        QCoreApplication::processEvents();
        counter.paints = 0;
        witnessed.paints = 0;
        icon->setIcon(VIconData::bell);
        icon->setColor(QColor(Qt::black));
        witness->update();
        QTRY_VERIFY(witnessed.paints > 0);
        // Waiting for the witness makes this zero mean something: a paint pass has taken place and
        // the icon was not in it. Without the witness the check could pass simply because nothing
        // had been painted yet.
        QCOMPARE(counter.paints, 0);
        icon->setIcon(VIconData::clock);
        QTRY_COMPARE(counter.paints, 1);
        icon->setColor(QColor(Qt::red));
        QTRY_COMPARE(counter.paints, 2);
        icon->setIconSize(28);
        // Read at once, without waiting: setIconSize resizes the widget before it returns.
        QCOMPARE(icon->size(), QSize(28, 28));
    }

    // Renders the sheet of every icon and the stock controls in both themes, checks that each icon
    // shows in the theme's icon colour, and keeps the picture for a person to look at.
    void sheetRendersInBothThemesWithoutWarnings()
    {
        QImage halves[2];
        int index = 0;
        for (const ThemeData &theme : {AppTheme::light(), AppTheme::dark()}) {
            // The theme is applied before the panel is built, so its widgets are created and
            // measured under the theme they are checked against.
            ThemeApplier::apply(theme);
            SheetPanel panel = buildPanel(theme, theme.isDark() ? QStringLiteral("Dark") : QStringLiteral("Light"));
            // Laid out and grabbed without showing: a shown top-level window with size limits
            // makes the offscreen platform warn.
            panel.widget->adjustSize();
            const QImage plain = panel.widget->grab().toImage();
            for (VIcon *icon : panel.icons) {
                QCOMPARE(icon->effectiveColor(), theme.iconTheme.color);
                // The rectangle is in the panel's coordinates and is used directly to index the
                // grabbed image, which relies on one image pixel per widget pixel.
                const QRect r(icon->mapTo(panel.widget.get(), QPoint(0, 0)), icon->size());
                qreal strongest = 0;
                int inked = 0;
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const qreal share = inkShare(plain.pixelColor(x, y), theme.palette.background, theme.iconTheme.color);
                        strongest = std::max(strongest, share);
                        inked += share > 0.3 ? 1 : 0;
                    }
                }
                // One pixel has to come close to the full icon colour, which rules out a wrong or
                // faded one, and more than 12 have to carry visible ink, which rules out a stray
                // speck.
                QVERIFY2(strongest > 0.7 && inked > 12, qPrintable(icon->icon().name()));
            }
            // A crisper copy for the picture.
            QImage hiRes(panel.widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
            // With a ratio of 2 the panel is drawn at twice the scale onto an image of twice the
            // size. The ratio goes back to 1 afterwards so that drawImage below works in real
            // pixels; at 2 each half would take up only half of the width set aside for it.
            hiRes.setDevicePixelRatio(2);
            hiRes.fill(theme.palette.background);
            panel.widget->render(&hiRes);
            hiRes.setDevicePixelRatio(1);
            halves[index++] = hiRes;
        }
        // The loop ends with the dark theme applied to the whole application, so the light one is
        // put back.
        ThemeApplier::apply(AppTheme::light());

        const QSize size(halves[0].width() + halves[1].width(), std::max(halves[0].height(), halves[1].height()));
        QImage sheet(size, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.drawImage(0, 0, halves[0]);
        p.drawImage(halves[0].width(), 0, halves[1]);
        // Painting is ended before the image is saved, so the painter no longer holds it.
        p.end();
        // VELMORA_SHEET_PATH chooses where the picture goes; by default it sits beside the test.
        QString path = qEnvironmentVariable("VELMORA_SHEET_PATH");
        if (path.isEmpty())
            path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("icon_theme_sheet.png"));
        QVERIFY2(sheet.save(path), qPrintable(path));
        qInfo("icon and theme sheet: %s", qPrintable(path));
    }
};

VELMORA_TEST_MAIN(VIconsTest)
#include "tst_v_icons.moc"
