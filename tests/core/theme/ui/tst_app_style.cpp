// The wheel over a form: turned over a drop-down, a spin box, a date or a slider that the user has
// not clicked into, it scrolls the page and changes nothing; once the field has the focus, the
// wheel is the field's.
#include "core/theme/app_theme.h"
#include "core/theme/ui/app_appearance.h"
#include "core/theme/ui/app_style.h"
#include "shared/widgets/v_dropdown_field.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

using namespace velmora;

namespace {

// A form taller than its window, with one field of each kind half way down.
struct Form {
    // Held by value and the ancestor of all the fields, so the pointers below stay valid for as
    // long as the Form lives.
    QWidget window;
    QScrollArea *scroll = nullptr;
    VDropdownField *dropdown = nullptr;
    QComboBox *combo = nullptr;
    QSpinBox *spin = nullptr;
    QDoubleSpinBox *decimal = nullptr;
    QDateEdit *date = nullptr;
    QSlider *slider = nullptr;

    Form()
    {
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        // The body takes the viewport's width, while the spacings in its column keep it taller
        // than the viewport, so there is something to scroll.
        scroll->setWidgetResizable(true);
        outer->addWidget(scroll);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        // With a window 500 high, 500 above the fields and 1500 below them leave the page room to
        // move down after a field has been scrolled into view. At the end of its range the bar
        // could not show that the wheel reached it.
        column->addSpacing(500);
        dropdown = new VDropdownField({.label = QStringLiteral("Type")}, body);
        // The fields start in the middle of their ranges (the second of three items, 50 of 0 to
        // 100), so a notch in either direction can change them.
        dropdown->setItems({{QStringLiteral("Asset"), 1}, {QStringLiteral("Liability"), 2}, {QStringLiteral("Equity"), 3}});
        dropdown->setValue(2);
        column->addWidget(dropdown);
        combo = new QComboBox(body);
        combo->addItems({QStringLiteral("SAR"), QStringLiteral("USD"), QStringLiteral("EUR")});
        combo->setCurrentIndex(1);
        column->addWidget(combo);
        spin = new QSpinBox(body);
        spin->setRange(0, 100);
        spin->setValue(50);
        column->addWidget(spin);
        decimal = new QDoubleSpinBox(body);
        decimal->setRange(0, 100);
        decimal->setValue(50);
        column->addWidget(decimal);
        date = new QDateEdit(QDate(2024, 6, 15), body);
        column->addWidget(date);
        slider = new QSlider(Qt::Horizontal, body);
        slider->setRange(0, 100);
        slider->setValue(50);
        column->addWidget(slider);
        column->addSpacing(1500);
        scroll->setWidget(body);
        window.resize(400, 500);
        window.show();
    }

    // The names must match those in kinds(); a name not tested for here ends at the slider. For
    // the kit drop-down it is the inner combo box that takes the focus and the wheel, not the
    // field around it.
    QWidget *field(const QString &kind) const
    {
        if (kind == QLatin1String("kit drop-down"))
            return dropdown->comboBox();
        if (kind == QLatin1String("drop-down"))
            return combo;
        if (kind == QLatin1String("spin box"))
            return spin;
        if (kind == QLatin1String("decimal spin box"))
            return decimal;
        if (kind == QLatin1String("date"))
            return date;
        return slider;
    }

    // A QVariant lets one comparison serve indexes, numbers and dates. A kit drop-down without a
    // value gives an invalid QVariant.
    QVariant valueOf(const QString &kind) const
    {
        if (kind == QLatin1String("kit drop-down"))
            return dropdown->value().value_or(QVariant());
        if (kind == QLatin1String("drop-down"))
            return combo->currentIndex();
        if (kind == QLatin1String("spin box"))
            return spin->value();
        if (kind == QLatin1String("decimal spin box"))
            return decimal->value();
        if (kind == QLatin1String("date"))
            return date->date();
        return slider->value();
    }

    // One notch of the wheel, downwards, over the middle of the field.
    static void turnWheelOver(QWidget *target)
    {
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        // Angles count in eighths of a degree, so 120 is one notch of 15 degrees, and the minus
        // sign turns it downwards. The empty pixel delta and the missing scroll phase make it a
        // plain mouse wheel and not a touchpad.
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivery is synchronous, so callers can compare values straight away. QApplication
        // offers a wheel event that the target ignores to its parents, and that is how the scroll
        // area comes to receive it.
        QApplication::sendEvent(target, &wheel);
    }
};

void kinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"kit drop-down", "drop-down", "spin box", "decimal spin box", "date", "slider"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

} // namespace

class AppStyleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The look belongs to the whole application, so applying it once serves each Form built later.
    void initTestCase() { ThemeApplier::apply(AppTheme::light()); }

    void aWheelOverAFieldWithoutFocusScrollsThePage_data() { kinds(); }
    void aWheelOverAFieldWithoutFocusScrollsThePage()
    {
        QFETCH(QString, kind);
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QWidget *field = form.field(kind);
        // Done before the position is read; otherwise bringing the field into view would count as
        // scrolling by the wheel.
        form.scroll->ensureWidgetVisible(field);
        const QVariant before = form.valueOf(kind);
        const int scrolled = form.scroll->verticalScrollBar()->value();
        Form::turnWheelOver(field);
        QCOMPARE(form.valueOf(kind), before);
        QVERIFY2(form.scroll->verticalScrollBar()->value() > scrolled, "the page did not scroll");
        QVERIFY(!field->hasFocus());
    }

    void aFocusedFieldTakesTheWheel_data() { kinds(); }
    void aFocusedFieldTakesTheWheel()
    {
        QFETCH(QString, kind);
        Form form;
        // hasFocus() is true only inside the active window, so the window must be activated before
        // the field is given the focus.
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QWidget *field = form.field(kind);
        form.scroll->ensureWidgetVisible(field);
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        const QVariant before = form.valueOf(kind);
        const int scrolled = form.scroll->verticalScrollBar()->value();
        Form::turnWheelOver(field);
        // Tests for a change and not for a value, since the fields move differently: a downward
        // notch takes a combo box on to the next item but lowers a spin box.
        QVERIFY(form.valueOf(kind) != before);
        // The page must stay put, which shows that the field kept the event and did not also pass
        // it to the scroll area.
        QCOMPARE(form.scroll->verticalScrollBar()->value(), scrolled);
    }

    // The wheel no longer hands out the focus on its way past; a click or the tab key still does.
    void theWheelGivesNoFocus()
    {
        Form form;
        for (const QString kind : {"drop-down", "spin box", "slider"}) {
            const Qt::FocusPolicy policy = form.field(kind)->focusPolicy();
            // WheelFocus contains the bits of StrongFocus, so the whole mask has to be compared.
            // StrongFocus is 11 and WheelFocus 15: 11 & 15 gives 11 and passes, whereas a plain
            // test for non-zero would reject any field that can take the focus.
            QVERIFY2((policy & Qt::WheelFocus) != Qt::WheelFocus, qPrintable(kind));
            QVERIFY2(policy & Qt::ClickFocus, qPrintable(kind));
        }
        // The scroll bar must be left out of the rule, or the wheel would do nothing over it until
        // it had the focus.
        QVERIFY(!AppStyle::takesWheelOnlyWhenFocused(form.scroll->verticalScrollBar()));
    }
};

VELMORA_TEST_MAIN(AppStyleTest)
#include "tst_app_style.moc"
