#pragma once

#include "core/theme/theme_data.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <type_traits>

class QTimer;

// The bare editors inside the kit's text field and search bar: no frame and no fill of their own,
// the kit's text style, a hint in its own colour and a teal caret (the toolkit's caret always takes
// the text colour, so these draw their own). The text runs in the widget's layout direction, not
// in the direction its first letters suggest: Latin text in an Arabic screen still starts at the
// right, and figures in a left-to-right editor start at the left.
namespace velmora::kit {

class Caret : public QObject {
    Q_OBJECT
public:
    explicit Caret(QWidget *editor);
    bool visible() const { return _visible; }
    QColor color() const { return _color; }
    void setColor(const QColor &color) { _color = color; }
    // Shows the caret at once and restarts the blinking.
    void restart();
    void stop();

private:
    QWidget *_editor;
    QTimer *_timer;
    QColor _color;
    bool _visible = false;
};

// The editors' stylesheet: no frame or fill, the text style, a selection in the caret's colour.
QString editorSheet(const TextStyle &text, const QColor &caret);

// What both editors add to the toolkit's: the hint, the look, and the caret drawn by hand (on the
// viewport of an editor that scrolls). Each editor paints the hint and the caret where its text is
// and keeps its text running in its layout direction (applyDirection).
template <typename Editor> class LookedEditor : public Editor {
public:
    void setHint(const QString &hint)
    {
        _hint = hint;
        _caretHost()->update();
    }
    QString hint() const { return _hint; }
    void setLook(const TextStyle &text, const QColor &hint, const QColor &caret)
    {
        _text = text;
        _hintColor = hint;
        _caret->setColor(caret);
        if constexpr (std::is_base_of_v<QAbstractScrollArea, Editor>)
            this->setStyleSheet(QStringLiteral("%1 { %2 }").arg(QLatin1String(Editor::staticMetaObject.className()), editorSheet(text, caret)));
        else
            this->setStyleSheet(editorSheet(text, caret));
        _caretHost()->update();
    }
    QColor hintColor() const { return _hintColor; }
    QColor caretColor() const { return _caret->color(); }
    bool caretShown() const { return _caret->visible(); }

protected:
    explicit LookedEditor(QWidget *parent) : Editor(parent), _caret(new Caret(_caretHost()))
    {
        auto restart = [this] {
            if (this->hasFocus())
                _caret->restart();
        };
        QObject::connect(this, &Editor::cursorPositionChanged, this, restart);
        QObject::connect(this, &Editor::textChanged, this, restart);
    }

    virtual void applyDirection() = 0;
    // Whether the caret is to be drawn now.
    bool caretDrawn() const { return this->hasFocus() && _caret->visible() && !this->isReadOnly() && this->isEnabled(); }

    void focusInEvent(QFocusEvent *event) override
    {
        Editor::focusInEvent(event);
        _caret->restart();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        Editor::focusOutEvent(event);
        _caret->stop();
    }
    void changeEvent(QEvent *event) override
    {
        Editor::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            applyDirection();
    }

    QString _hint;
    QColor _hintColor;
    TextStyle _text;
    Caret *_caret;

private:
    QWidget *_caretHost()
    {
        if constexpr (std::is_base_of_v<QAbstractScrollArea, Editor>)
            return this->viewport();
        else
            return this;
    }
};

class LineEdit : public LookedEditor<QLineEdit> {
    Q_OBJECT
public:
    explicit LineEdit(QWidget *parent = nullptr);

    // Where the caret is drawn, in the editor's coordinates.
    QRect caretRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void applyDirection() override;

private:
    // Narrows the hint's box so that its letters stand beside the caret, not under it.
    void _keepHintOffCaret(QRect &area, Qt::Alignment align, const QFont &font) const;
};

class TextArea : public LookedEditor<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TextArea(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void applyDirection() override;
};

} // namespace velmora::kit
