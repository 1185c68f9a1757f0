/*
 * Provides the building blocks of the supplier filter sheets: coloured choice chips, removable
 * chips and their row, the date and supplier editors, the range dialog and the sheet frame. Dates
 * and supplier picks flow in a circle: an editor reports the wanted value through its callback and
 * shows it only once setValue() brings it back, so the owner holds the state. The frame keeps its
 * rows by section number and relies on the concrete sheet for summaries, the active count and the
 * result. Dialog answers return through the modal layer to a waiting coroutine.
 */
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"

#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/shown_contacts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

QString dirText(const QWidget *w, const char *en, const char *ar)
{
    return sheetText(w, en, ar);
}

QDateTime nowFor(const QWidget *w)
{
    // The clock of the provider scope wins over the system time, so the whole screen agrees on the
    // day. The change to local time matters because callers take the date from it: 22:30 UTC is
    // already 00:30 of the next day at UTC+2.
    if (ProviderScope *scope = ProviderScope::of(w))
        return scope->read(clockProvider)->now().toLocalTime();
    return QDateTime::currentDateTime();
}

} // namespace

// ---- coloured choice chip ----

ToneChoiceChip::ToneChoiceChip(QString label, Look look, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), _look(std::move(look)), _selected(selected)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    kit::followTheme(this);
}

void ToneChoiceChip::setLabel(const QString &label)
{
    setText(label);
    // The width depends on the label, so the layout has to be told; a repaint alone would draw the
    // new text in the old width.
    updateGeometry();
    update();
}

// Changes the look only and never runs the tap callback, so a sheet can call it from its own
// update() without starting a loop.
void ToneChoiceChip::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

QColor ToneChoiceChip::fillColor() const
{
    const KitColors kit = kit::colors(this);
    // A chip with its own colour is filled with it when selected and with a 0.1 tint of it
    // otherwise; a chip without one uses the theme's fills. The theme is read on each call, so no
    // colour can go stale.
    if (_look.color)
        return _selected ? *_look.color : LedgerAccents::tint(*_look.color, 0.1);
    return _selected ? kit.selection : kit.chip.fill;
}

QColor ToneChoiceChip::inkColor() const
{
    const KitColors kit = kit::colors(this);
    // Ink follows fillColor(): a full colour needs the ink meant for accents, while a light tint
    // carries the chip's own colour as ink. Change the two methods together.
    if (_selected)
        return _look.color ? kit.onAccent : kit.chipSelected.foreground;
    return _look.color ? *_look.color : kit.chip.foreground;
}

QSize ToneChoiceChip::sizeHint() const
{
    // The font must stay the same as in paintEvent(), or the measured width would not fit the
    // drawn text.
    const QFontMetricsF fm(kit::fontOf(kit::textStyle(13, 600, 1.2, QColor())));
    // Each mark adds its size and a gap of 6, as paintEvent() spends them. With only an icon the
    // lead is 24, so a label 50 wide gives 14 + 24 + 50 + 14 = 102.
    const qreal lead = (_look.icon ? 18 + 6 : 0) + (_look.dot ? 8 + 6 : 0);
    return QSize(int(std::ceil(14 + lead + fm.horizontalAdvance(text()) + 14)), 34);
}

