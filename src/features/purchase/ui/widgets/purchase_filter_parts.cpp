/*
 * Supplies the controls inside the purchase filter sheets: painted choice chips, a row of them, a
 * calendar for a span of days, and the bodies that edit a date range and a supplier condition. The
 * row and the bodies do not decide the filter: a tap goes out through a callback, and the display
 * follows when the owner calls setSelected or setValue. The calendar is the exception, holding its
 * two days until OK finishes the dialog with them. The date body opens it from a coroutine and
 * passes the result on as a range; the supplier body fills its list from a database watch.
 */
#include "features/purchase/ui/widgets/purchase_filter_parts.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/extensions/responsive_context.h"

#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// Shared by sizeHint and paintEvent, which must add up the same parts or labels get cut.
constexpr qreal kPadH = 12, kPadV = 6, kIconSize = 16, kDotSize = 8, kGap = 6;

namespace T = PurchaseFilterText;

} // namespace

// ---- choice chips ----

PurchaseFilterChoiceChip::PurchaseFilterChoiceChip(PurchaseFilterChoice choice, bool selected, QWidget *parent)
    : QAbstractButton(parent), _choice(std::move(choice)), _selected(selected)
{
    // The label is held twice: the button's text serves readers of QAbstractButton, painting uses
    // `_choice.label`. setLabel changes both.
    setText(_choice.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    kit::followTheme(this);
}

void PurchaseFilterChoiceChip::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void PurchaseFilterChoiceChip::setLabel(const QString &label)
{
    _choice.label = label;
    setText(label);
    updateGeometry();
    update();
}

QColor PurchaseFilterChoiceChip::fillColor() const
{
    const KitColors k = kit::colors(this);
    if (_choice.accent)
        return _selected ? *_choice.accent : kit::withOpacity(*_choice.accent, 0.10);
    return _selected ? k.chipSelected.fill : k.chip.fill;
}

QColor PurchaseFilterChoiceChip::labelColor() const
{
    const KitColors k = kit::colors(this);
    if (_choice.accent)
        return _selected ? k.onAccent : *_choice.accent;
    return _selected ? k.chipSelected.foreground : k.text;
}

// With an accent the icon follows the label. Otherwise a selected chip compares lightness on a 0
// to 255 scale: primary 100 on fill 130 differs by 30, under 48, and takes the label's colour,
// while on fill 220 it stays primary.
QColor PurchaseFilterChoiceChip::iconColor() const
{
    const KitColors k = kit::colors(this);
    if (_choice.accent)
        return labelColor();
    if (!_selected)
        return kit::withOpacity(k.text, 0.6);
    // The primary colour, unless the chosen fill is too close to it to show it.
    return std::abs(k.primary.lightness() - fillColor().lightness()) < 48 ? labelColor() : k.primary;
}

// A 40 px label with an icon needs 40 + 16 + 6 + 2 * 12 = 86 px; a dot adds 8 + 6 more. The icon's
// height counts even without an icon, so chips with and without one are equally tall.
QSize PurchaseFilterChoiceChip::sizeHint() const
{
    const TextStyle style = VChip::labelTextStyle();
    const QFontMetricsF fm(kit::fontOf(style));
    qreal w = fm.horizontalAdvance(_choice.label);
    qreal h = std::max<qreal>(style.lineHeight(), kIconSize);
    if (_choice.dot)
        w += kDotSize + kGap;
    if (_choice.icon)
        w += kIconSize + kGap;
    return QSize(int(std::ceil(w + 2 * kPadH)), int(std::ceil(h + 2 * kPadV)));
}

void PurchaseFilterChoiceChip::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    const QColor fill = fillColor();
    // Only a plain unselected chip shows a border; the others outline themselves in their own
    // fill.
    p.setPen(QPen(_choice.accent || _selected ? fill : k.border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = box.center().y();
    qreal x = kPadH;
    // Hands out the next slot from the leading edge and moves on past it. In a 100 px chip with
    // dot and icon the lefts are 12 and 26, or 80 and 58 right to left.
    auto place = [&](qreal w) {
        const qreal left = rtl ? width() - x - w : x;
        x += w + kGap;
        return left;
    };
    if (_choice.dot) {
        const qreal left = place(kDotSize);
        p.setPen(Qt::NoPen);
        p.setBrush(*_choice.dot);
        p.drawEllipse(QRectF(left, midY - kDotSize / 2, kDotSize, kDotSize));
    }
    if (_choice.icon) {
        const qreal left = place(kIconSize);
        MaterialIcon::paint(p, QRectF(left, midY - kIconSize / 2, kIconSize, kIconSize), *_choice.icon, iconColor());
    }
    const TextStyle style = VChip::labelTextStyle();
    const QFont font = kit::fontOf(style);
    const QFontMetricsF fm(font);
    // x is now past the dot, the icon and their gaps. A chip squeezed below its paddings gets no
    // room rather than a negative width.
    const qreal room = std::max<qreal>(0, width() - x - kPadH);
    const QString shown = fm.elidedText(_choice.label, Qt::ElideRight, room);
    const qreal w = std::min(room, fm.horizontalAdvance(shown));
    const qreal left = rtl ? width() - x - w : x;
    p.setFont(font);
    p.setPen(labelColor());
    // Makes AlignLeading mean the right edge in a right-to-left chip.
    p.setLayoutDirection(layoutDirection());
    p.drawText(QRectF(left, midY - style.lineHeight() / 2, w + 1, style.lineHeight()), Qt::AlignVCenter | Qt::AlignLeading, shown);
}

PurchaseFilterChoiceRow::PurchaseFilterChoiceRow(std::vector<PurchaseFilterChoice> choices, int selected,
                                                 std::function<void(int)> onChoose, QWidget *parent)
    : QWidget(parent), _selected(selected)
{
    auto *flow = new FlowLayout(this, 6);
    for (int i = 0; i < int(choices.size()); ++i) {
        auto *chip = new PurchaseFilterChoiceChip(choices[size_t(i)], i == selected, this);
        // The tap only reports its index; the highlight moves when setSelected is called.
        connect(chip, &QAbstractButton::clicked, this, [onChoose, i] {
            if (onChoose)
                onChoose(i);
        });
        flow->addWidget(chip);
        _chips << chip;
    }
}

void PurchaseFilterChoiceRow::setSelected(int index)
{
    // An index outside the list, such as -1, leaves no chip selected.
    _selected = index;
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setSelected(i == index);
}

// ---- date range picker ----

PurchaseDateRangePicker::PurchaseDateRangePicker(std::optional<PurchaseFilterPickedDays> initial, QDate firstDay, QDate lastDay,
                                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseDateRangePicker"));
    if (initial) {
        // A given span counts as finished, so the next tap starts a new one.
        _start = initial->first;
        _end = initial->last;
    }
    auto *column = columnIn(this, QMargins(16, 16, 16, 12), 10);
    _span = new QLabel(this);
    _span->setObjectName(QStringLiteral("pickedSpan"));
    _span->setAlignment(Qt::AlignCenter);
    _span->setFont(AppFonts::font(AppFonts::family, AppTypeSize::title, 600));
    column->addWidget(_span);
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("rangeCalendar"));
    _calendar->setDateRange(firstDay, lastDay);
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Western digits, as the rest of the sheet; the week starts on Saturday, as the presets' week.
    _calendar->setLocale(QLocale(QLocale::English));
    _calendar->setFirstDayOfWeek(Qt::Saturday);
    if (_start.isValid())
        _calendar->setSelectedDate(_start);
    column->addWidget(_calendar);
    connect(_calendar, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });

    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    // Read from the parent at construction, so the parent must be given then even if it is taken
    // away later, as ask() does.
    const bool rtl = parent ? sheetIsRtl(parent) : false;
    _cancel = new VButton(T::tr(rtl, "Cancel", "إلغاء"), dismissModalOf(this), {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("pickerCancel"));
    buttons->addWidget(_cancel);
    // The layer is looked up at the tap, because the picker is in no dialog yet while it is being
    // built.
    _ok = new VButton(T::tr(rtl, "OK", "موافق"), [this] {
        const auto days = picked();
        VModalLayer *layer = VModalLayer::of(this);
        if (days && layer)
            layer->finish(*days);
    }, {}, this);
    _ok->setObjectName(QStringLiteral("pickerOk"));
    buttons->addWidget(_ok);
    column->addLayout(buttons);
    _refresh();
}

// Tap 5 then 9 gives 5 to 9, and a further tap on 7 starts anew at 7. Tap 5 then 3 moves the start
// to 3; 5 twice gives the single day, since only an earlier day restarts an open span.
void PurchaseDateRangePicker::pick(QDate day)
{
    if (!day.isValid())
        return;
    if (!_start.isValid() || _end.isValid() || day < _start) {
        _start = day;
        _end = QDate();
    } else {
        _end = day;
    }
    _refresh();
}

// A start without an end counts as one day, so OK works after the first tap.
std::optional<PurchaseFilterPickedDays> PurchaseDateRangePicker::picked() const
{
    if (!_start.isValid())
        return std::nullopt;
    return PurchaseFilterPickedDays{_start, _end.isValid() ? _end : _start};
}

void PurchaseDateRangePicker::_refresh()
{
    // A null date clears the formats of all days; without it the days of the former span would
    // stay tinted.
    _calendar->setDateTextFormat(QDate(), QTextCharFormat());
    const KitColors k = kit::colors(this);
    if (const auto days = picked()) {
        QTextCharFormat inside;
        inside.setBackground(kit::withOpacity(k.primary, 0.22));
        for (QDate d = days->first; d <= days->last; d = d.addDays(1))
            _calendar->setDateTextFormat(d, inside);
        _span->setText(days->first.toString(QStringLiteral("MM/dd")) + QStringLiteral(" → ") + days->last.toString(QStringLiteral("MM/dd")));
    } else {
        _span->setText(QStringLiteral("—"));
    }
    _ok->setEnabled(picked().has_value());
}

QCoro::Task<std::optional<PurchaseFilterPickedDays>> PurchaseDateRangePicker::ask(QWidget *context,
                                                                                  std::optional<PurchaseFilterPickedDays> initial,
                                                                                  QDate today)
{
    auto *picker = new PurchaseDateRangePicker(initial, QDate(today.year() - 5, 1, 1), QDate(today.year() + 1, 1, 1), context);
    // The context was the parent only for the constructor to read its direction. Detached, the
    // picker inherits nothing from it, so the direction is set on it explicitly.
    picker->setParent(nullptr);
    picker->setLayoutDirection(context->layoutDirection());
    auto asking = VDialog::show<PurchaseFilterPickedDays>(context, picker, {.maxWidth = 420});
    co_return co_await asking;
}

// ---- date body ----

PurchaseFilterDateBody::PurchaseFilterDateBody(DateRange value, std::function<void(DateRange)> onChange, QWidget *parent)
    : QWidget(parent), _value(std::move(value)), _onChange(std::move(onChange))
{
    auto *flow = new FlowLayout(this, 6);
    // The count must not exceed what paymentDatePresets returns, as chips and presets are matched
    // by index. Labels come from _refresh.
    for (int i = 0; i < 5; ++i) {
        auto *chip = new PurchaseFilterChoiceChip({}, false, this);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            // Worked out again at the tap, so that "Today" is the day of the tap and not the day
            // the sheet was opened.
            const auto presets = paymentDatePresets(_now());
            if (_onChange)
                _onChange(presets[size_t(i)].range);
        });
        flow->addWidget(chip);
        _presetChips << chip;
    }
    _custom = new PurchaseFilterChoiceChip({.icon = Glyphs::dateRange}, false, this);
    _custom->setObjectName(QStringLiteral("customRange"));
    connect(_custom, &QAbstractButton::clicked, this, [this] { pickCustom(); });
    flow->addWidget(_custom);
    _refresh();
}

