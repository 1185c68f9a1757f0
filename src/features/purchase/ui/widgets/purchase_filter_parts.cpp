#include "features/purchase/ui/widgets/purchase_filter_parts.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_metrics.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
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

constexpr qreal kPadH = 12, kPadV = 6, kIconSize = 16, kDotSize = 8, kGap = 6;
constexpr int kChipIcon = 13, kRemoveSize = 22;

namespace T = PurchaseFilterText;

} // namespace

// ---- choice chips ----

PurchaseFilterChoiceChip::PurchaseFilterChoiceChip(PurchaseFilterChoice choice, bool selected, QWidget *parent)
    : QAbstractButton(parent), _choice(std::move(choice)), _selected(selected)
{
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
    p.setPen(QPen(_choice.accent || _selected ? fill : k.border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = box.center().y();
    qreal x = kPadH;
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
    const qreal room = std::max<qreal>(0, width() - x - kPadH);
    const QString shown = fm.elidedText(_choice.label, Qt::ElideRight, room);
    const qreal w = std::min(room, fm.horizontalAdvance(shown));
    const qreal left = rtl ? width() - x - w : x;
    p.setFont(font);
    p.setPen(labelColor());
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
        _start = initial->first;
        _end = initial->last;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);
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

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    const bool rtl = parent ? sheetIsRtl(parent) : false;
    _cancel = new VButton(T::tr(rtl, "Cancel", "إلغاء"), [this] {
        if (VModalLayer *layer = VModalLayer::of(this))
            layer->dismiss();
    }, {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("pickerCancel"));
    buttons->addWidget(_cancel);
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

std::optional<PurchaseFilterPickedDays> PurchaseDateRangePicker::picked() const
{
    if (!_start.isValid())
        return std::nullopt;
    return PurchaseFilterPickedDays{_start, _end.isValid() ? _end : _start};
}

void PurchaseDateRangePicker::_refresh()
{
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
    for (int i = 0; i < 5; ++i) {
        auto *chip = new PurchaseFilterChoiceChip({}, false, this);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            const auto presets = PurchaseFilterText::datePresets(_now());
            if (_onChange)
                _onChange(presets[size_t(i)].range);
        });
        flow->addWidget(chip);
        _presetChips << chip;
    }
    _custom = new PurchaseFilterChoiceChip({.icon = PurchaseFilterIcons::dateRange}, false, this);
    _custom->setObjectName(QStringLiteral("customRange"));
    connect(_custom, &QAbstractButton::clicked, this, [this] { pickCustom(); });
    flow->addWidget(_custom);
    _refresh();
}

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
    const auto presets = PurchaseFilterText::datePresets(_now());
    const bool custom = PurchaseFilterText::isCustomRange(_value, presets);
    for (int i = 0; i < _presetChips.size(); ++i) {
        _presetChips[i]->setLabel(T::tr(rtl, presets[size_t(i)].english, presets[size_t(i)].arabic));
        _presetChips[i]->setSelected(!custom && PurchaseFilterText::rangesMatch(_value, presets[size_t(i)].range));
    }
    _custom->setLabel(custom ? QString(PurchaseFilterText::monthDay(*_value.from) + QStringLiteral(" → ")
                                       + PurchaseFilterText::monthDay(*_value.to))
                             : T::tr(rtl, "Custom", "مخصّص"));
    _custom->setSelected(custom);
}

QCoro::Task<void> PurchaseFilterDateBody::pickCustom()
{
    QPointer<PurchaseFilterDateBody> self(this);
    std::optional<PurchaseFilterPickedDays> initial;
    if (_value.from && _value.to)
        initial = PurchaseFilterPickedDays{_value.from->toLocalTime().date(), _value.to->toLocalTime().date()};
    auto asking = PurchaseDateRangePicker::ask(this, initial, _now().date());
    const std::optional<PurchaseFilterPickedDays> days = co_await asking;
    if (!self || !days)
        co_return;
    if (self->_onChange)
        self->_onChange(PurchaseFilterText::daysRange(days->first, days->last));
}

// ---- supplier body ----

QStringList toggledId(QStringList ids, const QString &id)
{
    if (ids.contains(id))
        ids.removeAll(id);
    else
        ids.append(id);
    return ids;
}

void syncFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

