/*
 * Shows a screen's presets as a row of chips that scrolls sideways, with a save button before them
 * and a manage button after them when these apply. Presets arrive through the provider watch, and
 * each snapshot replaces the list and rebuilds the row. A change of the current filter doesn't
 * rebuild: it only switches the chips' active state, so they can fade between their looks. Taps go
 * out through the three callbacks, and the strip itself neither applies nor stores a filter.
 */
#include "shared/filters/ui/saved_filters_strip.h"

#include "core/theme/app_fonts.h"
#include "core/utils/while_alive.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

namespace velmora {

namespace {

// Where a preset chip stands between its inactive (0) and active (1) look.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return kit::lerp(a, b, t);
}

} // namespace

// The fill starts at its final value, so a chip created active appears active at once. This
// matters because _rebuild makes new chips, which would otherwise all fade in again.
SavedFilterChip::SavedFilterChip(SavedFilter preset, bool active, QWidget *parent)
    : QAbstractButton(parent), _preset(std::move(preset)), _active(active), _fill(active ? 1 : 0)
{
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(AppFonts::family, 13, 600));
    setText(_preset.name);
    setToolTip(_preset.name);
    _anim = kit::repaintingTween(this, animationMs, _fill);
}

void SavedFilterChip::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    // The present fill is passed as the starting point, so a change that comes midway, say at 0.4,
    // goes on from there without a jump.
    kit::animateFromTo(_anim, _fill, active ? 1.0 : 0.0);
}

// The width adds up what paintEvent lays out: 12 at the start, 18 for a pin (14 and a gap of 4),
// 22 for the icon (18 and 4), the name and 14 at the end. A pinned chip with an 80-pixel name asks
// for 12 + 18 + 22 + 80 + 14 = 146. Change both methods together.
QSize SavedFilterChip::sizeHint() const
{
    const int name = std::min(QFontMetrics(font()).horizontalAdvance(_preset.name), maxNameWidth);
    return {12 + (_preset.isPinned ? 18 : 0) + 22 + name + 14, 34};
}

void SavedFilterChip::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    const QColor color = _preset.color().value_or(k.primary);
    const QColor lightBorder = kit::withOpacity(color, 0.35);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(mix(lightBorder, color, _fill), 1));
    p.setBrush(mix(k.card, color, _fill));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor ink = mix(color, k.onAccent, _fill);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 12;
    // Hands out boxes from the leading edge and moves x past each one plus a gap of 4. Right to
    // left, the box is mirrored: in a 146-pixel chip the first 14-pixel box starts at 120 instead
    // of 12.
    auto place = [&](int w) {
        const QRectF r(rtl ? width() - x - w : x, (height() - 16) / 2.0, w, 16);
        x += w + 4;
        return r;
    };
    if (_preset.isPinned)
        MaterialIcon::paint(p, place(14), MaterialIcon::pushPin, ink);
    MaterialIcon::paint(p, place(18), MaterialIcon(_preset.icon().glyph), ink);
    // In the 146-pixel example x is now 52, which leaves 82 for the 80-pixel name. The lower bound
    // of 0 covers a chip squeezed narrower than its icons.
    const int nameWidth = std::max(0, width() - x - 12);
    const QRectF text(rtl ? 12 : x, 0, nameWidth, height());
    p.setPen(ink);
    p.setFont(font());
    // The cap is the one used in sizeHint, so a name longer than maxNameWidth is elided even where
    // the chip was given more room.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetrics(font()).elidedText(_preset.name, Qt::ElideRight, std::min(nameWidth, maxNameWidth)));
}