void ToneChoiceChip::paintEvent(QPaintEvent *)
{
    const KitColors kit = kit::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1 pixel border falls on whole pixels and is not cut off
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    // Only an unselected chip without its own colour gets a border.
    p.setPen(_look.color || _selected ? Qt::NoPen : QPen(kit.border, 1));
    p.setBrush(fillColor());
    p.drawRoundedRect(box, r, r);
    const QColor ink = inkColor();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = rtl ? box.right() - 14 : box.left() + 14;
    // Reserves w pixels at the reading side, returns the left edge of that slot and moves x past
    // it and a gap of 6. Left to right with the box at 0.5, x starts at 14.5: a dot is drawn at
    // 14.5, the icon at 28.5, and the text begins at 52.5. Right to left, x runs downwards from
    // the right edge.
    auto place = [&](qreal w) {
        const qreal at = rtl ? x - w : x;
        x = rtl ? x - w - 6 : x + w + 6;
        return at;
    };
    if (_look.dot) {
        const qreal at = place(8);
        p.setPen(Qt::NoPen);
        // On a selected chip the dot gives up its own colour for the ink meant for accent fills.
        p.setBrush(_selected ? kit.onAccent : *_look.dot);
        p.drawEllipse(QRectF(at, box.center().y() - 4, 8, 8));
    }
    if (_look.icon) {
        const qreal at = place(18);
        MaterialIcon::paint(p, QRectF(at, box.center().y() - 9, 18, 18), *_look.icon, ink);
    }
    p.setPen(ink);
    p.setFont(kit::fontOf(kit::textStyle(13, 600, 1.2, ink)));
    const QRectF textBox = rtl ? QRectF(box.left() + 14, box.top(), x - box.left() - 14 + 6, box.height())
                               : QRectF(x, box.top(), box.right() - 14 - x, box.height());
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    if (hasFocus()) {
        p.setPen(QPen(kit.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring lies 1 pixel inside the outline, and its radius shrinks by the same amount to
        // keep the curves parallel.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
    }
}

// ---- active chips ----

namespace {

// The round button that removes an ActiveFilterChip. It does not follow the theme itself: the chip
// writes ink and fill in _restyle() and then asks for a repaint.
class ChipCloseButton : public QAbstractButton {
public:
    explicit ChipCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }
    QColor ink;
    QColor fill;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        MaterialIcon::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), MaterialIcon::close, ink);
    }
};

} // namespace

