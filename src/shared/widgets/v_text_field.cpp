/*
 * Builds a labelled input from a label, an outlined frame around one editor, and a message line,
 * and keeps up to three copies of its text in step: the editor's, the field's own controller
 * _inner and the screen's controller _outer. Typing goes from the editor to _inner and on to
 * _outer; a change in _outer comes back through _inner to the editor. The flags _applyingOuter and
 * _writingOuter stop a change from returning to where it came from. The number rules, the
 * validator and the caller share one error, which the message and the border show.
 */
#include "shared/widgets/v_text_field.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/formatters.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field_addon.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace velmora {

namespace {

constexpr qreal kLabelGap = 6;
constexpr qreal kMessageGap = 6;
constexpr qreal kPadH = 14;
constexpr qreal kPadV = 11;
constexpr qreal kPrefixSize = 18;
constexpr qreal kPrefixGap = 10;

TextStyle fieldTextStyle(const KitColors &colors)
{
    return kit::textStyle(14, 400, 1.6, colors.text);
}

bool runsLeftToRight(std::optional<VKeyboardType> type)
{
    // Without a keyboard type the editor keeps the direction of the screen around it.
    if (!type)
        return false;
    switch (*type) {
    case VKeyboardType::number:
    case VKeyboardType::decimal:
    case VKeyboardType::signedDecimal:
    case VKeyboardType::phone:
        return true;
    default:
        return false;
    }
}

Qt::InputMethodHints hintsFor(std::optional<VKeyboardType> type)
{
    if (!type)
        return Qt::ImhNone;
    switch (*type) {
    case VKeyboardType::text:
        return Qt::ImhNone;
    case VKeyboardType::number:
        return Qt::ImhDigitsOnly;
    case VKeyboardType::decimal:
    case VKeyboardType::signedDecimal:
        return Qt::ImhFormattedNumbersOnly;
    case VKeyboardType::phone:
        return Qt::ImhDialableCharactersOnly;
    case VKeyboardType::email:
        return Qt::ImhEmailCharactersOnly;
    case VKeyboardType::url:
        return Qt::ImhUrlCharactersOnly;
    }
    return Qt::ImhNone;
}

// A toolkit icon in a fixed box, for the start of a field.
class Glyph : public QWidget {
public:
    Glyph(MaterialIcon icon, qreal size, QColor color, QWidget *parent = nullptr)
        : QWidget(parent), _icon(icon), _color(color)
    {
        setFixedSize(int(size), int(size));
        // Clicks on the icon go to the frame beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcon::paint(p, QRectF(rect()), _icon, _color);
    }

private:
    MaterialIcon _icon;
    QColor _color;
};

} // namespace

namespace kit {

// The outlined, filled box of a field, as the theme's input decoration draws it.
class FieldFrame : public QWidget {
public:
    explicit FieldFrame(QWidget *parent) : QWidget(parent) {}
    bool focused = false;
    bool error = false;

    QColor borderColor() const
    {
        // The theme is read at each paint, so a repaint is all it takes to follow a theme change.
        // An error outranks focus, and a disabled field without an error keeps the plain border
        // even if focused.
        const auto &in = ResponsiveContext(this).theme()->inputDecorationTheme;
        if (error)
            return focused ? in.focusedErrorBorderColor : in.errorBorderColor;
        if (focused && isEnabled())
            return in.focusedBorderColor;
        return in.borderColor;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kit::paintFieldBox(p, this, borderColor());
    }
};

} // namespace kit

