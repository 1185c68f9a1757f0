#include "shared/filters/ui/filter_criterion_editors.h"
#include "core/theme/app_metrics.h"

#include "shared/filters/ui/filter_sheet_frame.h"

#include "core/theme/app_fonts.h"
#include "core/utils/number_text.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Keeps only digits (Western, Arabic-Indic, Persian) and the separators, wherever the text came
// from (typed or pasted); the sheets read it as NumberText reads typed numbers.
void keepNumberCharacters(QLineEdit *field)
{
    QString text = field->text();
    int cursor = field->cursorPosition();
    QString kept;
    kept.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!NumberText::keepDecimal(QStringView(&c, 1)).isEmpty())
            kept += c;
        else if (i < cursor)
            --cursor;
    }
    if (kept != text) {
        field->setText(kept);
        field->setCursorPosition(std::max(0, cursor));
    }
}

} // namespace

QString textMatchModeLabel(TextMatchMode mode, bool rtl)
{
    switch (mode) {
    case TextMatchMode::contains:
        return rtl ? QStringLiteral("يحتوي") : QStringLiteral("Contains");
    case TextMatchMode::startsWith:
        return rtl ? QStringLiteral("يبدأ بـ") : QStringLiteral("Starts with");
    case TextMatchMode::endsWith:
        return rtl ? QStringLiteral("ينتهي بـ") : QStringLiteral("Ends with");
    case TextMatchMode::equals:
        return rtl ? QStringLiteral("يساوي") : QStringLiteral("Equals");
    case TextMatchMode::notContains:
        return rtl ? QStringLiteral("لا يحتوي") : QStringLiteral("Not contains");
    }
    return {};
}

// ---- ternary toggle ----

FilterTernaryToggle::FilterTernaryToggle(TernaryFlag value, std::function<void(TernaryFlag)> onChange,
                                         QString yesLabel, QString noLabel, QWidget *parent)
    : QWidget(parent), _value(value), _onChange(std::move(onChange))
{
    auto *flow = new FlowLayout(this, 8);
    const TernaryFlag flags[3] = {TernaryFlag::any, TernaryFlag::yes, TernaryFlag::no};
    const QString labels[3] = {sheetText(this, "Any", "الكل"), yesLabel, noLabel};
    for (int i = 0; i < 3; ++i) {
        const TernaryFlag flag = flags[i];
        _chips[i] = new VChip(labels[i], {.selected = flags[i] == value, .onTap = [this, flag] {
                                              if (_onChange)
                                                  _onChange(flag);
                                          }},
                              this);
        flow->addWidget(_chips[i]);
    }
}

void FilterTernaryToggle::setValue(TernaryFlag value)
{
    _value = value;
    for (int i = 0; i < 3; ++i)
        _chips[i]->setSelected(static_cast<int>(value) == i);
}

VChip *FilterTernaryToggle::chip(TernaryFlag flag) const
{
    return _chips[static_cast<int>(flag)];
}

void FilterTernaryToggle::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _chips[0]->setLabel(sheetText(this, "Any", "الكل"));
}

// ---- range body ----

FilterRangeBody::FilterRangeBody(QLineEdit *from, QLineEdit *to, std::function<void()> onChange, QWidget *parent)
    : QWidget(parent), _from(from), _to(to), _onChange(std::move(onChange))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _fromLabel = new QLabel(this);
    _toLabel = new QLabel(this);
    for (auto [label, field] : {std::pair{_fromLabel, _from}, std::pair{_toLabel, _to}}) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        label->setFont(AppFonts::font(AppFonts::family, 12, 500));
        column->addWidget(label);
        field->setParent(this);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(field);
        row->addLayout(column, 1);
        _bind(field);
    }
    _fromLabel->setText(sheetText(this, "From", "من"));
    _toLabel->setText(sheetText(this, "To", "إلى"));
}

void FilterRangeBody::_bind(QLineEdit *field)
{
    connect(field, &QLineEdit::textChanged, this, [this, field] {
        keepNumberCharacters(field);
    });
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (_onChange)
            _onChange();
    });
}

void FilterRangeBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        _fromLabel->setText(sheetText(this, "From", "من"));
        _toLabel->setText(sheetText(this, "To", "إلى"));
    }
}

// ---- text condition ----

FilterTextModeButton::FilterTextModeButton(TextMatchMode mode, std::function<void(TextMatchMode)> onSelect,
                                           QWidget *parent)
    : QToolButton(parent), _mode(mode), _onSelect(std::move(onSelect))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setMenu(new QMenu(this));
    _refresh();
}

QList<TextMatchMode> FilterTextModeButton::offeredModes()
{
    return {TextMatchMode::contains, TextMatchMode::startsWith, TextMatchMode::endsWith, TextMatchMode::equals};
}

void FilterTextModeButton::setMode(TextMatchMode mode)
{
    if (mode == _mode)
        return;
    _mode = mode;
    _refresh();
}

void FilterTextModeButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _refresh();
}

void FilterTextModeButton::_refresh()
{
    const bool rtl = sheetIsRtl(this);
    setText(textMatchModeLabel(_mode, rtl));
    setToolTip(rtl ? QStringLiteral("نمط المطابقة") : QStringLiteral("Match mode"));
    setIcon(MaterialIcon::arrowDropDown.toIcon(kit::colors(this).text, 18));
    QMenu *m = menu();
    m->clear();
    m->setLayoutDirection(layoutDirection());
    for (auto mode : offeredModes()) {
        QAction *a = m->addAction(textMatchModeLabel(mode, rtl));
        a->setCheckable(true);
        a->setChecked(mode == _mode);
        a->setData(static_cast<int>(mode));
        connect(a, &QAction::triggered, this, [this, mode] {
            if (_onSelect)
                _onSelect(mode);
        });
    }
}

FilterTextConditionInput::FilterTextConditionInput(QLineEdit *field, TextFilter value,
                                                   std::function<void(TextFilter)> onChange, QString hint,
                                                   QWidget *parent)
    : QWidget(parent), _field(field), _value(std::move(value)), _onChange(std::move(onChange))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _field->setParent(this);
    _field->setPlaceholderText(hint);
    _field->setClearButtonEnabled(false);
    _field->addAction(MaterialIcon::search.toIcon(kit::colors(this).muted, 18),
                      QLineEdit::LeadingPosition);
    row->addWidget(_field, 1);
    _mode = new FilterTextModeButton(_value.mode, [this](TextMatchMode mode) {
        if (_onChange)
            _onChange(_value.copyWith(mode));
    }, this);
    row->addWidget(_mode);
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (_onChange)
            _onChange(_value.copyWith(std::nullopt, text));
    });
}

void FilterTextConditionInput::setValue(const TextFilter &value)
{
    _value = value;
    _mode->setMode(value.mode);
}

FilterTextCondition::FilterTextCondition(TextFilter value, std::function<void(TextFilter)> onChange, QString hint,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(value.query);
    _input = new FilterTextConditionInput(field, value, std::move(onChange), std::move(hint), this);
    row->addWidget(_input);
}

void FilterTextCondition::setValue(const TextFilter &value)
{
    _input->setValue(value);
    if (field()->text() != value.query)
        field()->setText(value.query);
}

// ---- multi-pick list ----