ActiveFilterChip::ActiveFilterChip(MaterialIcon icon, QString label, std::function<void()> onRemove, bool danger, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _danger(danger), _onRemove(std::move(onRemove))
{
    // _restyle() uses this name as its style sheet selector, so it must be set before the first
    // restyle, and a later change needs another one.
    setObjectName(danger ? QStringLiteral("clearAllChip") : QStringLiteral("activeFilterChip"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *row = rowIn(this, QMargins(10, 4, 6, 4), 6);
    _icon = new MaterialIconView(icon, 16, QColor(), this);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    _text = new VText(_label, {}, this);
    _text->setMaxLines(1);
    _text->setElide(true);
    // A long label is elided at this width, while _label keeps the full text.
    _text->setMaximumWidth(maxLabelWidth);
    row->addWidget(_text, 0, Qt::AlignVCenter);
    auto *close = new ChipCloseButton(this);
    close->setObjectName(QStringLiteral("removeChip"));
    close->setToolTip(dirText(this, "Remove", "إزالة"));
    connect(close, &QAbstractButton::clicked, this, [this] { remove(); });
    // Stored under a wider type because ChipCloseButton is local to this source; _restyle() casts
    // it back, so no other kind of button may be put here.
    _remove = close;
    row->addWidget(_remove, 0, Qt::AlignVCenter);
    // Hooked up last, since _restyle() uses the icon, the text and the close button, which must
    // all exist by then.
    kit::followTheme(this, [this] { _restyle(); });
}

void ActiveFilterChip::setLabel(const QString &label)
{
    _label = label;
    _text->setText(label);
}

void ActiveFilterChip::remove()
{
    // The callback usually rebuilds the row this chip sits in.
    auto onRemove = _onRemove;
    // The local copy keeps the function alive during its own call even if this chip is deleted by
    // it, so no member may be used after the call.
    if (onRemove)
        onRemove();
}

void ActiveFilterChip::_restyle()
{
    const KitColors kit = kit::colors(this);
    const QColor ink = _danger ? kit.danger : kit.primary;
    const QColor fill = _danger ? kit.dangerTint : LedgerAccents::tint(kit.primary, 0.1);
    // Selecting by object name keeps the border off the icon, text and button inside. HexArgb
    // writes the alpha of the tints into the style sheet.
    setStyleSheet(QString(QStringLiteral("#") + objectName() + QStringLiteral(" { background: %1; border: 1px solid %2; ")
                          + cssRadius(AppCorner::pill * 2) + QStringLiteral(" }"))
                      .arg(fill.name(QColor::HexArgb), LedgerAccents::tint(ink, 0.3).name(QColor::HexArgb)));
    _icon->setColor(ink);
    _text->setTextStyle(kit::textStyle(12, 600, 1.3, _danger ? kit.danger : kit.text));
    auto *close = static_cast<ChipCloseButton *>(_remove);
    close->ink = ink;
    close->fill = LedgerAccents::tint(ink, 0.15);
    close->update();
}

ActiveFilterChipRow::ActiveFilterChipRow(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("activeFilterChips"));
    setFrameShape(QFrame::NoFrame);
    // The inner line grows to the width of the view, which lets its stretch hold a few chips at
    // the leading side; more chips than fit can be scrolled.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Less the margins of 6 above and below, this leaves 34 for a chip, the height that
    // ToneChoiceChip also asks for.
    setFixedHeight(46);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _line = new QWidget(this);
    _row = rowIn(_line, QMargins(16, 6, 16, 6), 6);
    // Stays the last item for the life of the row: setChips() inserts ahead of it.
    _row->addStretch(1);
    setWidget(_line);
    // An empty row takes no space; setChips() shows it when there is something to list.
    hide();
}

void ActiveFilterChipRow::setChips(const QList<ActiveFilterChip *> &chips)
{
    dropLayoutItems(_row, 1, true);
    // Counting from 0 puts the chips ahead of the stretch in the order given: three chips take 0,
    // 1 and 2, and the stretch ends up at 3.
    int at = 0;
    for (ActiveFilterChip *chip : chips) {
        chip->setParent(_line);
        _row->insertWidget(at++, chip);
        // Changing a widget's parent hides it, so each chip has to be shown again.
        chip->show();
    }
    setVisible(!chips.isEmpty());
}

QList<ActiveFilterChip *> ActiveFilterChipRow::chips() const
{
    QList<ActiveFilterChip *> out;
    for (int i = 0; i < _row->count(); ++i) {
        // The stretch has no widget, so the cast gives null and it is left out.
        if (auto *chip = qobject_cast<ActiveFilterChip *>(_row->itemAt(i)->widget()))
            out << chip;
    }
    return out;
}

QStringList ActiveFilterChipRow::labels() const
{
    QStringList out;
    for (ActiveFilterChip *chip : chips())
        out << chip->label();
    return out;
}

ActiveFilterChip *ActiveFilterChipRow::chipLabelled(const QString &prefix) const
{
    // Returns the first match in row order. The comparison is case-sensitive, and an empty prefix
    // matches the first chip.
    for (ActiveFilterChip *chip : chips()) {
        if (chip->label().startsWith(prefix))
            return chip;
    }
    return nullptr;
}

// ---- the date row ----

FilterDateBody::FilterDateBody(Presets presets, DateRange value, std::function<void(DateRange)> onChange, QWidget *parent)
    : QWidget(parent), _presets(std::move(presets)), _value(std::move(value)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("filterDateBody"));
    _flow = new FlowLayout(this, 8);
    _rebuild();
}

// Takes over the value without calling _onChange, so the owner can hand back a value it has just
// received without starting a loop.
void FilterDateBody::setValue(const DateRange &value)
{
    _value = value;
    _rebuild();
}

void FilterDateBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The presets are of the day the row is drawn on.
    _rebuild();
}

void FilterDateBody::_rebuild()
{
    // Chips are made anew on each call and not updated in place, so both _presetChips and _custom
    // are refilled here. Do not keep a chip pointer across a rebuild.
    _flow->clear();
    _presetChips.clear();
    const std::vector<FilterDatePreset> presets = _presets ? _presets() : std::vector<FilterDatePreset>{};
    // A custom value switches off the selection of every preset chip and puts its own dates on the
    // last chip.
    const bool custom = isCustomDateRange(_value, presets);
    const bool rtl = sheetIsRtl(this);
    for (const FilterDatePreset &preset : presets) {
        // Copied for the tap handler, because the list of presets is local and gone by the time a
        // chip is tapped.
        const DateRange range = preset.range;
        auto *chip = new ToneChoiceChip(rtl ? preset.arabic : preset.english, {}, !custom && sameDateRange(_value, range), whileAlive(this, [this, range] {
            if (_onChange)
                _onChange(range);
        }), this);
        _presetChips << chip;
        _flow->addWidget(chip);
    }
    // Both ends are dereferenced, so isCustomDateRange() may be true only for a value that has a
    // start and an end.
    const QString customLabel = custom ? monthDayText(*_value.from) + QStringLiteral(" → ") + monthDayText(*_value.to)
                                       : dirText(this, "Custom", "مخصّص");
    _custom = new ToneChoiceChip(customLabel, {.icon = Glyphs::dateRange}, custom, whileAlive(this, [this] {
        pickCustom();
    }), this);
    _custom->setObjectName(QStringLiteral("customDateChip"));
    _flow->addWidget(_custom);
}

