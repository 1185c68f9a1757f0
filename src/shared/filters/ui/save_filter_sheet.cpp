/*
 * Builds the form for a preset's name, icon and colour, and runs it as a bottom sheet that a
 * coroutine can await. The current choice lives in the name line, _icon and _color; the swatches
 * hold only a copy of it, which _refresh rewrites after each change. The form itself closes
 * nothing: it emits submitted or cancelled, and showSaveFilterSheet turns these into finishing or
 * dismissing the layer.
 */
#include "shared/filters/ui/save_filter_sheet.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"

#include "shared/filters/saved_filters_controller.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// One choice of icon or colour.
class Swatch : public QWidget {
public:
    // The swatch knows only its size, its tap callback and whether it is chosen. Its look comes
    // from the painter function set after construction, and nothing is drawn while that is empty.
    Swatch(bool round, std::function<void()> onTap, QWidget *parent) : QWidget(parent), _round(round), _onTap(std::move(onTap))
    {
        setFixedSize(round ? 36 : 44, round ? 36 : 44);
        setCursor(Qt::PointingHandCursor);
        kit::followTheme(this);
    }
    std::function<void(QPainter &, Swatch &)> painter;
    bool chosen = false;
    bool round() const { return _round; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (painter)
            painter(p, *this);
    }
    // A left release counts as a tap only inside the swatch, so dragging off it before letting go
    // leaves the choice as it was.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _round;
    std::function<void()> _onTap;
};

} // namespace