namespace {

class PickRow : public QWidget {
public:
    PickRow(FilterPickItem item, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _item(std::move(item)), _selected(selected), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("pickRow_") + _item.id);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setFont(AppFonts::font(AppFonts::family, 14, 500));
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitColors c = kit::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            QColor tint = c.primary;
            tint.setAlphaF(0.08f);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), AppCorner::field, AppCorner::field);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        auto box = [&](qreal x, qreal w) { return rtl ? QRectF(width() - x - w, 0, w, height()) : QRectF(x, 0, w, height()); };
        // The badge with the label's first character.
        const QRectF badge = box(8, 28).adjusted(0, (height() - 28) / 2.0, 0, -(height() - 28) / 2.0);
        QColor badgeFill = c.primary;
        badgeFill.setAlphaF(0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(badgeFill);
        p.drawEllipse(badge);
        p.setPen(c.primary);
        p.setFont(AppFonts::font(AppFonts::family, 13, 700));
        p.drawText(badge, Qt::AlignCenter, _item.label.isEmpty() ? QStringLiteral("?") : _item.label.left(1).toUpper());
        // The check circle at the end.
        const QRectF mark = box(width() - 8 - 22, 22).adjusted(0, (height() - 22) / 2.0, 0, -(height() - 22) / 2.0);
        MaterialIcon::paint(p, mark, _selected ? MaterialIcon::checkCircle : MaterialIcon::radioButtonUnchecked,
                           _selected ? c.primary : c.muted);
        const QRectF text = box(8 + 28 + 10, width() - (8 + 28 + 10) - (8 + 22 + 10));
        p.setFont(font());
        p.setPen(c.text);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetrics(font()).elidedText(_item.label, Qt::ElideRight, int(text.width())));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    FilterPickItem _item;
    bool _selected;
    std::function<void()> _onTap;
};

} // namespace

FilterMultiPickListBase::FilterMultiPickListBase(std::vector<FilterPickItem> items, TextFilter search,
                                                 QStringList selectedIds, std::function<void(QString)> onToggle,
                                                 QString emptyText, QWidget *parent)
    : QWidget(parent)
    , _items(std::move(items))
    , _search(std::move(search))
    , _selected(std::move(selectedIds))
    , _onToggle(std::move(onToggle))
    , _emptyText(std::move(emptyText))
{
    _rows = new QVBoxLayout(this);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rebuild();
}

void FilterMultiPickListBase::setItems(std::vector<FilterPickItem> items)
{
    _items = std::move(items);
    _rebuild();
}

void FilterMultiPickListBase::setSearch(TextFilter search)
{
    _search = std::move(search);
    _rebuild();
}

void FilterMultiPickListBase::setSelectedIds(QStringList ids)
{
    _selected = std::move(ids);
    _rebuild();
}

std::vector<FilterPickItem> FilterMultiPickListBase::_ordered() const
{
    std::vector<FilterPickItem> out;
    for (const auto &item : _items) {
        if (_selected.contains(item.id))
            out.push_back(item);
    }
    for (const auto &item : _items) {
        if (!_selected.contains(item.id) && _search.matches(item.label))
            out.push_back(item);
    }
    return out;
}

std::vector<FilterPickItem> FilterMultiPickListBase::shownItems() const
{
    auto all = _ordered();
    if (all.size() > size_t(maxRows))
        all.resize(size_t(maxRows));
    return all;
}

int FilterMultiPickListBase::hiddenCount() const
{
    return std::max(0, int(_ordered().size()) - maxRows);
}

QString FilterMultiPickListBase::moreText() const
{
    const int n = hiddenCount();
    if (n == 0)
        return {};
    return sheetIsRtl(this) ? QString(QStringLiteral("و ") + QString::number(n) + QStringLiteral(" — استخدم البحث"))
                       : QString(QString::number(n) + QStringLiteral(" more — refine search"));
}

QWidget *FilterMultiPickListBase::rowFor(const QString &id) const
{
    return findChild<QWidget *>(QStringLiteral("pickRow_") + id, Qt::FindDirectChildrenOnly);
}

void FilterMultiPickListBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _rebuild();
}

