/*
 * Turns an invoice status into its label, colour and badge, writes numbers for display, and
 * implements a date field that opens a calendar. The field's text is set through setDate(), which
 * the constructor, outside callers and pick() share. Only pick() reports a day through `onPicked`;
 * setDate() alone stays silent, so a form can fill the field without hearing its own value back.
 * startDayField() builds on this by binding a field to a QDateTime held by its owner.
 */
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"

#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/opening_invoice/data/opening_invoice_repository.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

QString openingInvoiceStatusLabel(const QString &status)
{
    if (status == OpeningInvoiceStatus::approved)
        return QStringLiteral("معتمدة");
    if (status == OpeningInvoiceStatus::cancelled)
        return QStringLiteral("ملغاة");
    // Every status that is neither approved nor cancelled reads as a draft, an empty or unknown
    // one included. The colour and the badge variant below fall back in the same way, so a new
    // status needs a branch in all three.
    return QStringLiteral("مسودّة");
}

QColor openingInvoiceStatusColor(const QString &status, const KitColors &kit)
{
    if (status == OpeningInvoiceStatus::approved)
        return kit.available;
    if (status == OpeningInvoiceStatus::cancelled)
        return kit.danger;
    return kit.info;
}

VStatusBadge *openingInvoiceStatusBadge(const QString &status, QWidget *parent)
{
    const VBadgeVariant variant = status == OpeningInvoiceStatus::approved    ? VBadgeVariant::ok
                                  : status == OpeningInvoiceStatus::cancelled ? VBadgeVariant::danger
                                                                              : VBadgeVariant::info;
    auto *badge = new VStatusBadge(openingInvoiceStatusLabel(status), {.variant = variant}, parent);
    badge->setObjectName(QStringLiteral("openingStatus"));
    return badge;
}

QString openingNumberText(double value)
{
    const QString text = Formatters::withoutTrailingZeros(Formatters::amount(value, {.decimals = 2}));
    // A tiny negative such as -0.001 rounds to zero at two decimals but can keep its sign, which
    // would leave "-0" once the zeros are trimmed.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// ---- DatePickField ----

DatePickField *startDayField(QWidget *owner, QString label, QDateTime *moment, bool enabled, QWidget *parent)
{
    // `moment` is read again when a day is picked, not copied now, so it must stay valid as long
    // as `owner` does. With 5 March 14:30 stored, picking 10 March writes 10 March 14:30.
    auto *field = new DatePickField({.label = std::move(label),
                                     .icon = MaterialIcon::calendarToday,
                                     .first = [] { return QDate(2000, 1, 1); },
                                     .last = [] { return QDate::currentDate(); },
                                     .initialForNone = [] { return QDate::currentDate(); },
                                     .onPicked = whileAlive(owner, [moment](QDate day) { *moment = QDateTime(day, moment->time()); }),
                                     .enabled = enabled},
                                    parent);
    // Shows the stored day without calling `onPicked`, so building the field does not write to
    // `*moment`.
    field->setDate(moment->date());
    return field;
}

DatePickField::DatePickField(DatePickFieldOptions options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("datePickField"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *column = columnIn(this, {}, 4);
    if (!_options.label.isEmpty())
        column->addWidget(new VText(_options.label, texts.labelMedium.withColor(k.muted), this));
    _box = new OutlinedBox({.fill = _options.enabled ? k.card : k.hover, .border = k.border, .radius = AppCorner::card}, this);
    if (_options.enabled) {
        // A disabled box gets no tap handler at all; pick() checks `enabled` again because it can
        // also be called directly.
        _box->setOnTap(whileAlive(this, [this] {
            pick();
        }));
    }
    _box->setFixedHeight(48);
    auto *row = rowIn(_box, QMargins(12, 0, 12, 0), 10);
    if (_options.icon) {
        auto *icon = new MaterialIconView(*_options.icon, 18, k.muted, _box);
        // The icon and the text let mouse events through, so a press on either reaches the box and
        // opens the calendar.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
    }
    _value = new VText(QString(), texts.bodyMedium.withColor(k.text), _box);
    _value->setAttribute(Qt::WA_TransparentForMouseEvents);
    _value->setMaxLines(1);
    _value->setElide(true);
    row->addWidget(_value, 1, Qt::AlignVCenter);
    column->addWidget(_box);
    // Must come after `_value` is created, since setDate() writes to it. It puts the empty text in
    // place until a date is set.
    setDate(std::nullopt);
}

void DatePickField::setDate(std::optional<QDate> date)
{
    _date = date;
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    // An invalid QDate is shown like no date at all: the empty text in the muted colour. The style
    // is set in both branches because the field can go from one state to the other.
    if (_date && _date->isValid()) {
        _value->setText(_date->toString(QStringLiteral("yyyy-MM-dd")));
        _value->setTextStyle(texts.bodyMedium.withColor(k.text));
    } else {
        _value->setText(_options.emptyText);
        _value->setTextStyle(texts.bodyMedium.withColor(k.muted));
    }
}

QString DatePickField::shownText() const
{
    return _value->text();
}

QCoro::Task<void> DatePickField::pick()
{
    if (!_options.enabled)
        co_return;
    // The field may be destroyed while the calendar is open. After the co_await only `self` may be
    // used, and only once it is found non-null.
    QPointer<DatePickField> self(this);
    const QDate first = _options.first ? _options.first() : QDate(2000, 1, 1);
    const QDate last = _options.last ? _options.last() : QDate::currentDate();
    // A date already set wins, then the caller's start for an empty field, then today. The range
    // functions run on each opening, so "today" is right even if the form has been open since
    // yesterday.
    const QDate initial = _date ? *_date : _options.initialForNone ? _options.initialForNone() : QDate::currentDate();
    auto picking = pickDay(this, initial, first, last,
                           {.name = QStringLiteral("datePickDialog"),
                            .calendarName = QStringLiteral("datePickCalendar"),
                            .okName = QStringLiteral("datePickOk")});
    const std::optional<QDate> day = co_await picking;
    // No day means nothing was picked: the shown date stays and `onPicked` is not called.
    if (!self || !day)
        co_return;
    // The new day is stored before `onPicked` runs, so a handler that reads date() already sees
    // it.
    self->setDate(*day);
    if (self->_options.onPicked)
        self->_options.onPicked(*day);
}

} // namespace velmora
