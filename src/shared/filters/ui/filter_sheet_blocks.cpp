/*
 * Builds the parts of a filter sheet: a header with a count badge, a footer with the reset and
 * apply buttons, a card of accordion rows, and the editors that go inside them. The ternary
 * toggle, the text condition and the pick lists report a change through a callback and show the
 * new value once the owner passes it back through a setter. The range body leaves its text in the
 * line edits the caller supplied. Words follow the layout direction, so widgets with texts of
 * their own set them again on LayoutDirectionChange, while the custom painting looks its colours
 * up on each paint.
 */
#include "shared/filters/ui/filter_sheet_blocks.h"

#include "core/theme/app_fonts.h"
#include "shared/filters/ui/material_glyphs.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

bool isRtl(const QWidget *w)
{
    return w->layoutDirection() == Qt::RightToLeft;
}

// The layout direction stands for the language. The text is chosen once per call, so a widget has
// to call this again when its direction changes or it keeps the old words.
QString pick(const QWidget *w, const char *en, const char *ar)
{
    return isRtl(w) ? QString::fromUtf8(ar) : QString::fromUtf8(en);
}

// A small rounded tile tinted with the colour, holding a glyph in it.
class GlyphTile : public QWidget {
public:
    GlyphTile(QChar glyph, std::optional<QColor> color, int size, QWidget *parent)
        : QWidget(parent), _glyph(glyph), _color(color)
    {
        setFixedSize(size, size);
        // Presses go through to the widget below, which lets a tap on the tile count as a tap on
        // the accordion header around it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without a colour of its own the tile takes the primary colour at paint time, so nothing
        // has to be stored or refreshed for it.
        const QColor c = _color.value_or(FilterColors::of(this).primary);
        QColor tint = c;
        tint.setAlphaF(0.12f);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(rect(), 8, 8);
        // The glyph takes 60 percent of the tile: at size 32 it is 19.2 wide with 6.4 left on each
        // side.
        const qreal g = width() * 0.6;
        paintMaterialGlyph(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), _glyph, c);
    }

private:
    QChar _glyph;
    std::optional<QColor> _color;
};

// The grip bar at the top of a sheet.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(FilterColors::of(this).outlineVariant);
        // A bar of 40 by 4, centred, 8 below the top. The radius is half its height, which gives
        // round ends.
        p.drawRoundedRect(QRectF((width() - 40) / 2.0, 8, 40, 4), 2, 2);
    }
};

// Keeps only digits and points, wherever the text came from (typed or pasted).
void keepNumberCharacters(QLineEdit *field)
{
    QString text = field->text();
    int cursor = field->cursorPosition();
    QString kept;
    kept.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Signs, spaces and grouping commas are dropped, so a pasted "1,200" becomes "1200".
        // Characters are judged one at a time, not the number as a whole.
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept += c;
        else if (i < cursor)
            --cursor;
    }
    // setText emits textChanged, which runs this function again through the range body. The second
    // run finds nothing to drop and stops here, so this test is what ends the recursion.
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
    // Reached only by a value outside the cases above. Leaving out a default case lets the
    // compiler warn when the enum gains a mode.
    return {};
}

// ---- header ----

FilterSheetHeader::FilterSheetHeader(QString title, int activeCount, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), _count(activeCount)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 8, 8);
    column->setSpacing(4);
    column->addWidget(new DragHandle(this));
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new GlyphTile(QChar(MaterialGlyphs::tune), std::nullopt, 32, this));
    _title = new QLabel(title, this);
    _title->setFont(AppFonts::font(AppFonts::family, 17, 700));
    line->addWidget(_title);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("activeCountBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setFont(AppFonts::mono(12, 600));
    _badge->setMinimumWidth(22);
    line->addWidget(_badge);
    line->addStretch(1);
    _close = new QToolButton(this);
    _close->setAutoRaise(true);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIconSize(QSize(22, 22));
    // The callback is copied into the connection, so it lives as long as the button does. An empty
    // one leaves the button without effect.
    connect(_close, &QToolButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
    line->addWidget(_close);
    column->addLayout(line);
    // Both calls fill in the badge and the close button, so they have to come after the two are
    // created.
    setActiveCount(activeCount);
    _retranslate();
}

void FilterSheetHeader::setActiveCount(int count)
{
    _count = count;
    _badge->setText(QString::number(count));
    // At zero or below the badge is hidden, and paintEvent then leaves out the capsule behind it.
    _badge->setVisible(count >= 1);
}

void FilterSheetHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The close icon and the badge's text colour are set ahead of time, unlike the colours
    // paintEvent looks up, so a palette change has to refresh them as well.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange)
        _retranslate();
}