void FilterMultiPickListBase::_rebuild()
{
    while (auto *item = _rows->takeAt(0)) {
        if (auto *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const auto shown = shownItems();
    if (shown.empty()) {
        auto *empty = new QLabel(_emptyText, this);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 12, 0, 12);
        _rows->addWidget(empty);
        return;
    }
    for (const auto &item : shown) {
        const QString id = item.id;
        QPointer<FilterMultiPickListBase> self(this);
        _rows->addWidget(new PickRow(item, _selected.contains(id), [self, id] {
            if (self && self->_onToggle)
                self->_onToggle(id);
        }, this));
    }
    if (hiddenCount() > 0) {
        auto *more = new QLabel(moreText(), this);
        more->setObjectName(QStringLiteral("moreText"));
        more->setContentsMargins(8, 6, 8, 6);
        _rows->addWidget(more);
    }
}

// ---- lookup multi-select ----

FilterLookupMultiSelectBase::FilterLookupMultiSelectBase(Source source, QStringList selectedIds,
                                                         std::function<void(QStringList)> onChange, QString emptyText,
                                                         QWidget *parent)
    : QWidget(parent), _selected(std::move(selectedIds)), _onChange(std::move(onChange)), _emptyText(std::move(emptyText))
{
    _flow = new FlowLayout(this, 8);
    _rebuild();
    if (source) {
        QPointer<FilterLookupMultiSelectBase> self(this);
        _subscription = source([self](std::vector<FilterPickItem> items) {
            if (!self)
                return;
            self->_latest = std::move(items);
            self->_rebuild();
        });
    }
}

void FilterLookupMultiSelectBase::setSelectedIds(QStringList ids)
{
    _selected = std::move(ids);
    _rebuild();
}

bool FilterLookupMultiSelectBase::showsEmptyText() const
{
    return !_latest || _latest->empty();
}

QStringList FilterLookupMultiSelectBase::shownLabels() const
{
    QStringList out;
    for (int i = 0; i < _flow->count(); ++i) {
        auto *chip = qobject_cast<VChip *>(_flow->itemAt(i)->widget());
        if (chip && chip != _more)
            out << chip->label();
    }
    return out;
}

VChip *FilterLookupMultiSelectBase::chipFor(const QString &id) const
{
    for (int i = 0; i < _flow->count(); ++i) {
        auto *chip = qobject_cast<VChip *>(_flow->itemAt(i)->widget());
        if (chip && chip->property("itemId").toString() == id)
            return chip;
    }
    return nullptr;
}

void FilterLookupMultiSelectBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _rebuild();
}

void FilterLookupMultiSelectBase::_rebuild()
{
    _flow->clear();
    _more = nullptr;
    if (showsEmptyText()) {
        auto *empty = new QLabel(_emptyText, this);
        empty->setObjectName(QStringLiteral("emptyText"));
        _flow->addWidget(empty);
        return;
    }
    std::vector<FilterPickItem> selected, others;
    for (const auto &item : *_latest)
        (_selected.contains(item.id) ? selected : others).push_back(item);
    std::stable_sort(others.begin(), others.end(),
                     [](const FilterPickItem &a, const FilterPickItem &b) { return a.label < b.label; });
    std::vector<FilterPickItem> ordered = std::move(selected);
    ordered.insert(ordered.end(), others.begin(), others.end());
    const bool all = _showAll || ordered.size() <= size_t(collapsedCount);
    const size_t shown = all ? ordered.size() : size_t(collapsedCount);
    QPointer<FilterLookupMultiSelectBase> self(this);
    for (size_t i = 0; i < shown; ++i) {
        const QString id = ordered[i].id;
        auto *chip = new VChip(ordered[i].label, {.selected = _selected.contains(id), .onTap = [self, id] {
                                   if (!self)
                                       return;
                                   QStringList next = self->_selected;
                                   if (next.contains(id))
                                       next.removeAll(id);
                                   else
                                       next.append(id);
                                   if (self->_onChange)
                                       self->_onChange(next);
                               }},
                               this);
        chip->setProperty("itemId", id);
        _flow->addWidget(chip);
    }
    if (!all) {
        const int n = int(ordered.size()) - collapsedCount;
        const QString label = sheetIsRtl(this) ? QString(QStringLiteral("عرض ") + QString::number(n) + QStringLiteral(" آخرين"))
                                          : QString(QStringLiteral("Show ") + QString::number(n) + QStringLiteral(" more"));
        _more = new VChip(label, {.onTap = [self] {
                              if (!self)
                                  return;
                              // Deferred: the chip that was pressed goes away with the rebuild.
                              QMetaObject::invokeMethod(self, [self] {
                                  if (!self)
                                      return;
                                  self->_showAll = true;
                                  self->_rebuild();
                              }, Qt::QueuedConnection);
                          }},
                          this);
        _more->setObjectName(QStringLiteral("showMore"));
        _flow->addWidget(_more);
    }
}

} // namespace velmora