VTextField::VTextField(const VTextFieldOptions &options, QWidget *parent)
    : QWidget(parent), _options(options), _inner(new VTextController({}, this))
{
    // The order of the column's items matters: label 0, gap 1, frame 2, gap 3, message 4.
    // _refreshLabel() and _refreshMessage() find their gaps by index.
    auto *column = columnIn(this);

    _label = new VText(QString(), kit::textStyle(11, 600, 1.5, kit::colors(this).muted, 0.55), this);
    column->addWidget(_label);
    column->addSpacing(int(kLabelGap));

    _frame = new kit::FieldFrame(this);
    auto *row = rowIn(_frame);
    row->addSpacing(int(kPadH));
    if (_options.prefixIcon) {
        row->addWidget(new Glyph(*_options.prefixIcon, kPrefixSize, kit::colors(this).muted, _frame), 0, Qt::AlignVCenter);
        row->addSpacing(int(kPrefixGap));
    }

    // The kind of editor is settled here for the field's lifetime. Other methods tell the two
    // apart by casting _editor.
    const bool multiLine = _options.maxLines > 1;
    const TextStyle textStyle = fieldTextStyle(kit::colors(this));
    const int lineHeight = int(std::ceil(textStyle.lineHeight()));
    if (multiLine) {
        auto *area = new kit::TextArea(_frame);
        area->setFixedHeight(lineHeight * _options.maxLines);
        // textChanged also fires when the program sets the text, hence the _settingEditor guard.
        // The single-line editor's textEdited comes from the user alone and needs none.
        connect(area, &QPlainTextEdit::textChanged, this, [this, area] {
            if (!_settingEditor)
                _userEdited(area->toPlainText());
        });
        _editor = area;
        row->addWidget(area, 1, Qt::AlignVCenter);
        // The line height is rounded up before it is multiplied, to match the editor's fixed
        // height: 22.4 becomes 23, so three lines give 3 * 23 + 22 = 91.
        _frame->setFixedHeight(int(std::ceil(lineHeight * _options.maxLines + 2 * kPadV)));
    } else {
        auto *line = new kit::LineEdit(_frame);
        line->setFixedHeight(lineHeight);
        if (_options.obscureText)
            line->setEchoMode(QLineEdit::Password);
        connect(line, &QLineEdit::textEdited, this, [this](const QString &t) { _userEdited(t); });
        connect(line, &QLineEdit::returnPressed, this, [this] { _submit(); });
        _editor = line;
        row->addWidget(line, 1, Qt::AlignVCenter);
        _frame->setFixedHeight(int(std::ceil(textStyle.lineHeight() + 2 * kPadV)));
    }
    // A number field needs a left-to-right numeric type, so any other type is replaced. This has
    // to come before the hints and the direction are taken from it.
    if (_options.number && !runsLeftToRight(_options.keyboardType))
        _options.keyboardType = VKeyboardType::decimal;
    _editor->setInputMethodHints(hintsFor(_options.keyboardType));
    if (runsLeftToRight(_options.keyboardType))
        _editor->setLayoutDirection(Qt::LeftToRight);

    _editor->installEventFilter(this);
    // Focus given to the frame or to the field itself lands in the editor.
    _frame->setFocusProxy(_editor);
    setFocusProxy(_editor);

    // The space at the end shrinks when something stands there: 14 for a bare field, 8 after an
    // addon, and 4 after a suffix icon, which also decides when both are present.
    qreal end = kPadH;
    if (_options.addon) {
        _options.addon->setParent(_frame);
        row->addWidget(_options.addon, 0, Qt::AlignVCenter);
        end = kPadH - 6;
    }
    if (_options.suffixIcon) {
        _options.suffixIcon->setParent(_frame);
        row->addWidget(_options.suffixIcon, 0, Qt::AlignVCenter);
        end = 4;
    }
    row->addSpacing(int(end));
    column->addWidget(_frame);

    _message = new VText(QString(), TextStyle(), this);
    _message->setMaxLines(2);
    _message->setElide(true);
    column->addSpacing(int(kMessageGap));
    column->addWidget(_message);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The field starts with the screen controller's text.
    if (_options.controller) {
        VTextController *outer = _options.controller;
        _options.controller = nullptr;
        // The text is copied first, so setController() finds both sides equal and only has to
        // connect.
        _inner->setText(outer->text());
        setController(outer);
    }
    // The editor is filled before _innerChanged() is connected, so the starting text is not sent
    // back to the screen's controller.
    _setEditorText(_inner->text());
    connect(_inner, &VTextController::changed, this, [this] { _innerChanged(); });

    _refreshLabel();
    _refreshMessage();
    setEnabled(_options.enabled);
    kit::followTheme(this, [this] { _restyle(); });
    // This also gives the editor its first hint; later ones arrive through setHint().
    _restyle();
}

VTextField::~VTextField()
{
    // Only the own controller goes with the field; the screen's stays.
    if (_outer)
        disconnect(_outerConnection);
}

QString VTextField::text() const
{
    return _inner->text();
}

void VTextField::setText(const QString &text)
{
    _inner->setText(text);
}

void VTextField::setController(VTextController *controller)
{
    // On attaching, the controller's text replaces the field's. Passing null only detaches and
    // leaves the field's text as it is.
    if (controller == _outer)
        return;
    if (_outer)
        disconnect(_outerConnection);
    _outer = controller;
    if (!_outer)
        return;
    _outerConnection = connect(_outer, &VTextController::changed, this, [this] { _outerChanged(); });
    const QString t = _outer->text();
    if (t != _inner->text()) {
        _applyingOuter = true;
        _inner->setText(t);
        _applyingOuter = false;
    }
}

void VTextField::_innerChanged()
{
    // After typing, the editor already holds this text. Setting it again would move the caret to
    // the end, so it is written only when it differs.
    if (_editorText() != _inner->text())
        _setEditorText(_inner->text());
    if (_applyingOuter || !_outer)
        return;
    // The outer controller emits changed() during setText(), which calls _outerChanged() at once;
    // the flag makes that call return.
    _writingOuter = true;
    _outer->setText(_inner->text());
    _writingOuter = false;
}