// The order of the steps matters: _refresh reads the name line, the save button and both swatch
// lists, so it may run only once all of them exist.
SaveFilterSheet::SaveFilterSheet(std::optional<SavedFilter> existing, std::optional<QString> suggestedName, bool rtl,
                                 QWidget *parent)
    : QWidget(parent), _editing(existing.has_value())
{
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    auto tr = [rtl](const char *en, const char *ar) { return rtl ? QString::fromUtf8(ar) : QString::fromUtf8(en); };
    const KitColors k = kit::colors(this);
    auto *column = columnIn(this, QMargins(20, 0, 20, 20), 12);

    auto *headingRow = rowIn(nullptr, {}, 10);
    headingRow->addWidget(new MaterialIconView(MaterialIcon::bookmarkAdd, 22, k.primary, this));
    _heading = new VText(_editing ? tr("Edit filter", "تعديل الفلتر") : tr("Save filter", "حفظ الفلتر"),
                         kit::textStyle(17, 700, 1.35, k.text), this);
    headingRow->addWidget(_heading, 1);
    column->addLayout(headingRow);

    _name = new VTextField({.label = tr("Filter name", "اسم الفلتر"),
                            .hint = tr("e.g. Paid this month", "مثال: مدفوعة هذا الشهر"),
                            .prefixIcon = MaterialIcon::edit,
                            .textInputAction = VTextInputAction::done},
                           this);
    _name->setObjectName(QStringLiteral("filterName"));
    // The text is set before textChanged is connected below. The other way round, a non-empty name
    // would call _refresh while _save has not been created yet.
    _name->setText(existing ? existing->name : suggestedName.value_or(QString()));
    _nameCtrl = qobject_cast<QLineEdit *>(_name->editor());
    // Every change of the text, typed or set, decides whether the name can be saved.
    connect(_nameCtrl, &QLineEdit::textChanged, this, [this] { _refresh(); });
    // Return takes the same path as the save button, but it isn't stopped by that button being
    // disabled; submit has its own check for an empty name.
    connect(_nameCtrl, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(_name);

    // Icons: none first, then the twelve choices, in a row that scrolls sideways.
    column->addWidget(new FilterSectionLabel(tr("Icon (optional)", "أيقونة (اختياري)"), this));
    auto *iconScroll = new QScrollArea(this);
    iconScroll->setFrameShape(QFrame::NoFrame);
    iconScroll->setWidgetResizable(true);
    iconScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    iconScroll->setFixedHeight(56);
    auto *iconRow = new QWidget;
    auto *iconLayout = rowIn(iconRow, {}, 8);
    const auto &icons = savedFilterIconChoices();
    // The loop runs one step past the list's size because swatch 0 stands for no icon. Swatch i
    // therefore shows choice i - 1, the same shift that chooseIcon and _refresh use.
    for (int i = 0; i <= icons.size(); ++i) {
        auto *s = new Swatch(false, [this, i] { chooseIcon(i); }, iconRow);
        const MaterialIcon glyph = i == 0 ? MaterialIcon::doNotDisturbAlt : MaterialIcon(icons.at(i - 1).glyph);
        // The accent is read from _color at paint time, not captured, so picking a colour also
        // retints the icons once _refresh has asked for a repaint. Only the glyph is fixed for
        // each swatch.
        s->painter = [this, glyph](QPainter &p, Swatch &sw) {
            const KitColors fc = kit::colors(&sw);
            const QColor accent = _color.value_or(fc.primary);
            p.setPen(sw.chosen ? Qt::NoPen : QPen(fc.border, 1));
            p.setBrush(sw.chosen ? accent : fc.hover);
            // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside
            // the widget.
            p.drawRoundedRect(QRectF(sw.rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
            // An inset of 11 on each side of the 44-pixel swatch leaves 22 pixels for the glyph.
            MaterialIcon::paint(p, QRectF(sw.rect()).adjusted(11, 11, -11, -11), glyph, sw.chosen ? fc.onAccent : accent);
        };
        iconLayout->addWidget(s);
        _iconSwatches << s;
    }
    iconLayout->addStretch(1);
    iconScroll->setWidget(iconRow);
    column->addWidget(iconScroll);

    // Colours: the default first, then the eight choices.
    column->addWidget(new FilterSectionLabel(tr("Color (optional)", "لون (اختياري)"), this));
    auto *colorLayout = rowIn(nullptr, {}, 10);
    const auto &colors = savedFilterColorChoices();
    for (int i = 0; i <= colors.size(); ++i) {
        auto *s = new Swatch(true, [this, i] { chooseColor(i); }, this);
        const std::optional<QColor> color = i == 0 ? std::nullopt : std::optional<QColor>(QColor::fromRgba(colors.at(i - 1)));
        // Here the colour is captured, since a swatch keeps its own. The chosen one is marked by a
        // 3-pixel ring and a check mark; the no-colour swatch keeps its glyph and shows the choice
        // by the ring alone.
        s->painter = [color](QPainter &p, Swatch &sw) {
            const KitColors fc = kit::colors(&sw);
            const QRectF box = QRectF(sw.rect()).adjusted(2, 2, -2, -2);
            p.setPen(QPen(sw.chosen ? fc.text : fc.border, sw.chosen ? 3 : 1));
            p.setBrush(color.value_or(fc.hover));
            p.drawEllipse(box);
            if (!color)
                MaterialIcon::paint(p, box.adjusted(7, 7, -7, -7), MaterialIcon::doNotDisturbAlt, fc.muted);
            else if (sw.chosen)
                MaterialIcon::paint(p, box.adjusted(7, 7, -7, -7), MaterialIcon::check, fc.onAccent);
        };
        colorLayout->addWidget(s);
        _colorSwatches << s;
    }
    colorLayout->addStretch(1);
    column->addLayout(colorLayout);

    auto *buttons = rowIn(nullptr, {}, 12);
    _cancel = new VButton(tr("Cancel", "إلغاء"), [this] { Q_EMIT cancelled(); },
                          {.variant = VButtonVariant::outlined, .expanded = true}, this);
    _save = new VButton(_editing ? tr("Update", "تحديث") : tr("Save", "حفظ"), [this] { submit(); },
                        {.variant = VButtonVariant::primary, .expanded = true,
                         .icon = _editing ? MaterialIcon::check : MaterialIcon::bookmarkAdd},
                        this);
    _save->setObjectName(QStringLiteral("saveFilter"));
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_save, 1);
    column->addLayout(buttons);

    // Editing starts from the preset's own choices (none for values outside them).
    if (existing) {
        // These assignments bypass chooseIcon and chooseColor, so the swatches don't show the
        // preset's choices until the _refresh below.
        if (auto icon = savedFilterIconFor(existing->iconCodePoint))
            _icon = icon;
        if (existing->colorValue) {
            for (QRgb rgb : colors) {
                // The unsigned colour is widened to 64 bits before comparing, so 0xFFFFFFFF counts
                // as 4294967295 and not as -1. Alpha is part of the match.
                if (qint64(rgb) == *existing->colorValue)
                    _color = QColor::fromRgba(rgb);
            }
        }
    }
    _refresh();
    _nameCtrl->setFocus();
}

void SaveFilterSheet::chooseIcon(int swatch)
{
    const auto &icons = savedFilterIconChoices();
    // Swatch 3 gives icons.at(2). Zero, negative and too large numbers all clear the icon instead
    // of reaching outside the list.
    _icon = swatch <= 0 || swatch > icons.size() ? std::nullopt : std::optional<SavedFilterIcon>(icons.at(swatch - 1));
    _refresh();
}

void SaveFilterSheet::chooseColor(int swatch)
{
    const auto &colors = savedFilterColorChoices();
    // The mapping is the one for icons: swatch 1 is colors.at(0), and a number outside the
    // swatches clears the colour.
    _color = swatch <= 0 || swatch > colors.size() ? std::nullopt
                                                   : std::optional<QColor>(QColor::fromRgba(colors.at(swatch - 1)));
    _refresh();
}

// Emits the result and leaves the form as it is; whoever listens to the signal closes the sheet.
// The name is trimmed here, so "  Paid " goes out as "Paid", and one made of spaces sends nothing.
void SaveFilterSheet::submit()
{
    const QString name = _nameCtrl->text().trimmed();
    if (name.isEmpty())
        return;
    Q_EMIT submitted(SaveFilterResult{name, _icon, _color});
}

// Derives the save button's state and the swatches' marks from the name, _icon and _color. Every
// swatch is updated, not just the two that changed, because the icon swatches also depend on the
// colour.
void SaveFilterSheet::_refresh()
{
    _save->setEnabled(!_nameCtrl->text().trimmed().isEmpty());
    const auto &icons = savedFilterIconChoices();
    for (int i = 0; i < _iconSwatches.size(); ++i) {
        // The static cast holds because the constructor puts nothing but Swatch objects in these
        // lists.
        auto *s = static_cast<Swatch *>(_iconSwatches.at(i));
        s->chosen = i == 0 ? !_icon : (_icon && *_icon == icons.at(i - 1));
        s->setProperty("chosen", s->chosen);
        s->update();
    }
    const auto &colors = savedFilterColorChoices();
    for (int i = 0; i < _colorSwatches.size(); ++i) {
        auto *s = static_cast<Swatch *>(_colorSwatches.at(i));
        // The chosen colour was made from one of these values with fromRgba, so rgba() gives back
        // the same number and an exact comparison finds it.
        s->chosen = i == 0 ? !_color : (_color && _color->rgba() == colors.at(i - 1));
        s->setProperty("chosen", s->chosen);
        s->update();
    }
}

// Both signals lead to the layer, and the coroutine stays suspended until the layer yields a
// result. Without a context the sheet is laid out left to right.
QCoro::Task<std::optional<SaveFilterResult>> showSaveFilterSheet(QWidget *context, std::optional<SavedFilter> existing,
                                                                 std::optional<QString> suggestedName)
{
    const bool rtl = context && context->layoutDirection() == Qt::RightToLeft;
    auto *sheet = new SaveFilterSheet(std::move(existing), std::move(suggestedName), rtl);
    auto *layer = VBottomSheet::open(context, sheet, {.dragHandle = true});
    QObject::connect(sheet, &SaveFilterSheet::submitted, layer, whileAlive(layer, [layer](const SaveFilterResult &r) { layer->finish(r); }));
    QObject::connect(sheet, &SaveFilterSheet::cancelled, layer, whileAlive(layer, [layer] { layer->dismiss(); }));
    // The constructor asked for focus before the sheet was handed to its layer, so the request is
    // repeated now that it has been opened.
    sheet->nameField()->setFocus();
    auto wait = layer->awaitResult<SaveFilterResult>();
    co_return co_await wait;
}

} // namespace velmora
