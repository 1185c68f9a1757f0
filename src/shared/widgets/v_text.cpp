/*
 * Lays text out on a fixed line grid and paints it. The text is first put in the form its
 * direction needs, _lines() breaks that into ranges for a width, and _paintLayouts() turns each
 * range into a one-line layout at its place on the grid. The size methods draw on the same ranges
 * or on the unwrapped width. Results stay in mutable members, for one width at a time, so a setter
 * that changes what is laid out must call _forgetLayout() before it asks for a new size or a
 * repaint.
 */
#include "shared/widgets/v_text.h"

#include "core/utils/formatters.h"
#include "core/utils/take_given.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace velmora {

namespace {

// The isolates opened before `position` in its paragraph and not closed by then, in order.
QString openIsolatesAt(const QString &text, int position)
{
    // Used as a stack: an opening mark is pushed, a closing one drops the latest, and a paragraph
    // end empties it. With an opening mark at 3 and its closing mark at 9, position 5 gives that
    // one mark and position 10 gives none.
    QString open;
    for (int i = 0; i < position && i < int(text.size()); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == 0x2028 || c == 0x2029)
            open.clear();
        else if (c >= 0x2066 && c <= 0x2068)
            open += QChar(c);
        else if (c == 0x2069 && !open.isEmpty())
            open.chop(1);
    }
    return open;
}

} // namespace

// Works on its own copy of `style`, so the control's base style stays as it was and can be
// overridden afresh.
TextStyle VTextStyleOverride::applyTo(TextStyle style) const
{
    takeGiven(style.fontFamily, fontFamily);
    takeGiven(style.fontSize, fontSize);
    takeGiven(style.fontWeight, fontWeight);
    takeGiven(style.letterSpacing, letterSpacing);
    takeGiven(style.height, height);
    takeGiven(style.color, color);
    return style;
}

VText::VText(const QString &text, const TextStyle &style, QWidget *parent) : QWidget(parent), _text(text), _style(style)
{
    if (_style.fontFamily.isEmpty())
        _style.fontFamily = kit::textStyle(14, 400, 1.4, QColor()).fontFamily;
    _font = kit::fontOf(_style);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _applyPolicy();
}

void VText::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    _forgetLayout();
    updateGeometry();
    update();
}

void VText::setTextStyle(const TextStyle &style)
{
    if (style == _style)
        return;
    _style = style;
    _font = kit::fontOf(_style);
    _forgetLayout();
    updateGeometry();
    update();
}

void VText::setAlignment(Qt::Alignment alignment)
{
    // Alignment moves the text but does not change its size, so a repaint is enough and the parent
    // layout is not asked again.
    _alignment = alignment;
    _forgetLayout();
    update();
}

void VText::setMaxLines(int lines)
{
    _maxLines = std::max(0, lines);
    _forgetLayout();
    _applyPolicy();
    updateGeometry();
    update();
}

void VText::setElide(bool elide)
{
    _elide = elide;
    _forgetLayout();
    updateGeometry();
    update();
}

void VText::setFormats(const QList<QTextLayout::FormatRange> &formats)
{
    _formats = formats;
    _forgetLayout();
    update();
}

void VText::_applyPolicy()
{
    QSizePolicy policy = sizePolicy();
    // Keeps the policy's flag in agreement with hasHeightForWidth(): only a text held to one line
    // has a height that does not depend on its width.
    policy.setHeightForWidth(_maxLines != 1);
    setSizePolicy(policy);
}

QTextOption VText::_option() const
{
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setWrapMode(_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), _alignment & Qt::AlignHorizontal_Mask);
    option.setAlignment(h);
    return option;
}

void VText::_forgetLayout()
{
    _shownKept.reset();
    _shownFormatsKept.clear();
    _naturalWidthKept.reset();
    _linesWidthKept.reset();
    _linesKept.clear();
    _paintWidthKept.reset();
    _paintKept.clear();
}

