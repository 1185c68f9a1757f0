#pragma once

#include "core/theme/theme_data.h"

#include <QLineEdit>
#include <QPlainTextEdit>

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

class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget *parent = nullptr);

    void setHint(const QString &hint);
    QString hint() const { return _hint; }
    void setLook(const TextStyle &text, const QColor &hint, const QColor &caret);
    QColor hintColor() const { return _hintColor; }
    QColor caretColor() const { return _caret->color(); }
    bool caretShown() const { return _caret->visible(); }
    // Where the caret is drawn, in the editor's coordinates.
    QRect caretRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyDirection();
    QString _hint;
    QColor _hintColor;
    TextStyle _text;
    Caret *_caret;
};

class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget *parent = nullptr);

    void setHint(const QString &hint);
    void setLook(const TextStyle &text, const QColor &hint, const QColor &caret);
    bool caretShown() const { return _caret->visible(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyDirection();
    QString _hint;
    QColor _hintColor;
    TextStyle _text;
    Caret *_caret;
};

} // namespace velmora::kit
