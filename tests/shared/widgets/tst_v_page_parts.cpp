// The app bar's three-dots button: only the dots are drawn, in either direction.
#include "shared/widgets/v_page_parts.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/ui/app_appearance.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <cstdlib>

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace velmora;

Q_DECLARE_METATYPE(Qt::LayoutDirection)

namespace {

// The box of the pixels of `image` that `solid` picks.
template <typename Solid>
QRect boxOf(const QImage &image, Solid solid)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (solid(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class VPagePartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program's own style and sheet, under which the style's arrow shows.
    void initTestCase() { ThemeApplier::apply(AppTheme::light()); }

    void moreMenuButtonDrawsOnlyTheDots_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("iconSize");
        QTest::newRow("left to right") << Qt::LeftToRight << 20;
        QTest::newRow("right to left") << Qt::RightToLeft << 20;
        QTest::newRow("right to left, larger") << Qt::RightToLeft << 22;
    }

    void moreMenuButtonDrawsOnlyTheDots()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, iconSize);
        test::TestEnvironment env;
        ProviderScope scope;
        QWidget host;
        host.setLayoutDirection(direction);
        host.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(8, 8, 8, 8);
        const MoreMenuButton more = moreMenuButton(QStringLiteral("more"), &host, iconSize);
        row->addWidget(more.button);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QCOMPARE(more.button->menu(), more.menu);
        QCOMPARE(more.button->popupMode(), QToolButton::InstantPopup);
        const QImage picture = host.grab(more.button->geometry()).toImage();
        // The dark pixels: the dots and anything the style draws in their colour, not the light
        // background (nor a hover fill over it).
        const QRect ink = boxOf(picture, [](QRgb p) { return qGray(p) < 128; });
        const QImage dots = more.button->icon().pixmap(iconSize, iconSize).toImage();
        const QRect glyph = boxOf(dots, [](QRgb p) { return qAlpha(p) >= 128; });
        QVERIFY(!glyph.isEmpty());
        // Anything the style adds for the menu (its arrow) widens or lengthens what is drawn well
        // past the dots; a pixel of smoothing either way is no arrow.
        QVERIFY2(std::abs(ink.width() - glyph.width()) <= 1 && std::abs(ink.height() - glyph.height()) <= 1,
                 qPrintable(QStringLiteral("drawn %1x%2, the dots %3x%4")
                                .arg(ink.width()).arg(ink.height()).arg(glyph.width()).arg(glyph.height())));
    }
};

VELMORA_TEST_MAIN(VPagePartsTest)
#include "tst_v_page_parts.moc"