// Changes the display only and does not call `_onChange`, so an owner may call it from that
// callback without a loop.
void PurchaseFilterDateBody::setValue(const DateRange &value)
{
    _value = value;
    _refresh();
}

QDateTime PurchaseFilterDateBody::_now() const
{
    if (auto *scope = ProviderScope::of(this))
        return scope->read(clockProvider)->now().toLocalTime();
    return QDateTime::currentDateTime();
}

void PurchaseFilterDateBody::_refresh()
{
    const bool rtl = sheetIsRtl(this);
    const auto presets = paymentDatePresets(_now());
    // Decided first: a custom range lights only the last chip, and its text reads both bounds
    // unchecked, so isCustomDateRange must be true only when both are set.
    const bool custom = isCustomDateRange(_value, presets);
    for (int i = 0; i < _presetChips.size(); ++i) {
        const FilterDatePreset &preset = presets[size_t(i)];
        _presetChips[i]->setLabel(rtl ? preset.arabic : preset.english);
        _presetChips[i]->setSelected(!custom && sameDateRange(_value, preset.range));
    }
    _custom->setLabel(custom ? QString(monthDayText(*_value.from) + QStringLiteral(" → ") + monthDayText(*_value.to))
                             : T::tr(rtl, "Custom", "مخصّص"));
    _custom->setSelected(custom);
}