SavedFiltersStrip::SavedFiltersStrip(QString screenKey, QString currentJson, bool canSave,
                                     std::function<void(SavedFilter)> onApply, std::function<void()> onSave,
                                     std::function<void()> onManage, QWidget *parent)
    : QWidget(parent)
    , _screenKey(std::move(screenKey))
    , _currentJson(std::move(currentJson))
    , _canSave(canSave)
    , _onApply(std::move(onApply))
    , _onSave(std::move(onSave))
    , _onManage(std::move(onManage))
{
    auto *outer = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the scroll area off the line that paintEvent draws along the
    // lower edge.
    outer->setContentsMargins(0, 0, 0, 1);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _row = rowIn(content, QMargins(12, 8, 12, 8), 8);
    _scroll->setWidget(content);
    _scroll->setFixedHeight(52);
    outer->addWidget(_scroll);

    if (auto *scope = ProviderScope::of(this)) {
        // The snapshot's list replaces the old one as a whole, so presets that were removed or
        // reordered need no separate handling.
        scope->watch(this, savedFiltersStreamProvider(_screenKey), [this](const SavedFiltersSnapshot &snapshot) {
            _presets = snapshot.filters;
            _rebuild();
        });
    }
    // Builds the row from what is known so far, which also covers a strip with no provider scope
    // above it.
    _rebuild();
}

// A chip is active when its JSON text equals the current one exactly, so two presets with the same
// text are both active, and the same settings written in another key order don't match.
void SavedFiltersStrip::setCurrentJson(const QString &json)
{
    _currentJson = json;
    for (auto *chip : presetChips())
        chip->setActive(chip->preset().filterJson == _currentJson);
}

void SavedFiltersStrip::setCanSave(bool canSave)
{
    // Leaving early spares a rebuild, which would replace the chips and cut short a running fade.
    if (canSave == _canSave)
        return;
    _canSave = canSave;
    _rebuild();
}

QList<SavedFilterChip *> SavedFiltersStrip::presetChips() const
{
    return widgetsIn<SavedFilterChip>(_row);
}

void SavedFiltersStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The button labels are picked by direction when the row is built, so a new direction needs a
    // new row.
    if (event->type() == QEvent::LayoutDirectionChange)
        _rebuild();
}

void SavedFiltersStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(kit::withOpacity(kit::colors(this).border, 0.6), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void SavedFiltersStrip::_rebuild()
{
    dropLayoutItems(_row, 0, true);
    // Either button may be left out this time, so both pointers are cleared before the conditions
    // below set them again.
    _saveChip = _manageChip = nullptr;
    // Nothing to save and nothing saved: the strip takes no space.
    setVisible(_canSave || !_presets.empty());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_canSave) {
        auto *save = new VButton(rtl ? QStringLiteral("احفظ هذا الفلتر") : QStringLiteral("Save this filter"),
                                 whileAlive(this, [this] {
                                     if (_onSave)
                                         _onSave();
                                 }),
                                 {.variant = VButtonVariant::outlineAccent, .size = VButtonSize::sm,
                                  .icon = MaterialIcon::bookmarkAdd},
                                 _row->parentWidget());
        save->setObjectName(QStringLiteral("saveThisFilter"));
        // The row scrolls sideways: the chips keep their own width rather than shrink to fit.
        save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _row->addWidget(save, 0, Qt::AlignVCenter);
        _saveChip = save;
    }
    for (const auto &preset : _presets) {
        auto *chip = new SavedFilterChip(preset, preset.filterJson == _currentJson, _row->parentWidget());
        // The preset is captured by value, because _presets can be replaced by a later snapshot
        // while the loop's reference lasts only for this pass.
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            if (_onApply)
                _onApply(preset);
        });
        _row->addWidget(chip);
    }
    if (!_presets.empty()) {
        auto *manage = new VButton(rtl ? QStringLiteral("إدارة") : QStringLiteral("Manage"),
                                   whileAlive(this, [this] {
                                       if (_onManage)
                                           _onManage();
                                   }),
                                   {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::tune},
                                   _row->parentWidget());
        manage->setObjectName(QStringLiteral("manageSavedFilters"));
        manage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _row->addWidget(manage, 0, Qt::AlignVCenter);
        _manageChip = manage;
    }
    // The stretch takes up the spare width, so a short row stays at the leading edge.
    _row->addStretch(1);
}

} // namespace velmora