PurchaseFilterSupplierBody::PurchaseFilterSupplierBody(std::shared_ptr<AppDatabase> db, QStringList supplierIds, TextFilter name,
                                                       std::function<void(QStringList)> onIds, std::function<void(TextFilter)> onName,
                                                       QWidget *parent)
    : QWidget(parent), _ids(supplierIds), _onIds(std::move(onIds))
{
    const bool rtl = parent ? sheetIsRtl(parent) : sheetIsRtl(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _ctrl = new QLineEdit(name.query);
    _ctrl->setObjectName(QStringLiteral("supplierName"));
    _input = new FilterTextConditionInput(_ctrl, name, std::move(onName), T::tr(rtl, "Supplier name…", "اسم المورّد…"), this);
    column->addWidget(_input);
    QPointer<PurchaseFilterSupplierBody> self(this);
    _list = new FilterMultiPickListBase({}, name, supplierIds, [self](QString id) {
        if (self && self->_onIds)
            self->_onIds(toggledId(self->_ids, id));
    }, T::tr(rtl, "No suppliers", "لا يوجد مورّدون"), this);
    column->addWidget(_list);
    if (db) {
        _suppliers = PurchaseFilterLookups::watchSuppliers(db, [self](PurchaseFilterLookupRows rows) {
            if (!self)
                return;
            std::vector<FilterPickItem> items;
            items.reserve(rows.size());
            for (auto &r : rows)
                items.push_back({r.id, r.name});
            self->_list->setItems(std::move(items));
        });
    }
}

void PurchaseFilterSupplierBody::setValue(const QStringList &supplierIds, const TextFilter &name)
{
    _ids = supplierIds;
    _input->setValue(name);
    syncFieldText(_ctrl, name.query);
    _list->setSearch(name);
    _list->setSelectedIds(supplierIds);
}

// ---- removable chips ----

namespace {

// The round close button at the end of a chip.
class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("removeChip"));
        setFixedSize(kRemoveSize, kRemoveSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor primary = kit::colors(this).primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(primary, underMouse() ? 0.22 : 0.12));
        p.drawEllipse(QRectF(rect()));
        const qreal g = 14;
        MaterialIcon::paint(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), MaterialIcon::close, primary);
    }
};

ColorScheme schemeOf(const QWidget *w)
{
    return ResponsiveContext(w).theme()->colorScheme;
}

TextStyle chipLabelStyle(int weight)
{
    return kit::textStyle(AppTypeSize::small, weight, 1.25, QColor());
}

} // namespace

PurchaseFilterChip::PurchaseFilterChip(MaterialIcon icon, QString label, int maxLabelWidth, std::function<void()> onRemove,
                                       QWidget *parent)
    : QWidget(parent), _icon(icon), _text(std::move(label)), _maxLabelWidth(maxLabelWidth)
{
    setObjectName(QStringLiteral("filterChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 4, 4);
    row->setSpacing(6);
    const QColor primary = kit::colors(this).primary;
    row->addWidget(new MaterialIconView(icon, kChipIcon, primary, this), 0, Qt::AlignVCenter);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("chipLabel"));
    _label->setFont(kit::fontOf(chipLabelStyle(700)));
    row->addWidget(_label, 0, Qt::AlignVCenter);
    _remove = new RemoveButton(this);
    connect(_remove, &QAbstractButton::clicked, this, [onRemove] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(_remove, 0, Qt::AlignVCenter);
    _elide();
    kit::followTheme(this, [this] {
        QPalette pal = _label->palette();
        pal.setColor(QPalette::WindowText, kit::colors(this).primary);
        _label->setPalette(pal);
    });
}

void PurchaseFilterChip::setLabel(const QString &label)
{
    _text = label;
    _elide();
}

void PurchaseFilterChip::_elide()
{
    const QFontMetrics fm(_label->font());
    _label->setText(fm.elidedText(_text, Qt::ElideRight, _maxLabelWidth));
    _label->setToolTip(_text);
    _label->setMaximumWidth(_maxLabelWidth);
    updateGeometry();
}

void PurchaseFilterChip::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = schemeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit::withOpacity(scheme.primary, 0.25), 1));
    p.setBrush(kit::withOpacity(scheme.primaryContainer, 0.55));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