QCoro::Task<void> PurchaseFilterDateBody::pickCustom()
{
    // The body can be destroyed while the dialog is open. After the await only `self` is used, and
    // a dismissed dialog or a body that is gone changes nothing.
    QPointer<PurchaseFilterDateBody> self(this);
    std::optional<PurchaseFilterPickedDays> initial;
    if (_value.from && _value.to)
        initial = PurchaseFilterPickedDays{_value.from->toLocalTime().date(), _value.to->toLocalTime().date()};
    auto asking = PurchaseDateRangePicker::ask(this, initial, _now().date());
    const std::optional<PurchaseFilterPickedDays> days = co_await asking;
    if (!self || !days)
        co_return;
    if (self->_onChange)
        self->_onChange(pickedDayRange(days->first, days->last));
}

// ---- supplier body ----

QStringList toggledId(QStringList ids, const QString &id)
{
    // Works on its own copy, so the caller's list is unchanged: a, b toggled with a gives b, and
    // with c gives a, b, c. Removal takes out duplicates too.
    if (ids.contains(id))
        ids.removeAll(id);
    else
        ids.append(id);
    return ids;
}

void syncFieldText(QLineEdit *field, const QString &text)
{
    // setText moves the cursor to the end and emits textChanged, so writing back the text just
    // typed would disturb the typing.
    if (field->text() != text)
        field->setText(text);
}

