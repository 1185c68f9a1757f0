// The variance pill in its tone's colours, in the theme in force when it paints: a switch of theme
// recolours a pill already shown.
#include "core/platform/provider_scope.h"
#include "core/theme/theme_provider.h"
#include "features/stock_take/ui/widgets/stock_take_widgets.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// The pill's fill on a white page, at the middle of its rounded start (short of its padding and
// text).
QColor fillShown(VariancePill *pill)
{
    QImage image(pill->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    pill->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(4, pill->height() / 2);
}

// A colour, perhaps translucent, as it shows on a white page.
QColor onWhite(const QColor &fill)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter(&image).fillRect(image.rect(), fill);
    return image.pixelColor(0, 0);
}

} // namespace

class VariancePillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aShownPillFollowsAThemeSwitch_data()
    {
        QTest::addColumn<double>("variance");
        QTest::newRow("surplus") << 3.0;
        QTest::newRow("shortage") << -1.5;
        QTest::newRow("match") << 0.0;
    }
    void aShownPillFollowsAThemeSwitch()
    {
        QFETCH(double, variance);
        test::TestEnvironment env;
        ProviderScope scope;
        QWidget screen;
        auto *column = new QVBoxLayout(&screen);
        auto *pill = new VariancePill(variance, VariancePillSize::large);
        column->addWidget(pill);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const ToneColors light = varianceColors(pill->tone(), pill);
        QCOMPARE(fillShown(pill), onWhite(light.fill));
        QCOMPARE(pill->textColor(), light.foreground);

        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        const ToneColors dark = varianceColors(pill->tone(), pill);
        QVERIFY(dark.fill != light.fill);
        QCOMPARE(fillShown(pill), onWhite(dark.fill));
        QCOMPARE(pill->textColor(), dark.foreground);

        pill->setVariance(-variance - 1);
        QCOMPARE(fillShown(pill), onWhite(varianceColors(pill->tone(), pill).fill));
    }
};

VELMORA_TEST_MAIN(VariancePillTest)
#include "tst_variance_pill.moc"