PurchaseFilterClearAllChip::PurchaseFilterClearAllChip(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("clearAllChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setText(T::tr(parent ? sheetIsRtl(parent) : false, "Clear all", "مسح الكل"));
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
    kit::followTheme(this);
}

QSize PurchaseFilterClearAllChip::sizeHint() const
{
    const QFontMetricsF fm(kit::fontOf(chipLabelStyle(800)));
    return QSize(int(std::ceil(10 + kChipIcon + 6 + fm.horizontalAdvance(text()) + 12)), 4 + kRemoveSize + 4);
}

void PurchaseFilterClearAllChip::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = schemeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit::withOpacity(scheme.error, 0.30), 1));
    p.setBrush(kit::withOpacity(scheme.errorContainer, 0.55));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = box.center().y();
    const qreal iconLeft = rtl ? width() - 10 - kChipIcon : 10;
    MaterialIcon::paint(p, QRectF(iconLeft, midY - kChipIcon / 2.0, kChipIcon, kChipIcon), PurchaseFilterIcons::clearLayers, scheme.error);
    const QFont font = kit::fontOf(chipLabelStyle(800));
    p.setFont(font);
    p.setPen(scheme.error);
    const qreal textLeft = rtl ? 12 : 10 + kChipIcon + 6;
    const QRectF textBox(textLeft, 0, width() - (10 + kChipIcon + 6) - 12, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, text());
}

namespace {

QCoro::Task<void> fillName(QPointer<PurchaseFilterChip> chip, PurchaseFilterLookupKind kind, std::shared_ptr<AppDatabase> db,
                           QString id, QString prefix)
{
    std::optional<QString> name;
    try {
        auto reading = kind == PurchaseFilterLookupKind::supplier ? PurchaseFilterLookups::contactName(db, id)
                                                                  : PurchaseFilterLookups::productName(db, id);
        name = co_await reading;
    } catch (...) {
        // The chip keeps its "…": a name it cannot read is no reason to lose the criterion.
    }
    if (chip && name)
        chip->setLabel(prefix + *name);
}

} // namespace

PurchaseFilterChip *makeLookupChip(PurchaseFilterLookupKind kind, std::shared_ptr<AppDatabase> db, const QStringList &ids, bool rtl,
                                   int maxLabelWidth, std::function<void()> onRemove, QWidget *parent)
{
    const bool supplier = kind == PurchaseFilterLookupKind::supplier;
    if (ids.size() == 1) {
        const QString prefix = supplier ? T::tr(rtl, "Supplier: ", "المورّد: ") : T::tr(rtl, "Product: ", "المادة: ");
        auto *chip = new PurchaseFilterChip(supplier ? MaterialIcon::person : PurchaseFilterIcons::box, prefix + QStringLiteral("…"),
                                            maxLabelWidth, std::move(onRemove), parent);
        if (db)
            fillName(chip, kind, std::move(db), ids.front(), prefix);
        return chip;
    }
    const QString count = QString::number(ids.size());
    const QString label = supplier ? T::tr(rtl, "Suppliers (", "موردون (") + count + QLatin1Char(')')
                                   : T::tr(rtl, "Products (", "مواد (") + count + QLatin1Char(')');
    return new PurchaseFilterChip(supplier ? PurchaseFilterIcons::group : MaterialIcon::gridView, label, maxLabelWidth,
                                  std::move(onRemove), parent);
}

// ---- chip row ----

PurchaseFilterChipRow::PurchaseFilterChipRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("activeChips"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _line = new QWidget;
    _line->setAutoFillBackground(false);
    _layout = new QHBoxLayout(_line);
    _layout->setContentsMargins(14, 8, 14, 8);
    _layout->setSpacing(6);
    _layout->addStretch(1);
    _scroll->setWidget(_line);
    column->addWidget(_scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

void PurchaseFilterChipRow::setChips(const QList<QWidget *> &chips)
{
    while (_layout->count() > 1) {
        QLayoutItem *item = _layout->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _chipHeight = 0;
    for (int i = 0; i < chips.size(); ++i) {
        chips[i]->setParent(_line);
        _layout->insertWidget(i, chips[i], 0, Qt::AlignVCenter);
        chips[i]->show();
        _chipHeight = std::max(_chipHeight, chips[i]->sizeHint().height());
    }
    _fit();
    setVisible(!chips.isEmpty());
}

void PurchaseFilterChipRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fit();
}

void PurchaseFilterChipRow::_fit()
{
    const bool overflows = _line->sizeHint().width() > width();
    const int bar = overflows ? _scroll->horizontalScrollBar()->sizeHint().height() : 0;
    const int height = _chipHeight + 16 + bar;
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

QList<QWidget *> PurchaseFilterChipRow::chips() const
{
    QList<QWidget *> out;
    for (int i = 0; i < _layout->count(); ++i) {
        if (QWidget *w = _layout->itemAt(i)->widget())
            out << w;
    }
    return out;
}

QStringList PurchaseFilterChipRow::labels() const
{
    QStringList out;
    for (QWidget *w : chips()) {
        if (auto *chip = qobject_cast<PurchaseFilterChip *>(w))
            out << chip->label();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            out << button->text();
    }
    return out;
}

} // namespace velmora