void FilterSheetHeader::paintEvent(QPaintEvent *)
{
    // The badge: a small rounded capsule in the primary colour.
    if (!_badge->isVisible())
        return;
    const FilterColors c = FilterColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
    // The header paints this under its child label, so the number lies on top. The capsule is 4
    // wider than the label on each side and 1 lower at top and bottom: a label of 22 by 18 gives
    // 30 by 16 with a radius of 8.
    const QRectF box = QRectF(_badge->geometry()).adjusted(-4, 1, 4, -1);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

void FilterSheetHeader::_retranslate()
{
    const FilterColors c = FilterColors::of(this);
    _close->setToolTip(pick(this, "Close", "إغلاق"));
    _close->setIcon(materialGlyphIcon(QChar(MaterialGlyphs::close), c.text, 22));
    QPalette pal = _badge->palette();
    pal.setColor(QPalette::WindowText, c.onPrimary);
    // The palette is set on the badge alone. Setting it on the header would send a PaletteChange
    // back to this widget and call this method again.
    _badge->setPalette(pal);
}

// ---- footer ----

FilterSheetFooter::FilterSheetFooter(std::function<void()> onReset, std::function<void()> onApply,
                                     FilterCountSource matchCount, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 16);
    row->setSpacing(12);
    _reset = new QPushButton(this);
    _reset->setObjectName(QStringLiteral("filterReset"));
    _reset->setProperty("variant", QStringLiteral("outlined"));
    // Without a reset handler the button is greyed out. Apply stays enabled with or without a
    // handler.
    _reset->setEnabled(static_cast<bool>(onReset));
    _apply = new QPushButton(this);
    _apply->setObjectName(QStringLiteral("filterApply"));
    // In a dialog this makes the Enter key press Apply.
    _apply->setDefault(true);
    for (auto *b : {_reset, _apply}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(44);
    }
    connect(_reset, &QPushButton::clicked, this, [onReset] {
        if (onReset)
            onReset();
    });
    connect(_apply, &QPushButton::clicked, this, [onApply] {
        if (onApply)
            onApply();
    });
    // The stretch factors give Apply twice the width of Reset where the texts allow it: of 288
    // left after margins and spacing, 96 and 192.
    row->addWidget(_reset, 1);
    row->addWidget(_apply, 2);
    _retranslate();
    // Comes last because the source may deliver a count within the call, and setMatchCount needs
    // both buttons. The guarded pointer turns a count that arrives after the footer's death into a
    // no-op.
    if (matchCount) {
        QPointer<FilterSheetFooter> self(this);
        _subscription = matchCount([self](int count) {
            if (self)
                self->setMatchCount(count);
        });
    }
}

void FilterSheetFooter::setMatchCount(std::optional<int> count)
{
    // An empty value takes the number off the button again, for when no count is known.
    _countValue = count;
    _retranslate();
}

void FilterSheetFooter::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _retranslate();
}

void FilterSheetFooter::_retranslate()
{
    _reset->setText(pick(this, "Reset", "إعادة"));
    const QString apply = pick(this, "Apply", "تطبيق");
    // Tests whether there is a count, not whether it is above zero, so no matches reads "Apply
    // (0)".
    _apply->setText(_countValue ? QString(apply + QStringLiteral(" (") + QString::number(*_countValue) + QLatin1Char(')'))
                                : apply);
}