QList<VText::Line> VText::_lines(qreal width) const
{
    // Only the latest width is kept. Asking for another one lays the text out again and replaces
    // the entry.
    if (_linesWidthKept == width)
        return _linesKept;
    QList<Line> out;
    QTextLayout layout(_layoutText(), _font);
    layout.setTextOption(_option());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(width, 1));
        // With a limit of 2 this is true once one line has been stored. The limit is checked
        // before storing, so the loop ends on exactly that line.
        const bool last = _maxLines > 0 && out.size() == _maxLines - 1;
        Line l{line.textStart(), line.textLength(), false};
        if (last) {
            const int end = line.textStart() + line.textLength();
            const bool more = end < _shownText().size();
            // The small tolerance keeps rounding in the measured width from eliding a text that
            // just fits.
            const bool tooWide = line.naturalTextWidth() > width + 0.01;
            if (_elide && (more || tooWide)) {
                // An elided line takes in all the remaining text, so that the ellipsis is cut from
                // what would have followed. If the last line starts at 20 in a text of 50
                // characters, its length becomes 30.
                l.length = int(_shownText().size()) - l.start;
                l.elided = true;
            }
            out << l;
            break;
        }
        if (_maxLines == 1 && _elide && line.naturalTextWidth() > width + 0.01)
            l.elided = true;
        out << l;
    }
    layout.endLayout();
    _linesWidthKept = width;
    _linesKept = out;
    return out;
}

int VText::lineCount(qreal width) const
{
    return int(_lines(width).size());
}

QString VText::shownText(qreal width) const
{
    const QList<Line> lines = _lines(width);
    if (lines.isEmpty())
        return {};
    const Line &l = lines.last();
    QString s = BidiText::plain(_shownText().mid(l.start, l.length));
    // simplified() turns line breaks inside the remaining text into single spaces, so the elided
    // result stays on one line.
    if (l.elided)
        s = QFontMetricsF(_font).elidedText(s.simplified(), Qt::ElideRight, width);
    return s;
}

const QString &VText::_shownText() const
{
    if (!_shownKept)
        _shownKept = layoutDirection() == Qt::RightToLeft ? BidiText::forRightToLeft(_text) : _text;
    return *_shownKept;
}

const QList<QTextLayout::FormatRange> &VText::_shownFormats() const
{
    const QString &shown = _shownText();
    if (!_shownFormatsKept.isEmpty() || _formats.isEmpty())
        return _shownFormatsKept.isEmpty() ? _formats : _shownFormatsKept;
    // Equal lengths mean that no marks were added, so the ranges already fit the shown text.
    if (shown.size() == _text.size()) {
        _shownFormatsKept = _formats;
        return _shownFormatsKept;
    }
    // Where each character of the text stands in the shown one (the set-apart runs add marks only).
    std::vector<int> at(size_t(_text.size()) + 1, int(shown.size()));
    // Walks both texts together, skipping the added marks. For "ab12" shown with one mark before
    // and one after the digits, `at` becomes 0, 1, 3, 4 and, for the end, 6.
    int from = 0;
    for (int i = 0; i < int(shown.size()) && from < int(_text.size()); ++i) {
        if (shown.at(i) == _text.at(from))
            at[size_t(from++)] = i;
    }
    for (QTextLayout::FormatRange f : _formats) {
        const int start = std::clamp(f.start, 0, int(_text.size()));
        const int end = std::clamp(f.start + f.length, start, int(_text.size()));
        f.start = at[size_t(start)];
        // The end comes from the last covered character, not from at[end], which could take in a
        // closing mark. In the example above, the range 2..4 becomes start 3 and length 2, not 3.
        f.length = (end > start ? at[size_t(end - 1)] + 1 : f.start) - f.start;
        _shownFormatsKept << f;
    }
    return _shownFormatsKept;
}

QString VText::_layoutText() const
{
    // A text layout breaks lines only at the line separator.
    QString s = _shownText();
    // One character replaces one, so line positions found in this text are valid in _shownText()
    // too.
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

qreal VText::_naturalWidth() const
{
    if (_naturalWidthKept)
        return *_naturalWidthKept;
    // Measured as the lines are laid out, so that a text given its natural width never wraps.
    QTextOption option = _option();
    option.setWrapMode(QTextOption::NoWrap);
    qreal widest = 0;
    for (const QString &paragraph : _shownText().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, _font);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            // Wide enough to act as no limit; the natural width is then read from the line.
            line.setLineWidth(1e6);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    _naturalWidthKept = widest;
    return widest;
}

QSize VText::sizeHint() const
{
    const qreal w = std::ceil(_naturalWidth());
    // Counts line breaks, not wrapped lines, since the hint is for the unwrapped width. "a\nb\nc"
    // with a limit of 2 asks for two lines.
    int paragraphs = int(_text.count(QLatin1Char('\n'))) + 1;
    if (_maxLines > 0)
        paragraphs = std::min(paragraphs, _maxLines);
    return QSize(int(w), int(std::ceil(paragraphs * lineHeight())));
}

QSize VText::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (_maxLines == 1 && !_elide)
        return hint;
    // Wrapping or eliding text can give way down to a few characters.
    const int w = std::min(hint.width(), int(std::ceil(QFontMetricsF(_font).horizontalAdvance(QStringLiteral("MMM")))));
    return QSize(w, int(std::ceil(lineHeight())));
}