void VTextField::_outerChanged()
{
    if (_writingOuter || !_outer)
        return;
    _applyingOuter = true;
    const QString t = _outer->text();
    if (t != _inner->text())
        _inner->setText(t);
    _applyingOuter = false;
}

void VTextField::_userEdited(const QString &typed)
{
    QString text = typed;
    // A password is kept exactly as typed, and so is multi-line text.
    if (_options.maxLines <= 1 && !_options.obscureText)
        text = BidiText::withoutEmbeddings(typed);
    if (text != typed) {
        // The editor shows what the field keeps, the caret where it was less what was dropped.
        auto *line = qobject_cast<QLineEdit *>(_editor);
        // The caret is read before the text is replaced, as that moves it to the end. If one
        // character is dropped ahead of a caret at 5, the caret goes to 4.
        const int caret = line ? int(BidiText::withoutEmbeddings(typed.left(line->cursorPosition())).size()) : 0;
        _setEditorText(text);
        if (line)
            line->setCursorPosition(caret);
    }
    // Stored before the number check and the notifications, since _numberError() and the listeners
    // read the text from here.
    _inner->setText(text);
    if (_options.number) {
        // Said as it is typed: a number the field refuses never just sits there unexplained.
        const std::optional<QString> error = _numberError();
        // Typing clears only an error that the number rules raised. One from the validator or the
        // caller stays until it is replaced or validated again.
        if (error || _errorIsNumber) {
            _error = error;
            _errorIsNumber = error.has_value();
            _refreshMessage();
        }
    }
    // Sent for the user's edits only: setText() and controller changes do not pass through here.
    Q_EMIT changed(text);
    if (_options.onChanged)
        _options.onChanged(text);
}

QString VTextField::_editorText() const
{
    if (auto *line = qobject_cast<QLineEdit *>(_editor))
        return line->text();
    return static_cast<QPlainTextEdit *>(_editor)->toPlainText();
}

void VTextField::_setEditorText(const QString &text)
{
    // Covers the textChanged signal that setPlainText() sends before it returns.
    _settingEditor = true;
    if (auto *line = qobject_cast<QLineEdit *>(_editor))
        line->setText(text);
    else
        static_cast<QPlainTextEdit *>(_editor)->setPlainText(text);
    _settingEditor = false;
}

// Reached from the single-line editor's Return key; in the multi-line editor that key is not
// connected to it.
void VTextField::_submit()
{
    const QString t = text();
    Q_EMIT submitted(t);
    if (_options.onSubmitted)
        _options.onSubmitted(t);
    if (!_options.textInputAction)
        return;
    switch (*_options.textInputAction) {
    case VTextInputAction::next: {
        // The next control that takes the focus by tabbing, as Tab would choose it.
        QWidget *w = _editor->nextInFocusChain();
        // The focus chain is a ring, so coming back to the editor means that no other control
        // qualifies. Widgets with a focus proxy are passed over, as a VTextField is, so that the
        // focus goes to the real target, its editor.
        while (w && w != _editor) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window()) && w->isEnabled() && !w->focusProxy())
                break;
            w = w->nextInFocusChain();
        }
        if (w && w != _editor)
            w->setFocus(Qt::TabFocusReason);
        break;
    }
    case VTextInputAction::done:
        _editor->clearFocus();
        break;
    case VTextInputAction::search:
        break;
    }
}

void VTextField::setLabel(const QString &label)
{
    _options.label = label;
    _refreshLabel();
}

void VTextField::setRequired(bool required)
{
    _options.required = required;
    _refreshLabel();
}

void VTextField::setHint(const QString &hint)
{
    _options.hint = hint;
    if (auto *line = qobject_cast<kit::LineEdit *>(_editor))
        line->setHint(hint);
    else if (auto *area = qobject_cast<kit::TextArea *>(_editor))
        area->setHint(hint);
}