// ---- grouped card ----

FilterGroupedCard::FilterGroupedCard(const QList<QWidget *> &rows, QWidget *parent) : QWidget(parent)
{
    _rows = new QVBoxLayout(this);
    // Children paint over their parent, so this margin of one pixel keeps the rows off the border
    // drawn in paintEvent.
    _rows->setContentsMargins(1, 1, 1, 1);
    _rows->setSpacing(0);
    for (auto *r : rows)
        addRow(r);
}

void FilterGroupedCard::addRow(QWidget *row)
{
    // The card takes ownership of the row, which must not be null.
    row->setParent(this);
    _rows->addWidget(row);
}

void FilterGroupedCard::paintEvent(QPaintEvent *)
{
    const FilterColors c = FilterColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.card);
    // A pen of width 1 is centred on its path. The inset of half a pixel keeps the whole stroke
    // inside the widget instead of cutting off its outer half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- accordion row ----

FilterAccordionRow::FilterAccordionRow(QChar glyph, std::optional<QColor> iconColor, QString title, QString summary,
                                       bool expanded, std::function<void()> onTap, QWidget *body, bool last,
                                       QWidget *parent)
    : QWidget(parent), _expanded(expanded), _last(last), _turn(expanded ? 1 : 0), _onTap(std::move(onTap))
{
    // _turn already starts at 1 or 0 to match the expanded flag, so a row created open appears in
    // its final state without an animation.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("accordionHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget with no click signal, so its mouse releases are picked up in
    // eventFilter.
    _header->installEventFilter(this);
    auto *line = new QHBoxLayout(_header);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    line->addWidget(new GlyphTile(glyph, iconColor, 32, _header));
    _title = new QLabel(title, _header);
    _title->setFont(AppFonts::font(AppFonts::family, 14, 600));
    line->addWidget(_title);
    _summary = new QLabel(_header);
    _summary->setObjectName(QStringLiteral("summary"));
    _summary->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    // The width hint is ignored, so a long summary cannot push the row wider. It gets the space
    // the title and chevron leave, and the tooltip carries the full text.
    _summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _summary->setFont(AppFonts::font(AppFonts::family, 13, 400));
    line->addWidget(_summary, 1);
    _chevron = new MaterialGlyph(QChar(MaterialGlyphs::chevronRight), 20, {}, _header);
    line->addWidget(_chevron);
    column->addWidget(_header);

    // The body sits in a box of its own so that the animation can limit the box's height without
    // touching the size limits of the body.
    _bodyBox = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(_bodyBox);
    // Lined up with the title: the row's side margin, the tile and the spacing.
    bodyLayout->setContentsMargins(12 + 32 + 12, 0, 12, 12);
    // A row without a body is allowed; it opens onto the empty box.
    if (body)
        bodyLayout->addWidget(body);
    _bodyBox->setVisible(expanded);
    column->addWidget(_bodyBox);

    _chevronAnim = new QVariantAnimation(this);
    _chevronAnim->setDuration(chevronMs);
    connect(_chevronAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The current angle is stored so that a toggle halfway through can start from it.
        _turn = v.toReal();
        _chevron->update();
        update();
    });
    _heightAnim = new QVariantAnimation(this);
    _heightAnim->setDuration(expandMs);
    _heightAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_heightAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _bodyBox->setMaximumHeight(v.toInt()); });
    // Runs when the animation reaches its end, not when setExpanded stops it early. Lifting the
    // height limit lets an open body grow later, and the box is hidden only now because it had to
    // stay visible while it was closing.
    connect(_heightAnim, &QVariantAnimation::finished, this, [this] {
        _bodyBox->setMaximumHeight(QWIDGETSIZE_MAX);
        _bodyBox->setVisible(_expanded);
    });
    setSummary(summary);
}

void FilterAccordionRow::setSummary(const QString &summary)
{
    _summary->setText(summary);
    _summary->setToolTip(summary);
}

QString FilterAccordionRow::summary() const
{
    return _summary->text();
}