bool VText::hasHeightForWidth() const
{
    return _maxLines != 1;
}

int VText::heightForWidth(int width) const
{
    // Leaves room for one line even if the layout yields none.
    return int(std::ceil(std::max(1, lineCount(width)) * lineHeight()));
}

const std::vector<std::unique_ptr<QTextLayout>> &VText::_paintLayouts(qreal width) const
{
    // The returned reference holds only until another width is asked for or _forgetLayout() runs,
    // as both empty this list.
    if (_paintWidthKept == width)
        return _paintKept;
    _paintKept.clear();
    const QFontMetricsF fm(_font);
    const qreal lh = lineHeight();
    const qreal baseline = kit::baselineIn(fm, lh);
    qreal top = 0;
    const QString &shown = _shownText();
    for (const Line &l : _lines(width)) {
        // Each line is laid out alone, so one that begins inside a set-apart run opens it again.
        const QString reopened = openIsolatesAt(shown, l.start);
        QString s = reopened + shown.mid(l.start, l.length);
        s.remove(QLatin1Char('\n'));
        QList<QTextLayout::FormatRange> formats;
        if (l.elided) {
            // An elided line gets no colour ranges: simplifying and cutting have moved its
            // characters away from the positions the ranges count.
            s = fm.elidedText(s.simplified(), Qt::ElideRight, width);
        } else {
            for (QTextLayout::FormatRange f : _shownFormats()) {
                const int from = std::max(f.start, l.start);
                const int to = std::min(f.start + f.length, l.start + l.length);
                if (to > from) {
                    // Ranges are clipped to the line and counted from its start, after any
                    // reopened marks. For a line at 10 of length 8 and a range 15..20, with one
                    // reopened mark, the start is 5 + 1 = 6 and the length 3.
                    f.start = from - l.start + int(reopened.size());
                    f.length = to - from;
                    formats << f;
                }
            }
        }
        // Each line is laid out on its own so that it can be placed on the line grid exactly.
        auto one = std::make_unique<QTextLayout>(s, _font);
        QTextOption option = _option();
        option.setWrapMode(QTextOption::NoWrap);
        one->setTextOption(option);
        one->setFormats(formats);
        one->beginLayout();
        QTextLine line = one->createLine();
        if (line.isValid()) {
            line.setLineWidth(width);
            // Placing by the baseline, not by the font's own line height, keeps lines exactly `lh`
            // apart: at size 14 and height 1.4 the third line's box begins at 39.2.
            line.setPosition(QPointF(0, top + baseline - line.ascent()));
        }
        one->endLayout();
        _paintKept.push_back(std::move(one));
        top += lh;
    }
    _paintWidthKept = width;
    return _paintKept;
}

void VText::paintEvent(QPaintEvent *)
{
    if (_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto &layouts = _paintLayouts(this->width());
    qreal top = 0;
    const qreal blockHeight = qreal(layouts.size()) * lineHeight();
    // A block taller than the widget starts at the top, so its first line stays visible. Otherwise
    // a block of 40 in a height of 60 begins at 10 when centred.
    if ((_alignment & Qt::AlignVCenter) && height() > blockHeight)
        top = (height() - blockHeight) / 2;
    else if ((_alignment & Qt::AlignBottom) && height() > blockHeight)
        top = height() - blockHeight;

    painter.setPen(_style.color);
    for (const auto &one : layouts)
        one->draw(&painter, QPointF(0, top));
}

void VText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The shown text, its alignment and its line breaks all depend on the direction, so
        // nothing kept may survive the change.
        _forgetLayout();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace velmora
