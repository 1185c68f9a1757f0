/*
 * Draws two pick widgets for filter sheets: a capped column of tappable rows and a flow of chips
 * fed by a subscription. Both keep their data in members and turn it into child widgets in
 * _rebuild, which the setters, a stream delivery and a change of layout direction run again from
 * scratch, so a pointer to a row or chip is good only until the next rebuild. A tap on an item
 * changes nothing here: it goes to the callback, and the selection on screen moves when the owner
 * calls setSelectedIds.
 */
#include "shared/filters/ui/filter_pick_editors.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// A row never changes after construction. The list replaces it when the item or its selection
// changes, so there are no setters and no repaint logic.
class PickRow : public QWidget {
public:
    PickRow(FilterPickItem item, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _item(std::move(item)), _selected(selected), _onTap(std::move(onTap))
    {
        // rowFor finds the row by this name, so the prefix has to stay the same in both places.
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
        // Mirrors a horizontal span for right to left. In a row 300 wide, box(8, 28) covers 8 to
        // 36 left to right and 264 to 292 right to left.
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
        // The text begins after the badge (8 + 28 + 10 = 46) and stops 40 short of the far edge
        // for the check mark, so a row 300 wide leaves 214 for the label before it is elided.
        const QRectF text = box(8 + 28 + 10, width() - (8 + 28 + 10) - (8 + 22 + 10));
        p.setFont(font());
        p.setPen(c.text);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetrics(font()).elidedText(_item.label, Qt::ElideRight, int(text.width())));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release must still be inside the row, so a press can be called off by dragging away
        // before letting go.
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
    _rows = columnIn(this);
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
    // Two passes over _items, so the selected ones follow the order of _items and not of
    // _selected, and the search never hides them. With A, B, C, where C is selected and the search
    // matches only A, the result is C, A.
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
    // The cut comes after the ordering, so selected items take the places first. With more than
    // maxRows selected, the rest of them are cut as well.
    if (all.size() > size_t(maxRows))
        all.resize(size_t(maxRows));
    return all;
}

int FilterMultiPickListBase::hiddenCount() const
{
    // The size becomes an int before the subtraction, because an unsigned result would wrap: 3
    // items give -5, raised to 0, and 11 items give 3.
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
    // Null when the item is filtered out or cut off by the row limit.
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
    // A rebuild can start inside a row's own mouse release, when the owner answers the tap with
    // setSelectedIds, so the widgets are deleted later and not on the spot. Until then they are
    // hidden, and their names are cleared so that rowFor finds the new row and not the old one.
    // The layout item does not own its widget and is deleted by itself.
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
        // The id is captured by value, since the shown vector is gone by the time the row is
        // tapped.
        _rows->addWidget(new PickRow(item, _selected.contains(id), whileAlive(this, [this, id] {
            if (_onToggle)
                _onToggle(id);
        }), this));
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
    // The flow and a first build come before subscribing, so a source that delivers within the
    // call finds a layout to fill. Until the first delivery the empty text is shown.
    _rebuild();
    if (source) {
        _subscription = source(whileAlive(this, [this](std::vector<FilterPickItem> items) {
            _latest = std::move(items);
            _rebuild();
        }));
    }
}

void FilterLookupMultiSelectBase::setSelectedIds(QStringList ids)
{
    _selected = std::move(ids);
    _rebuild();
}

bool FilterLookupMultiSelectBase::showsEmptyText() const
{
    // No delivery yet and a delivered empty list look the same to the user.
    return !_latest || _latest->empty();
}

QStringList FilterLookupMultiSelectBase::shownLabels() const
{
    QStringList out;
    for (VChip *chip : widgetsIn<VChip>(_flow)) {
        if (chip != _more)
            out << chip->label();
    }
    return out;
}

VChip *FilterLookupMultiSelectBase::chipFor(const QString &id) const
{
    for (VChip *chip : widgetsIn<VChip>(_flow)) {
        // Reads the property that _rebuild puts on item chips. An item behind the show-more chip
        // has no chip, so the result is null for it.
        if (chip->property("itemId").toString() == id)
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
    // The old chip goes with the cleared flow, and the early return below makes no new one, so the
    // pointer must be reset here.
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
    // Equal labels keep the stream's order. The comparison goes by character code and not by
    // locale, so "Zed" comes before "adam".
    std::stable_sort(others.begin(), others.end(),
                     [](const FilterPickItem &a, const FilterPickItem &b) { return a.label < b.label; });
    std::vector<FilterPickItem> ordered = std::move(selected);
    ordered.insert(ordered.end(), others.begin(), others.end());
    // With 12 items the collapsed state shows 10 chips and offers 2 more; with exactly 10 there is
    // nothing left to offer.
    const bool all = _showAll || ordered.size() <= size_t(collapsedCount);
    const size_t shown = all ? ordered.size() : size_t(collapsedCount);
    for (size_t i = 0; i < shown; ++i) {
        const QString id = ordered[i].id;
        auto *chip = new VChip(ordered[i].label, {.selected = _selected.contains(id), .onTap = whileAlive(this, [this, id] {
                                   // Works on a copy, and _selected stays as it is until the owner
                                   // hands a new list to setSelectedIds. Selected ids that have no
                                   // item in the stream stay in the list that is sent.
                                   QStringList next = _selected;
                                   if (next.contains(id))
                                       next.removeAll(id);
                                   else
                                       next.append(id);
                                   if (_onChange)
                                       _onChange(next);
                               })},
                               this);
        chip->setProperty("itemId", id);
        _flow->addWidget(chip);
    }
    if (!all) {
        const int n = int(ordered.size()) - collapsedCount;
        const QString label = sheetIsRtl(this) ? QString(QStringLiteral("عرض ") + QString::number(n) + QStringLiteral(" آخرين"))
                                          : QString(QStringLiteral("Show ") + QString::number(n) + QStringLiteral(" more"));
        _more = new VChip(label, {.onTap = whileAlive(this, [this] {
                              // Deferred: the chip that was pressed goes away with the rebuild.
                              QMetaObject::invokeMethod(this, [this] {
                                  // Nothing sets this back, so the widget stays expanded for the
                                  // rest of its life, through later deliveries too.
                                  _showAll = true;
                                  _rebuild();
                              }, Qt::QueuedConnection);
                          })},
                          this);
        _more->setObjectName(QStringLiteral("showMore"));
        _flow->addWidget(_more);
    }
}

} // namespace velmora