void FilterAccordionRow::setExpanded(bool expanded)
{
    // Setting the same state again does nothing, so an owner may pass its state on each update
    // without restarting the animation.
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    _chevronAnim->stop();
    _chevronAnim->setStartValue(_turn);
    _chevronAnim->setEndValue(expanded ? 1.0 : 0.0);
    _chevronAnim->start();
    const int full = _bodyBox->sizeHint().height();
    _heightAnim->stop();
    // Opening runs from 0 to the size hint, closing from the height at this moment to 0. With a
    // body of 120 that is closed when it has reached 80, the closing run goes from 80 to 0 without
    // a jump.
    _heightAnim->setStartValue(expanded ? 0 : _bodyBox->height());
    _heightAnim->setEndValue(expanded ? full : 0);
    // The limit is set before the box becomes visible. The other way round, an opening body could
    // show at full height before the animation takes hold.
    _bodyBox->setMaximumHeight(expanded ? 0 : _bodyBox->height());
    _bodyBox->setVisible(true);
    _heightAnim->start();
}

bool FilterAccordionRow::eventFilter(QObject *watched, QEvent *event)
{
    // Only the left button inside the header counts as a tap, but a release of any button on it is
    // consumed. The tap just calls the callback; the row opens or closes when setExpanded is
    // called.
    if (watched == _header && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && _header->rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FilterAccordionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FilterColors c = FilterColors::of(this);
    // The chevron turns a quarter while open; it points toward the reading end when closed.
    {
        // The chevron's geometry is relative to the header, so the header's position is added to
        // bring it into this widget's coordinates.
        const QRectF g = _chevron->geometry().translated(_header->pos());
        p.save();
        p.fillRect(g, c.card);
        p.translate(g.center());
        // Left to right the angle runs from 0 closed to 90 open, right to left from 180 to 180 -
        // 90 = 90, so in both directions the open position points down.
        p.rotate((isRtl(this) ? -90.0 : 90.0) * _turn + (isRtl(this) ? 180.0 : 0.0));
        paintMaterialGlyph(p, QRectF(-g.width() / 2, -g.height() / 2, g.width(), g.height()),
                           QChar(MaterialGlyphs::chevronRight), c.muted);
        p.restore();
    }
    if (!_last) {
        // The same 56 as the body's side margin, so the divider starts under the title and not
        // under the tile. The two sums have to change together.
        const int indent = 12 + 32 + 12;
        p.setPen(QPen(c.outlineVariant, 1));
        // Half a pixel up from the edge, a line of width 1 fills exactly the last pixel row.
        const qreal y = height() - 0.5;
        if (isRtl(this))
            p.drawLine(QPointF(0, y), QPointF(width() - indent, y));
        else
            p.drawLine(QPointF(indent, y), QPointF(width(), y));
    }
}

// ---- section label ----

FilterSectionLabel::FilterSectionLabel(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text))
{
    setFont(AppFonts::font(AppFonts::family, 12, 700));
    // The label takes whatever width it is given and paintEvent elides the text to fit, so a long
    // section name cannot widen the sheet.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize FilterSectionLabel::sizeHint() const
{
    // Measured with the font that paintEvent draws with. Both read font(), so a font set from
    // outside keeps them in step.
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(_text), fm.height() + 4};
}

void FilterSectionLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(FilterColors::of(this).muted);
    const QFontMetrics fm(font());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading, fm.elidedText(_text, Qt::ElideRight, width()));
}

// ---- ternary toggle ----

FilterTernaryToggle::FilterTernaryToggle(TernaryFlag value, std::function<void(TernaryFlag)> onChange,
                                         QString yesLabel, QString noLabel, QWidget *parent)
    : QWidget(parent), _value(value), _onChange(std::move(onChange))
{
    auto *flow = new FlowLayout(this, 8);
    // The order here must match the numeric values of the enum, because setValue and chip() turn a
    // flag into an index with a cast.
    const TernaryFlag flags[3] = {TernaryFlag::any, TernaryFlag::yes, TernaryFlag::no};
    const QString labels[3] = {pick(this, "Any", "الكل"), yesLabel, noLabel};
    for (int i = 0; i < 3; ++i) {
        _chips[i] = new FilterChip(labels[i], flags[i] == value, this);
        flow->addWidget(_chips[i]);
        const TernaryFlag flag = flags[i];
        connect(_chips[i], &FilterChip::clicked, this, [this, flag] {
            // Only reports the flag. The selection moves when the owner calls setValue, so a
            // refused change leaves _value as it was.
            if (_onChange)
                _onChange(flag);
        });
    }
}

