/*
 * Builds the pills that stand for active purchase criteria, and the row that scrolls them. A
 * removable chip lets child widgets show its icon, label and close button and paints just the
 * capsule behind them, while the clear-all chip paints itself whole. makeLookupChip returns a chip
 * at once and, for a single id, starts a coroutine that puts the name in later through setLabel.
 * The row takes finished chips in setChips, reparents them in front of a trailing stretch and
 * fixes its own height from their size hints.
 */
#include "features/purchase/ui/widgets/purchase_filter_chips.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_metrics.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/extensions/responsive_context.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace velmora {

namespace {

// The remove size also sets the clear-all chip's height, 4 + 22 + 4 = 30, which matches the 4 px
// margins around the button in a removable chip.
constexpr int kChipIcon = 13, kRemoveSize = 22;

namespace T = PurchaseFilterText;

} // namespace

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
    // A fixed policy makes the row's layout keep the chip at its hint, so chips that do not fit
    // scroll instead of shrinking.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = rowIn(this, QMargins(10, 4, 4, 4), 6);
    const QColor primary = kit::colors(this).primary;
    row->addWidget(new MaterialIconView(icon, kChipIcon, primary, this), 0, Qt::AlignVCenter);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("chipLabel"));
    _label->setFont(kit::fontOf(chipLabelStyle(700)));
    row->addWidget(_label, 0, Qt::AlignVCenter);
    _remove = new RemoveButton(this);
    // A tap only calls back, and the callback may be empty; the chip does not remove itself.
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
    // Only the label gets the cut text; `_text` stays whole, so label() and the tooltip give the
    // full criterion and a later cut starts from it.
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
    kit::edgeCapsule(p, box, kit::withOpacity(scheme.primaryContainer, 0.55), kit::withOpacity(scheme.primary, 0.25));
}

PurchaseFilterClearAllChip::PurchaseFilterClearAllChip(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("clearAllChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Read once from the parent's direction; without a parent the text is English.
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
    // Leading pad, icon, gap, text and trailing pad: a 50.3 px text gives 41 + 50.3 = 91.3,
    // rounded up to 92. paintEvent uses the same figures, so change them together.
    return QSize(int(std::ceil(10 + kChipIcon + 6 + fm.horizontalAdvance(text()) + 12)), 4 + kRemoveSize + 4);
}

void PurchaseFilterClearAllChip::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = schemeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    kit::edgeCapsule(p, box, kit::withOpacity(scheme.errorContainer, 0.55), kit::withOpacity(scheme.error, 0.30));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = box.center().y();
    const qreal iconLeft = rtl ? width() - 10 - kChipIcon : 10;
    MaterialIcon::paint(p, QRectF(iconLeft, midY - kChipIcon / 2.0, kChipIcon, kChipIcon), Glyphs::layersClear, scheme.error);
    const QFont font = kit::fontOf(chipLabelStyle(800));
    p.setFont(font);
    p.setPen(scheme.error);
    // Mirrored by hand: at width 92 the text box is 51 px wide, from 29 left to right and from 12
    // right to left, where it ends 6 px before the icon at 69.
    const qreal textLeft = rtl ? 12 : 10 + kChipIcon + 6;
    const QRectF textBox(textLeft, 0, width() - (10 + kChipIcon + 6) - 12, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, text());
}

namespace {

// Parameters are taken by value because the coroutine can outlive the call in makeLookupChip,
// which does not wait for it; the copied `db` keeps the database alive during the read.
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
    // The chip may be deleted while the read runs, so the pointer is tested after the await. A row
    // that is not found gives no name and the placeholder stays.
    if (chip && name)
        chip->setLabel(prefix + *name);
}

} // namespace

PurchaseFilterChip *makeLookupChip(PurchaseFilterLookupKind kind, std::shared_ptr<AppDatabase> db, const QStringList &ids, bool rtl,
                                   int maxLabelWidth, std::function<void()> onRemove, QWidget *parent)
{
    const bool supplier = kind == PurchaseFilterLookupKind::supplier;
    // Any other count takes the counted form below, so an empty list would read "Suppliers (0)".
    if (ids.size() == 1) {
        const QString prefix = supplier ? T::tr(rtl, "Supplier: ", "المورّد: ") : T::tr(rtl, "Product: ", "المادة: ");
        auto *chip = new PurchaseFilterChip(supplier ? MaterialIcon::person : Glyphs::inventory, prefix + QStringLiteral("…"),
                                            maxLabelWidth, std::move(onRemove), parent);
        // Without a database the chip keeps its "…". The prefix goes along because setLabel
        // replaces the whole label.
        if (db)
            fillName(chip, kind, std::move(db), ids.front(), prefix);
        return chip;
    }
    const QString count = QString::number(ids.size());
    const QString label = supplier ? T::tr(rtl, "Suppliers (", "موردون (") + count + QLatin1Char(')')
                                   : T::tr(rtl, "Products (", "مواد (") + count + QLatin1Char(')');
    return new PurchaseFilterChip(supplier ? Glyphs::group : MaterialIcon::gridView, label, maxLabelWidth,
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
    // Lets the line fill the viewport when its chips are narrower; the stretch then takes the
    // spare width and the chips stay at the leading edge.
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _line = new QWidget;
    _line->setAutoFillBackground(false);
    _layout = rowIn(_line, QMargins(14, 8, 14, 8), 6);
    _layout->addStretch(1);
    _scroll->setWidget(_line);
    column->addWidget(_scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

void PurchaseFilterChipRow::setChips(const QList<QWidget *> &chips)
{
    // Old chips go first, leaving the stretch as the one item, so that index i below is the place
    // of chip i and the stretch stays last.
    dropLayoutItems(_layout, 1, true);
    _chipHeight = 0;
    for (int i = 0; i < chips.size(); ++i) {
        // setParent hides a widget, hence the show() below. The line owns the chips from here on,
        // and the list must hold no null.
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
    // 16 is the line's 8 px above and below: chips 30 high give 46, or 58 with a 12 px scroll bar.
    const int height = _chipHeight + 16 + bar;
    // setFixedHeight can cause another resize and so another _fit; the test ends that round. The
    // minimum is tested too, since the height can match before it has been fixed.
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
        // The removable chip is no button, so it is matched by its own type first; label() gives
        // the uncut text. A widget of neither type adds nothing.
        if (auto *chip = qobject_cast<PurchaseFilterChip *>(w))
            out << chip->label();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            out << button->text();
    }
    return out;
}

} // namespace velmora