QCoro::Task<void> FilterDateBody::pickCustom()
{
    // The sheet can be closed while the dialog is open. This pointer turns null if the widget is
    // destroyed, so after the wait every member is reached through self.
    QPointer<FilterDateBody> self(this);
    auto asking = showDateRangeDialog(this, _value);
    const std::optional<std::pair<QDate, QDate>> days = co_await asking;
    // No days means that the dialog ended without a confirmed range; the current value then stays
    // as it is.
    if (!self || !days)
        co_return;
    if (self->_onChange)
        self->_onChange(pickedDayRange(days->first, days->second));
}

// ---- the range dialog ----

DateRangeDialog::DateRangeDialog(QDate first, QDate last, std::optional<std::pair<QDate, QDate>> initial, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dateRangeDialog"));
    const KitColors kit = kit::colors(parent ? parent : this);
    auto *column = columnIn(this, QMargins(16, 16, 16, 12), 10);
    auto *title = new VText(dirText(parent ? parent : this, "Choose a range", "اختر الفترة"), kit::textStyle(16, 700, 1.3, kit.text), this);
    column->addWidget(title);
    auto *calendars = rowIn(nullptr, {}, 16);
    auto makeCalendar = [&](const char *en, const char *ar, QDate selected) {
        auto *box = columnIn(nullptr, {}, 4);
        box->addWidget(new VText(dirText(parent ? parent : this, en, ar), kit::textStyle(12, 600, 1.3, kit.muted), this));
        auto *calendar = new QCalendarWidget(this);
        dressCalendar(calendar, ResponsiveContext(parent ? parent : this), false);
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(selected);
        box->addWidget(calendar);
        calendars->addLayout(box);
        return calendar;
    };
    const QDate today = QDate::currentDate();
    // Without an initial range both calendars start on today, pulled into the allowed span. first
    // must not be later than last, which std::clamp requires.
    const QDate start = initial ? initial->first : std::clamp(today, first, last);
    const QDate end = initial ? initial->second : start;
    _from = makeCalendar("From", "من", start);
    _from->setObjectName(QStringLiteral("rangeFrom"));
    _to = makeCalendar("To", "إلى", end);
    _to->setObjectName(QStringLiteral("rangeTo"));
    // Applied by hand once, because the handler below is not connected yet and the opening range
    // must obey the same rule as later picks.
    _to->setMinimumDate(std::max(first, _from->selectedDate()));
    // With 10 to 20 chosen, moving From to 25 also moves To to 25. Moving From back to 5 then
    // leaves To at 25 but makes the days from 5 onwards available again.
    connect(_from, &QCalendarWidget::selectionChanged, this, [this] {
        // The end never goes before the start.
        _to->setMinimumDate(_from->selectedDate());
        if (_to->selectedDate() < _from->selectedDate())
            _to->setSelectedDate(_from->selectedDate());
    });
    column->addLayout(calendars);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new VButton(dirText(parent ? parent : this, "Cancel", "إلغاء"), dismissModalOf(this), {.variant = VButtonVariant::ghost}, this));
    auto *ok = new VButton(dirText(parent ? parent : this, "OK", "موافق"), whileAlive(this, [this] {
        confirm();
    }), {}, this);
    ok->setObjectName(QStringLiteral("rangeConfirm"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

void DateRangeDialog::confirm()
{
    // Outside a modal layer this does nothing. Taking the later date as the end keeps the pair
    // ordered, and its type must be the one showDateRangeDialog() waits for.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(std::pair<QDate, QDate>(_from->selectedDate(), std::max(_from->selectedDate(), _to->selectedDate())));
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangeDialog(QWidget *context, DateRange current)
{
    const QDate today = nowFor(context).date();
    std::optional<std::pair<QDate, QDate>> initial;
    // Only a range with both ends is offered as the starting choice; a half-open one opens the
    // dialog as if nothing were chosen. The ends are turned into local time first, so that the
    // days match the user's calendar.
    if (current.from && current.to)
        initial = std::pair<QDate, QDate>(current.from->toLocalTime().date(), current.to->toLocalTime().date());
    auto *dialog = new DateRangeDialog(DateRangeDialog::firstDay(today), DateRangeDialog::lastDay(today), initial, context);
    // Copied from the context so that the calendars and buttons run the same way as the screen
    // that asked.
    dialog->setLayoutDirection(context->layoutDirection());
    auto shown = VDialog::show<std::pair<QDate, QDate>>(context, dialog, {.maxWidth = 680});
    co_return co_await shown;
}

// ---- the supplier pick row ----

SupplierPickBody::SupplierPickBody(std::shared_ptr<AppDatabase> db, QStringList pickedIds, TextFilter name,
                                   std::function<void(QStringList)> onPicked, std::function<void(TextFilter)> onName, QWidget *parent)
    : QWidget(parent), _picked(std::move(pickedIds)), _onPicked(std::move(onPicked))
{
    setObjectName(QStringLiteral("supplierPickBody"));
    auto *column = columnIn(this, {}, 10);
    _field = new QLineEdit(name.query);
    _field->setObjectName(QStringLiteral("supplierNameField"));
    _input = new FilterTextConditionInput(_field, name, std::move(onName), dirText(parent ? parent : this, "Supplier name…", "اسم المورّد…"),
                                          this);
    column->addWidget(_input);
    // The list gets no items yet; the query below supplies them, so without a database it stays
    // empty.
    _list = new FilterMultiPickListBase({}, name, _picked, whileAlive(this, [this](QString id) {
        toggle(id);
    }), dirText(parent ? parent : this, "No suppliers", "لا يوجد مورّدون"), this);
    column->addWidget(_list);
    if (!db)
        return;
    // A failure to start the query, or one reported later, is only logged. The sheet still opens,
    // and the name condition can be used without the list.
    try {
        const ContactsTable &c = db->contacts();
        auto query = db->select(c);
        query.where(c.isSupplier.equals(true) && shownContact());
        // Each delivery of rows builds the full list again and replaces the items shown, so
        // contacts that no longer match drop out.
        _watch = query.watch(
            whileAlive(this, [this](std::vector<Contact> rows) {
                std::vector<FilterPickItem> items;
                items.reserve(rows.size());
                for (const Contact &contact : rows)
                    items.push_back({contact.id, contact.name});
                _list->setItems(std::move(items));
            }),
            [](std::exception_ptr error) { debugLog(QStringLiteral("SupplierPickBody"), exceptionText(error)); });
    } catch (...) {
        debugLog(QStringLiteral("SupplierPickBody"), exceptionText(std::current_exception()));
    }
}

void SupplierPickBody::setValue(const QStringList &pickedIds, const TextFilter &name)
{
    // This list is the base for the next toggle(), so it must be updated along with the visible
    // selection.
    _picked = pickedIds;
    _input->setValue(name);
    // Written only when it differs, because setting the same text again would move the cursor to
    // the end and clear the undo history while the user types.
    if (_field->text() != name.query)
        _field->setText(name.query);
    _list->setSearch(name);
    _list->setSelectedIds(pickedIds);
}

void SupplierPickBody::toggle(const QString &id)
{
    // Works on a copy and leaves _picked alone until the owner answers through setValue(). With a
    // and b picked, toggling b reports a, and toggling c reports a, b, c; new ids go to the end.
    QStringList next = _picked;
    if (next.contains(id))
        next.removeAll(id);
    else
        next << id;
    if (_onPicked)
        _onPicked(next);
}

// ---- the sheet frame ----

SupplierFilterSheetFrame::SupplierFilterSheetFrame(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *column = columnIn(this);
    _header = new FilterSheetHeader(title, 0, dismissModalOf(this), this);
    column->addWidget(_header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("sheetDivider"));
    column->addWidget(line);
    // Only the rows scroll; the header and the footer stay in view.
    auto *scroll = pageScroll(this);
    auto *inner = new QWidget(scroll);
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 12, 16, 12);
    auto *card = new FilterGroupedCard({}, inner);
    _card = card;
    innerColumn->addWidget(card);
    // Holds the card at the top when the rows are shorter than the view.
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    _footer = new FilterSheetFooter(whileAlive(this, [this] {
        reset();
    }), whileAlive(this, [this] {
        apply();
    }), {}, this);
    column->addWidget(_footer);
    // The colour is written into the style text as a fixed value, so it has to be set again when
    // the theme changes.
    kit::followTheme(this, [this, line] { line->setStyleSheet(QStringLiteral("color: %1;").arg(kit::colors(this).border.name())); });
}

// The value must hold the type that the opener of the sheet waits for. Outside a modal layer it is
// dropped.
void SupplierFilterSheetFrame::_finishWith(std::any result)
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(std::move(result));
}

void SupplierFilterSheetFrame::_addRow(int section, MaterialIcon icon, const QString &title, QWidget *body, bool last)
{
    // The summary starts empty, so the sheet has to call _refresh() after adding its rows.
    auto *row = new FilterAccordionRow(icon, std::nullopt, title, QString(), false, whileAlive(this, [this, section] {
        toggle(section);
    }), body, last, _card);
    row->setObjectName(QStringLiteral("filterRow") + QString::number(section));
    static_cast<FilterGroupedCard *>(_card)->addRow(row);
    // Section numbers must be unique within a sheet: a repeated one replaces this entry, and the
    // earlier row would get no more summaries.
    _rows[section] = row;
}

FilterAccordionRow *SupplierFilterSheetFrame::row(int section) const
{
    const auto it = _rows.find(section);
    // Null for a section that was not added; isExpanded() and toggle() check for it.
    return it == _rows.end() ? nullptr : it->second;
}

bool SupplierFilterSheetFrame::isExpanded(int section) const
{
    FilterAccordionRow *r = row(section);
    return r && r->isExpanded();
}

// Touches only the row asked for, so opening one closes no other, and an unknown section is
// ignored.
void SupplierFilterSheetFrame::toggle(int section)
{
    if (FilterAccordionRow *r = row(section))
        r->setExpanded(!r->isExpanded());
}

// Relies on _summary() and _pendingActiveCount() of the concrete sheet, so it must not be called
// from this class's constructor, when that sheet does not exist yet.
void SupplierFilterSheetFrame::_refresh()
{
    for (const auto &[section, row] : _rows)
        row->setSummary(_summary(section));
    const int count = _pendingActiveCount();
    _header->setActiveCount(count);
    // Follows the same rule as the check in reset(): with no active criterion there is nothing to
    // clear.
    _footer->resetButton()->setEnabled(count > 0);
}

void SupplierFilterSheetFrame::reset()
{
    // Covers direct calls too, which the disabled button would not stop.
    if (_pendingActiveCount() == 0)
        return;
    // The pending filter is cleared before the refresh, which reads it. The sheet stays open, so
    // the cleared filter still has to be applied.
    _resetPending();
    _refresh();
}

void SupplierFilterSheetFrame::apply()
{
    // The frame does not know the filter's type, so handing over the result is left to _finish().
    _finish();
}

// ---- texts ----

QString boundFieldText(std::optional<double> value)
{
    // A missing bound gives an empty field, which keeps it apart from a bound of 0.
    if (!value)
        return {};
    // The shortest form that reads back as the same number, with a point as a real is written.
    QString text = QString::number(*value, 'g', QLocale::FloatingPointShortest);
    // A whole number gets a decimal part: 250 becomes 250.0, while 12.5 stays as it is. Text with
    // an exponent is left alone, because .0 after the exponent would no longer be a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> boundFromField(const QString &text)
{
    // The counterpart of boundFieldText(): the empty optional stands for a missing bound here as
    // well.
    return NumberText::decimal(text);
}

QString wholeNumberText(double value)
{
    // Halves are rounded away from zero, so 2.5 gives 3 and -2.5 gives -3. The fixed format writes
    // large amounts in full and never as an exponent.
    return QString::number(std::round(value), 'f', 0);
}

QString textModeLabel(TextMatchMode mode, bool rtl)
{
    return textMatchModeLabel(mode, rtl);
}

} // namespace velmora