void FilterTernaryToggle::setValue(TernaryFlag value)
{
    _value = value;
    // Goes through all three chips, so the one selected before is cleared in the same pass.
    for (int i = 0; i < 3; ++i)
        _chips[i]->setSelected(static_cast<int>(value) == i);
}

FilterChip *FilterTernaryToggle::chip(TernaryFlag flag) const
{
    return _chips[static_cast<int>(flag)];
}

void FilterTernaryToggle::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // "Any" is the only word this widget chooses itself. The yes and no labels came from the
    // caller and stay as given.
    if (event->type() == QEvent::LayoutDirectionChange)
        _chips[0]->setText(pick(this, "Any", "الكل"));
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
    // Both fields go through the same steps and get the same stretch, which keeps the two columns
    // equally wide.
    for (auto [label, field] : {std::pair{_fromLabel, _from}, std::pair{_toLabel, _to}}) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        label->setFont(AppFonts::font(AppFonts::family, 12, 500));
        column->addWidget(label);
        // The caller creates the fields and this widget takes ownership of them. Neither may be
        // null.
        field->setParent(this);
        // This only suggests a keyboard to the input method and blocks nothing; the filtering is
        // connected in _bind.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(field);
        row->addLayout(column, 1);
        _bind(field);
    }
    _fromLabel->setText(pick(this, "From", "من"));
    _toLabel->setText(pick(this, "To", "إلى"));
}

void FilterRangeBody::_bind(QLineEdit *field)
{
    // textChanged also fires for setText, so text written by the program goes through the filter
    // as well as typed or pasted text.
    connect(field, &QLineEdit::textChanged, this, [this, field] {
        keepNumberCharacters(field);
    });
    // textEdited fires for the user's edits only, so an owner that writes a value into a field
    // does not get called back for it. The callback carries no value; the owner reads the fields
    // it passed in.
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (_onChange)
            _onChange();
    });
}

void FilterRangeBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        _fromLabel->setText(pick(this, "From", "من"));
        _toLabel->setText(pick(this, "To", "إلى"));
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
    // setMenu does not take ownership, so the button is made the parent. The menu has to be there
    // before _refresh, which fills it.
    setMenu(new QMenu(this));
    _refresh();
}

