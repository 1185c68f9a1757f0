// A combo box dressed by the kit is the app's rounded box alone, with the kit's arrow at its end:
// the platform's drop-down, whose bevel a plain box shows inside its end, is gone in either
// direction. The bevel check the screens' tests use is proved here on a box that has one.
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/ui/app_appearance.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "support/test_main.h"
#include "support/ui/box_bevel.h"

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

enum class Box { plain, dressed, field };

// A box of each kind, 240 px wide, in a shown window of the given direction.
struct BoxWindow {
    QWidget window;
    QComboBox *box = nullptr;

    BoxWindow(Box kind, Qt::LayoutDirection direction)
    {
        window.setLayoutDirection(direction);
        auto *column = new QVBoxLayout(&window);
        if (kind == Box::field) {
            auto *field = new VDropdownField({}, &window);
            field->setItems({{QStringLiteral("Cash"), 1}, {QStringLiteral("Bank transfer"), 2}});
            field->setValue(1);
            box = field->comboBox();
            column->addWidget(field);
        } else {
            box = new QComboBox(&window);
            box->addItems({QStringLiteral("Cash"), QStringLiteral("Bank transfer")});
            if (kind == Box::dressed)
                kit::dressComboBox(box);
            column->addWidget(box);
        }
        window.resize(240, 120);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

Q_DECLARE_METATYPE(Box)

class KitComboBoxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppFonts::ensureRegistered();
        ThemeApplier::apply(AppTheme::light());
    }

    // A focused box draws its outline dark, which is no bevel.
    void onlyAPlainBoxShowsThePlatformBevel_data()
    {
        QTest::addColumn<Box>("kind");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("bevel");
        const auto ltr = Qt::LeftToRight;
        const auto rtl = Qt::RightToLeft;
        QTest::newRow("plain, left to right") << Box::plain << ltr << false << true;
        QTest::newRow("plain, right to left") << Box::plain << rtl << false << true;
        QTest::newRow("plain, right to left, focused") << Box::plain << rtl << true << true;
        QTest::newRow("dressed, left to right") << Box::dressed << ltr << false << false;
        QTest::newRow("dressed, right to left") << Box::dressed << rtl << false << false;
        QTest::newRow("dressed, left to right, focused") << Box::dressed << ltr << true << false;
        QTest::newRow("dressed, right to left, focused") << Box::dressed << rtl << true << false;
        QTest::newRow("dropdown field, left to right") << Box::field << ltr << false << false;
        QTest::newRow("dropdown field, right to left") << Box::field << rtl << false << false;
    }
    void onlyAPlainBoxShowsThePlatformBevel()
    {
        QFETCH(Box, kind);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, focused);
        QFETCH(bool, bevel);
        BoxWindow w(kind, direction);
        QVERIFY(w.show());
        if (focused) {
            w.box->setFocus();
            QTRY_VERIFY(w.box->hasFocus());
        } else {
            w.box->clearFocus();
            QVERIFY(!w.box->hasFocus());
        }
        const QString found = test::darkPixelAtBoxEnd(w.box);
        QVERIFY2(found.isEmpty() != bevel, qPrintable(found.isEmpty() ? QStringLiteral("no bevel seen") : found));
    }

    // The arrow follows the box's end as the box is resized and as its direction turns.
    void theArrowStaysAtTheBoxEnd_data()
    {
        QTest::addColumn<Box>("kind");
        QTest::newRow("dressed") << Box::dressed;
        QTest::newRow("dropdown field") << Box::field;
    }
    void theArrowStaysAtTheBoxEnd()
    {
        QFETCH(Box, kind);
        BoxWindow w(kind, Qt::LeftToRight);
        QVERIFY(w.show());
        const QList<MaterialIconView *> arrows = w.box->findChildren<MaterialIconView *>();
        QCOMPARE(arrows.size(), 1);
        const MaterialIconView *arrow = arrows.front();
        const auto atEnd = [&] {
            const QRect at = arrow->geometry();
            const int fromEnd = w.box->isRightToLeft() ? at.left() : w.box->width() - 1 - at.right();
            return fromEnd == 10 && qAbs(at.center().y() - w.box->rect().center().y()) <= 1;
        };
        QVERIFY(atEnd());
        w.window.resize(360, 160);
        QTRY_VERIFY(w.box->width() > 300);
        QVERIFY(atEnd());
        w.window.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(w.box->isRightToLeft());
        QVERIFY(atEnd());
    }
};

VELMORA_TEST_MAIN(KitComboBoxTest)
#include "tst_kit_combo_box.moc"