void VTextField::setObscureText(bool obscure)
{
    _options.obscureText = obscure;
    if (auto *line = qobject_cast<QLineEdit *>(_editor))
        line->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void VTextField::_refreshLabel()
{
    const bool show = !_options.label.isEmpty();
    _label->setVisible(show);
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Hiding the label does not remove the spacer after it, so the gap is set to zero as well.
    if (auto *gap = column->itemAt(1)->spacerItem())
        gap->changeSize(0, show ? int(kLabelGap) : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    QString text = _options.label;
    QList<QTextLayout::FormatRange> formats;
    if (_options.required) {
        QTextLayout::FormatRange mark;
        // Taken before the mark is appended: for "Name" the range starts at 4 and covers the two
        // characters " *".
        mark.start = int(text.size());
        mark.length = 2;
        mark.format.setForeground(kit::colors(this).danger);
        formats << mark;
        text += QStringLiteral(" *");
    }
    _label->setText(text);
    _label->setFormats(formats);
    // A spacer's new size takes effect only once the layout is invalidated.
    column->invalidate();
}

void VTextField::_refreshMessage()
{
    const bool show = _error.has_value();
    _message->setVisible(show);
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (auto *gap = column->itemAt(3)->spacerItem())
        gap->changeSize(0, show ? int(kMessageGap) : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _message->setText(_error.value_or(QString()));
    _frame->error = show;
    _frame->update();
    column->invalidate();
    updateGeometry();
}

void VTextField::_restyle()
{
    const auto theme = ResponsiveContext(this).theme();
    const TextStyle text = fieldTextStyle(theme->kit);
    const QColor hint = theme->inputDecorationTheme.hintStyle.color;
    const QColor caret = theme->kit.primary;
    if (auto *line = qobject_cast<kit::LineEdit *>(_editor)) {
        line->setLook(text, hint, caret);
        line->setHint(_options.hint);
    } else if (auto *area = qobject_cast<kit::TextArea *>(_editor)) {
        area->setLook(text, hint, caret);
        area->setHint(_options.hint);
    }
    _message->setTextStyle(theme->inputDecorationTheme.errorStyle);
    _frame->update();
}

bool VTextField::validate()
{
    // The number rules come first, and the validator is asked only when they find nothing. An
    // empty text passes them, so refusing it is left to the validator.
    _error = _numberError();
    _errorIsNumber = _error.has_value();
    if (!_error && _options.validator)
        _error = _options.validator(text());
    _refreshMessage();
    return !_error.has_value();
}

void VTextField::setErrorText(std::optional<QString> error)
{
    if (error == _error)
        return;
    _error = std::move(error);
    // Marks the error as the caller's, so that typing a good number does not clear it.
    _errorIsNumber = false;
    _refreshMessage();
}

void VTextField::setNumberField(std::optional<NumberField> field)
{
    if (field == _options.number)
        return;
    _options.number = field;

    // Acts only when a number error is showing or the new rules refuse the present text, so
    // another error is otherwise left alone. With the rules removed, _numberError() gives nothing
    // and a shown number error disappears.
    if (_errorIsNumber || (_options.number && _numberError())) {
        _error = _numberError();
        _errorIsNumber = _error.has_value();
        _refreshMessage();
    }
}

NumberText::Reading VTextField::numberReading() const
{
    // Without number rules the text is read by those of a default NumberField.
    return NumberText::read(text(), _options.number.value_or(NumberField{}));
}

std::optional<QString> VTextField::_numberError() const
{
    if (!_options.number)
        return std::nullopt;
    const NumberText::Reading r = NumberText::read(text(), *_options.number);
    if (r.ok() || r.isEmpty())
        return std::nullopt;
    // A field with a validator of its own says in its words what a text that is no number (or
    // one out of its range) lacks; the number adds what the validator cannot know: the places
    // the field keeps and the bound of its use.
    if (_options.validator && r.fault != NumberText::Fault::tooLarge && r.fault != NumberText::Fault::tooManyPlaces)
        return std::nullopt;
    return NumberText::faultMessage(r.fault, *_options.number, AppLocalizations::englishAt(this));
}


bool VTextField::validateAll(QWidget *form)
{
    bool ok = true;
    // validate() stands before `ok` so that it runs for every field and each shows its own error;
    // the other order would stop at the first failure.
    for (VTextField *field : form->findChildren<VTextField *>())
        ok = field->validate() && ok;
    return ok;
}

bool VTextField::textIsLeftToRight() const
{
    return _editor->layoutDirection() == Qt::LeftToRight;
}

QWidget *VTextField::editor() const
{
    return _editor;
}

void VTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done once, so showing the field again does not take the focus from another control. The
    // timer puts it off until the current event has been handled.
    if (_options.autofocus && !_autofocusDone) {
        _autofocusDone = true;
        // The editor is the timer's context: the call goes with it.
        QTimer::singleShot(0, _editor, [editor = _editor] { editor->setFocus(Qt::OtherFocusReason); });
    }
}

void VTextField::changeEvent(QEvent *event)
{
    // borderColor() depends on whether the frame is enabled.
    if (event->type() == QEvent::EnabledChange)
        _frame->update();
    QWidget::changeEvent(event);
}

bool VTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Focus changes are only observed: the base class's answer is returned, so the editor still
    // receives them.
    if (watched == _editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _frame->focused = event->type() == QEvent::FocusIn;
        _frame->update();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