QList<TextMatchMode> FilterTextModeButton::offeredModes()
{
    // notContains has a label but is not offered. A button given that mode shows its name, and no
    // entry in the menu is ticked.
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
    const bool rtl = isRtl(this);
    setText(textMatchModeLabel(_mode, rtl));
    setToolTip(rtl ? QStringLiteral("نمط المطابقة") : QStringLiteral("Match mode"));
    setIcon(materialGlyphIcon(QChar(MaterialGlyphs::arrowDropDown), FilterColors::of(this).text, 18));
    QMenu *m = menu();
    // The menu owns its actions and deletes them here along with their connections, so refreshing
    // again does not pile up entries or callbacks.
    m->clear();
    // A menu is a window of its own and does not inherit the direction from its parent widget, so
    // it is passed on by hand.
    m->setLayoutDirection(layoutDirection());
    for (auto mode : offeredModes()) {
        QAction *a = m->addAction(textMatchModeLabel(mode, rtl));
        a->setCheckable(true);
        a->setChecked(mode == _mode);
        a->setData(static_cast<int>(mode));
        // The choice is only reported. The button's text changes when setMode is called with the
        // new mode.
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
    // Takes ownership of the caller's field, which must not be null.
    _field->setParent(this);
    _field->setPlaceholderText(hint);
    _field->setClearButtonEnabled(false);
    _field->addAction(materialGlyphIcon(QChar(MaterialGlyphs::search), FilterColors::of(this).muted, 18),
                      QLineEdit::LeadingPosition);
    row->addWidget(_field, 1);
    // The mode button and the text field each send a whole TextFilter, made from _value with their
    // own part replaced. _value therefore has to be kept current through setValue, or the next
    // change would send an outdated mode or query along. The button is a child of this widget, so
    // capturing this is enough.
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
    // Leaves the text of the field alone, because the field came from outside.
    // FilterTextCondition, which creates its own, updates the text itself.
    _value = value;
    _mode->setMode(value.mode);
}

FilterTextCondition::FilterTextCondition(TextFilter value, std::function<void(TextFilter)> onChange, QString hint,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; the input below adopts it.
    auto *field = new QLineEdit(value.query);
    _input = new FilterTextConditionInput(field, value, std::move(onChange), std::move(hint), this);
    row->addWidget(_input);
}

void FilterTextCondition::setValue(const TextFilter &value)
{
    _input->setValue(value);
    // While the user types, the value comes back with the text the field already holds. Calling
    // setText then would move the cursor to the end, so it is written only when it differs.
    if (field()->text() != value.query)
        field()->setText(value.query);
}

// ---- multi-pick list ----

namespace {

// Shows one item in the state it was created with. The list makes a new row when anything changes,
// so nothing here needs to be updated.
class PickRow : public QWidget {
public:
    PickRow(FilterPickItem item, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _item(std::move(item)), _selected(selected), _onTap(std::move(onTap))
    {
        // The key that rowFor searches for; both have to build the name in the same way.
        setObjectName(QStringLiteral("pickRow_") + _item.id);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setFont(AppFonts::font(AppFonts::family, 14, 500));
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const FilterColors c = FilterColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            QColor tint = c.primary;
            tint.setAlphaF(0.08f);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 10, 10);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Gives a full-height strip measured from the reading start. In a row 400 wide, the badge
        // strip box(8, 28) begins at 8 left to right and at 400 - 8 - 28 = 364 right to left.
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
        paintMaterialGlyph(p, mark, QChar(_selected ? MaterialGlyphs::checkCircle : MaterialGlyphs::circleOutline),
                           _selected ? c.primary : c.muted);
        // 46 at the start clear the badge and 40 at the end clear the check mark. A row 400 wide
        // leaves 314 for the label.
        const QRectF text = box(8 + 28 + 10, width() - (8 + 28 + 10) - (8 + 22 + 10));
        p.setFont(font());
        p.setPen(c.text);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetrics(font()).elidedText(_item.label, Qt::ElideRight, int(text.width())));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Letting go outside the row cancels the tap.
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
    // _rows must exist by now, since the rebuild starts by emptying it.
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
    // The selected items come from a pass that does not ask the search, so they stay visible and
    // can be unselected whatever is typed. The two conditions exclude each other, so an entry is
    // never added twice. A selected id without an item adds nothing.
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
    // Cuts from the end, so unmatched space goes to selected items first: with 6 selected and 5
    // others that match, all 6 and the first 2 others remain.
    if (all.size() > size_t(maxRows))
        all.resize(size_t(maxRows));
    return all;
}

int FilterMultiPickListBase::hiddenCount() const
{
    // Counts against the full ordering, not the cut list. 11 items give 3; 5 items give -3, which
    // becomes 0. The cast to int is what allows the negative step.
    return std::max(0, int(_ordered().size()) - maxRows);
}

QString FilterMultiPickListBase::moreText() const
{
    const int n = hiddenCount();
    if (n == 0)
        return {};
    return isRtl(this) ? QString(QStringLiteral("و ") + QString::number(n) + QStringLiteral(" — استخدم البحث"))
                       : QString(QString::number(n) + QStringLiteral(" more — refine search"));
}

QWidget *FilterMultiPickListBase::rowFor(const QString &id) const
{
    // Searches direct children only, and gives null for an item that has no row at present.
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
            // Taking an item out of the layout leaves its widget on screen as a child, so it is
            // hidden at once. Deletion waits for the event loop because this may run inside the
            // tap of that very row. The name is cleared because rowFor would otherwise find the
            // dying row before its replacement.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const auto shown = shownItems();
    // Happens when there are no items, or when nothing is selected and the search matches none.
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
        // The row holds a guarded pointer and its own copy of the id, because the loop variable
        // and the shown vector do not outlive this call.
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
    // Shows the empty text until the first delivery. It runs before the subscription so that it
    // cannot overwrite anything the source delivers straight away.
    _rebuild();
    if (source) {
        QPointer<FilterLookupMultiSelectBase> self(this);
        _subscription = source([self](std::vector<FilterPickItem> items) {
            // A delivery that comes after this widget is gone is dropped.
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
        // The flow can also hold the empty-text label, for which the cast gives null. The
        // show-more chip passes the cast and is left out by the pointer comparison.
        auto *chip = qobject_cast<FilterChip *>(_flow->itemAt(i)->widget());
        if (chip && chip != _more)
            out << chip->text();
    }
    return out;
}

FilterChip *FilterLookupMultiSelectBase::chipFor(const QString &id) const
{
    for (int i = 0; i < _flow->count(); ++i) {
        auto *chip = qobject_cast<FilterChip *>(_flow->itemAt(i)->widget());
        // Matches the id that _rebuild stored on the chip. The result is null for an item that is
        // not in the stream or is still collapsed.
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
    // Reset before the early return, so that showMoreChip's pointer does not outlast the chip
    // removed with the flow.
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
    // Only the unselected items are sorted; the selected ones keep the stream's order. The sort is
    // stable, so others with the same label do not swap places between deliveries.
    std::stable_sort(others.begin(), others.end(),
                     [](const FilterPickItem &a, const FilterPickItem &b) { return a.label < b.label; });
    std::vector<FilterPickItem> ordered = std::move(selected);
    ordered.insert(ordered.end(), others.begin(), others.end());
    // 14 items give 10 chips and "Show 4 more". As the selected come first, they fill the 10
    // places before the others do.
    const bool all = _showAll || ordered.size() <= size_t(collapsedCount);
    const size_t shown = all ? ordered.size() : size_t(collapsedCount);
    QPointer<FilterLookupMultiSelectBase> self(this);
    for (size_t i = 0; i < shown; ++i) {
        const QString id = ordered[i].id;
        auto *chip = new FilterChip(ordered[i].label, _selected.contains(id), this);
        chip->setProperty("itemId", id);
        connect(chip, &FilterChip::clicked, this, [self, id] {
            if (!self)
                return;
            // The new list is built on a copy: a tap on a selected id removes each occurrence of
            // it, and a tap on another id appends it at the end. _selected itself waits for
            // setSelectedIds.
            QStringList next = self->_selected;
            if (next.contains(id))
                next.removeAll(id);
            else
                next.append(id);
            if (self->_onChange)
                self->_onChange(next);
        });
        _flow->addWidget(chip);
    }
    if (!all) {
        const int n = int(ordered.size()) - collapsedCount;
        _more = new FilterChip(isRtl(this) ? QString(QStringLiteral("عرض ") + QString::number(n) + QStringLiteral(" آخرين"))
                                           : QString(QStringLiteral("Show ") + QString::number(n) + QStringLiteral(" more")),
                               false, this);
        _more->setActionStyle(true);
        connect(_more, &FilterChip::clicked, this, [self] {
            if (!self)
                return;
            // Deferred: the chip that was pressed goes away with the rebuild.
            QMetaObject::invokeMethod(self, [self] {
                // Checked again because the widget may have been destroyed between the press and
                // this queued call.
                if (!self)
                    return;
                self->_showAll = true;
                self->_rebuild();
            }, Qt::QueuedConnection);
        });
        _flow->addWidget(_more);
    }
}

} // namespace velmora
