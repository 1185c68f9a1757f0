#include "shared/widgets/v_line_edit.h"

#include "shared/widgets/v_kit_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextDocument>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTimer>

namespace velmora::kit {

namespace {

constexpr int kCaretWidth = 2;

// Draws no caret of its own, so the editor's teal one is the only one.
class CaretlessStyle : public QProxyStyle {
public:
    CaretlessStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *caretlessStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new CaretlessStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

// The selection is the caret's colour at 40 %.
QString editorSheet(const TextStyle &text, const QColor &caret)
{
    // The bullet of a hidden password is the small one, as in the kit's other fields.
    return QStringLiteral("border: none; background: transparent; padding: 0px; margin: 0px; lineedit-password-character: 8226; %1 "
                          "selection-background-color: %2; selection-color: %3;")
        .arg(cssFont(text), css(withOpacity(caret, 0.4)), css(text.color));
}

Caret::Caret(QWidget *editor) : QObject(editor), _editor(editor), _timer(new QTimer(this))
{
    connect(_timer, &QTimer::timeout, this, [this] {
        _visible = !_visible;
        _editor->update();
    });
}

void Caret::restart()
{
    _visible = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0)
        _timer->start(flash / 2);
    else
        _timer->stop();
    _editor->update();
}

void Caret::stop()
{
    _timer->stop();
    _visible = false;
    _editor->update();
}

// ---------------------------------------------------------------------------------------------

LineEdit::LineEdit(QWidget *parent) : LookedEditor(parent)
{
    setFrame(false);
    setStyle(caretlessStyle());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    applyDirection();
}

void LineEdit::applyDirection()
{
    // A line edit takes its text direction from the text unless told otherwise; the direction
    // keys are the only public way to tell it.
    QKeyEvent key(QEvent::KeyPress, layoutDirection() == Qt::RightToLeft ? Qt::Key_Direction_R : Qt::Key_Direction_L,
                  Qt::NoModifier);
    QLineEdit::keyPressEvent(&key);
    update();
}

QRect LineEdit::caretRect() const
{
    // The toolkit's cursor box reaches 5 pixels before the caret position.
    const QRect r = cursorRect();
    return QRect(r.left() + 5 - kCaretWidth / 2, r.top(), kCaretWidth, std::max(1, r.height() - 1));
}

void LineEdit::_keepHintOffCaret(QRect &area, Qt::Alignment align, const QFont &font) const
{
    // The empty field's caret stands where the text starts. A Latin word starts a pixel in from its
    // edge, but an Arabic word's first letter reaches its edge and past it (the stroke that joins
    // the next letter), and the toolkit stands the caret deeper in at the right than at the left:
    // the hint moves off the caret by as much as its outline reaches under it. A sliver under half
    // a pixel is not moved for: the rasteriser leaves that column blank.
    const bool left = align & Qt::AlignLeft;
    if (!left && !(align & Qt::AlignRight))
        return;
    QPainterPath outline;
    outline.addText(QPointF(), font, _hint);
    const QRectF ink = outline.boundingRect();
    const QRect caret = caretRect();
    if (left) {
        const qreal under = caret.left() + kCaretWidth - (area.left() + ink.left());
        area.setLeft(area.left() + std::max(0, qRound(under)));
    } else {
        const qreal end = area.left() + area.width();
        const qreal under = end - QFontMetricsF(font).horizontalAdvance(_hint) + ink.right() - caret.left();
        area.setRight(area.right() - std::max(0, qRound(under)));
    }
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    if (text().isEmpty() && !_hint.isEmpty()) {
        TextStyle hintStyle = _text;
        hintStyle.color = _hintColor;
        p.setFont(fontOf(hintStyle));
        p.setPen(_hintColor);
        // Where the text would start: the editor keeps a 2-pixel margin at each side.
        QRect area = contentsRect().marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
        _keepHintOffCaret(area, align, p.font());
        const QString shown = QFontMetricsF(p.font()).elidedText(_hint, Qt::ElideRight, area.width());
        p.drawText(area, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
    if (caretDrawn())
        p.fillRect(caretRect(), _caret->color());
}

// ---------------------------------------------------------------------------------------------

TextArea::TextArea(QWidget *parent) : LookedEditor(parent)
{
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(0);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyDirection();
}

void TextArea::applyDirection()
{
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(layoutDirection());
    document()->setDefaultTextOption(option);
    viewport()->update();
}

void TextArea::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    QPainter p(viewport());
    if (document()->isEmpty() && !_hint.isEmpty()) {
        TextStyle hintStyle = _text;
        p.setFont(fontOf(hintStyle));
        p.setPen(_hintColor);
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading);
        p.drawText(viewport()->rect(), int(align | Qt::AlignTop | Qt::TextWordWrap), _hint);
    }
    if (caretDrawn()) {
        const QRect r = cursorRect();
        p.fillRect(QRect(r.left() - kCaretWidth / 2, r.top(), kCaretWidth, r.height()), _caret->color());
    }
}

} // namespace velmora::kit