PurchaseFilterSupplierBody::PurchaseFilterSupplierBody(std::shared_ptr<AppDatabase> db, QStringList supplierIds, TextFilter name,
                                                       std::function<void(QStringList)> onIds, std::function<void(TextFilter)> onName,
                                                       QWidget *parent)
    : QWidget(parent), _ids(supplierIds), _onIds(std::move(onIds))
{
    const bool rtl = parent ? sheetIsRtl(parent) : sheetIsRtl(this);
    auto *column = columnIn(this, {}, 8);
    _ctrl = new QLineEdit(name.query);
    _ctrl->setObjectName(QStringLiteral("supplierName"));
    _input = new FilterTextConditionInput(_ctrl, name, std::move(onName), T::tr(rtl, "Supplier name…", "اسم المورّد…"), this);
    column->addWidget(_input);
    // The list starts empty and is filled by the watch below, or stays empty without a database. A
    // tap toggles in `_ids` as it is then, which setValue keeps current.
    _list = new FilterMultiPickListBase({}, name, supplierIds, whileAlive(this, [this](QString id) {
        if (_onIds)
            _onIds(toggledId(_ids, id));
    }), T::tr(rtl, "No suppliers", "لا يوجد مورّدون"), this);
    column->addWidget(_list);
    if (db) {
        _suppliers = PurchaseFilterLookups::watchSuppliers(db, whileAlive(this, [this](PurchaseFilterLookupRows rows) {
            std::vector<FilterPickItem> items;
            items.reserve(rows.size());
            for (auto &r : rows)
                items.push_back({r.id, r.name});
            _list->setItems(std::move(items));
        }));
    }
}

void PurchaseFilterSupplierBody::setValue(const QStringList &supplierIds, const TextFilter &name)
{
    // Stored first so that the next tap toggles against the new choice. The name condition goes to
    // the input and also to the list, as its search.
    _ids = supplierIds;
    _input->setValue(name);
    syncFieldText(_ctrl, name.query);
    _list->setSearch(name);
    _list->setSelectedIds(supplierIds);
}

} // namespace velmora
