/*
 * Shows an optional expiry date in a box and lets the user clear it or choose another in a
 * calendar dialog. _date is the single source: setDate, the clear button and pick() change it and
 * then call _refresh, which derives the text, its style and the clear button from it. The clear
 * button and pick() also emit changed(), after the refresh, so listeners find the field up to
 * date. ExpiryDatePicker reports the clicked day by finishing its modal layer, and that result
 * resumes pick().
 */
#include "features/products/ui/widgets/expiry_date_field.h"

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The outlined box of the kit's fields.
class DateBox : public QWidget {
public:
    // Handles no mouse events, so QWidget's default passes them on to ExpiryDateField, which
    // decides whether a release opens the picker.
    explicit DateBox(QWidget *parent) : QWidget(parent)
    {
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kit::paintFieldBox(p, this);
    }
};

} // namespace

ExpiryDateField::ExpiryDateField(std::function<QDate()> today, QWidget *parent) : QWidget(parent), _today(std::move(today))
{
    setObjectName(QStringLiteral("expiryDateField"));
    const KitColors k = kit::colors(this);
    auto *column = columnIn(this, {}, 6);
    _label = new VText(QString(), ResponsiveContext(this).textTheme().labelSmall.withColor(k.muted), this);
    column->addWidget(_label);
    _box = new DateBox(this);
    auto *row = rowIn(_box, QMargins(12, 0, 6, 0), 8);
    auto *icon = new MaterialIconView(MaterialIcon::calendarToday, 18, k.muted, _box);
    // The icon and the text let the mouse through to the box, so its hand cursor and the click
    // work over them as well.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    _text = new VText(QString(), ResponsiveContext(this).textTheme().bodyMedium.withColor(k.text), _box);
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _text->setMaxLines(1);
    row->addWidget(_text, 1);
    _clear = new VIconButton(VIconData::close, whileAlive(this, [this] {
        _date.reset();
        _refresh();
        Q_EMIT changed();
    }),
                             {.size = 28, .iconSize = 14}, _box);
    _clear->setObjectName(QStringLiteral("expiryClear"));
    row->addWidget(_clear);
    column->addWidget(_box);
    // Brings up the state without a date: the placeholder is shown and the clear button is hidden.
    _refresh();
}

void ExpiryDateField::setDate(std::optional<QDateTime> date)
{
    _date = std::move(date);
    _refresh();
}

void ExpiryDateField::setLabel(const QString &label)
{
    _label->setText(label);
}

QString ExpiryDateField::shownText() const
{
    return _text->text();
}

void ExpiryDateField::_refresh()
{
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    _clear->setVisible(_date.has_value());
    if (_date) {
        // The conversion to local time comes before the day is taken. A value of 22:00 UTC on 9
        // March is already 10 March at UTC+2 and is shown as the 10th.
        _text->setText(_date->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
        _text->setTextStyle(ResponsiveContext(this).textTheme().bodyMedium.withColor(k.text));
        // The digits run left to right even in an Arabic layout.
        _text->setLayoutDirection(Qt::LeftToRight);
    } else {
        _text->setText(ctx.text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء")));
        _text->setTextStyle(ctx.textTheme().bodyMedium.withColor(k.hint));
        // A direction set explicitly is no longer inherited from the parent, so the field's own
        // must be copied to the text for the placeholder.
        _text->setLayoutDirection(layoutDirection());
    }
}

void ExpiryDateField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The placeholder's wording and direction depend on the layout direction, so both are worked
    // out again when it changes.
    if (event->type() == QEvent::LayoutDirectionChange)
        _refresh();
}

void ExpiryDateField::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Both the position and the box geometry are in this widget's coordinates. A click on the
    // caption above the box, or a release outside it, opens nothing.
    if (event->button() == Qt::LeftButton && _box->geometry().contains(event->position().toPoint()))
        pick();
}

QCoro::Task<void> ExpiryDateField::pick()
{
    QPointer<ExpiryDateField> self(this);
    // An empty function is allowed and falls back to the system date.
    const QDate today = _today ? _today() : QDate::currentDate();
    // With no date set the calendar starts 30 days ahead: from 1 January 2025 that is 31 January.
    // The limit of 3650 days ignores leap days, so it ends on 30 December 2034.
    const QDate initial = _date ? _date->toLocalTime().date() : today.addDays(30);
    auto *picker = new ExpiryDatePicker(initial, today, today.addDays(3650), this);
    auto showing = VDialog::show<QDate>(this, picker, {.maxWidth = 420});
    const std::optional<QDate> picked = co_await showing;
    // The field may be destroyed while the dialog is open, so self is tested before anything else.
    if (!self || !picked || !picked->isValid())
        co_return;
    // The day is stored as local midnight, which _refresh turns back into the same day.
    self->_date = QDateTime(*picked, QTime(0, 0));
    self->_refresh();
    Q_EMIT self->changed();
}

// The context supplies language and theme but is not made the parent, so the layout direction has
// to be set here rather than inherited.
ExpiryDatePicker::ExpiryDatePicker(QDate initial, QDate first, QDate last, QWidget *context)
{
    setObjectName(QStringLiteral("expiryDatePicker"));
    const ResponsiveContext ctx(context);
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *column = columnIn(this, QMargins(16, 16, 16, 16), 12);
    _calendar = new QCalendarWidget(this);
    dressCalendar(_calendar, ctx, false);
    _calendar->setDateRange(first, last);
    // A stored date may lie outside the range: one from last month opens on the first allowed day
    // instead. The clamp requires first not to be later than last.
    _calendar->setSelectedDate(std::clamp(initial, first, last));
    column->addWidget(_calendar);
    connect(_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        // A single click both chooses and closes. Outside a modal layer there is nothing to
        // finish, and the click has no further effect.
        if (VModalLayer *layer = VModalLayer::of(this))
            layer->finish(date);
    });
    VButton *cancel = modalCancelButton(this, ctx);
    cancel->setVariant(VButtonVariant::outlined);
    column->addWidget(cancel, 0, Qt::AlignTrailing);
}

} // namespace velmora
