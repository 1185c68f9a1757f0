/*
 * Wraps a line edit with a floating label, a leading icon and an error line. What is drawn depends
 * on the text, the focus, the error and the theme, and _refresh derives all of it afresh, so
 * whatever changes one of these ends by calling it. The error state lives in two places that
 * setError keeps together: the error label's visibility, which error() reads, and the edit's
 * "error" property, which _refresh reads.
 */
#include "features/auth/ui/widgets/auth_form_field.h"

#include "shared/widgets/v_error_panel.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace velmora {

AuthFormField::AuthFormField(MaterialIcon icon, const QString &objectName, QWidget *parent) : QWidget(parent), _icon(icon)
{
    setObjectName(objectName + QStringLiteral("Field"));
    // Room above the field for the floated label.
    auto *col = columnIn(this, QMargins(0, 8, 0, 0), 4);
    _edit = new QLineEdit(this);
    _edit->setObjectName(objectName);
    _edit->setMinimumHeight(48);
    // Focus events go to the line edit and not to this widget; the filter is how the field learns
    // when to float or drop its label.
    _edit->installEventFilter(this);
    // This label is in no layout, because it overlaps the edit's top edge; _refresh sizes and
    // places it by hand. Being transparent for the mouse, it lets clicks on it reach the edit.
    _floating = new QLabel(this);
    _floating->setAttribute(Qt::WA_TransparentForMouseEvents);
    _error = new QLabel(this);
    _error->setObjectName(objectName + QStringLiteral("Error"));
    _error->setWordWrap(true);
    _error->setVisible(false);
    col->addWidget(_edit);
    col->addWidget(_error);
    _leading = _edit->addAction(QIcon(), QLineEdit::LeadingPosition);

    connect(_edit, &QLineEdit::textEdited, this, &AuthFormField::edited);
    // textChanged also fires for setText, so the label floats for text set from code, while
    // `edited` is tied to textEdited and stays silent then.
    connect(_edit, &QLineEdit::textChanged, this, [this] { _refresh(); });
    connect(_edit, &QLineEdit::returnPressed, this, &AuthFormField::submitted);
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _applyTheme(); });
    _applyTheme();
}

QString AuthFormField::text() const
{
    return _edit->text();
}

void AuthFormField::setText(const QString &text)
{
    // Setting equal text again would still move the cursor to the end, so it is skipped.
    if (_edit->text() != text)
        _edit->setText(text);
}

void AuthFormField::setLabel(const QString &label)
{
    _labelText = label;
    _refresh();
}

void AuthFormField::setHint(const QString &hint)
{
    _hint = hint;
    _refresh();
}

void AuthFormField::setHidden(bool hidden)
{
    _edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

QAction *AuthFormField::addTrailingAction(const QIcon &icon)
{
    return _edit->addAction(icon, QLineEdit::TrailingPosition);
}

// Presence decides, not content: an empty string that is present still shows the error line and
// sets the property, and only nullopt clears both.
void AuthFormField::setError(const std::optional<QString> &message)
{
    _error->setText(message.value_or(QString()));
    alignToReadingStart(_error);
    _error->setVisible(message.has_value());
    _edit->setProperty("error", message.has_value());
    // Style sheet rules that match on a property are not evaluated again when it changes;
    // unpolishing and polishing applies them anew.
    _edit->style()->unpolish(_edit);
    _edit->style()->polish(_edit);
    _refresh();
}

std::optional<QString> AuthFormField::error() const
{
    // isHidden tells only whether the label itself was hidden. isVisible would also be false while
    // the page around it is not shown, and the error would seem lost.
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

void AuthFormField::_applyTheme()
{
    const auto theme = ResponsiveContext(this).theme();
    const auto &in = theme->inputDecorationTheme;
    _leading->setIcon(_icon.toIcon(theme->palette.textMuted, 20));
    _error->setFont(in.errorStyle.font());
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(theme->colorScheme.error.name()));
    _refresh();
}

void AuthFormField::_refresh()
{
    const auto theme = ResponsiveContext(this).theme();
    const auto &in = theme->inputDecorationTheme;
    const bool floated = !_edit->text().isEmpty() || _edit->hasFocus();
    // Empty and unfocused, the placeholder stands in for the label. Once the label floats, the
    // placeholder is free for the hint, which shows only while the edit is empty.
    _edit->setPlaceholderText(floated ? _hint : _labelText);
    _floating->setVisible(floated && !_labelText.isEmpty());
    _floating->setText(_labelText);
    const bool hasError = _edit->property("error").toBool();
    const QColor color = hasError ? theme->colorScheme.error : (_edit->hasFocus() ? in.focusedBorderColor : theme->palette.textMuted);
    _floating->setFont(in.floatingLabelStyle.font());
    _floating->setStyleSheet(QStringLiteral("color: %1; background-color: %2; padding: 0px 4px;")
                                 .arg(color.name(), in.fillColor.name()));
    // The size depends on the text, font and padding set above, and the position below depends on
    // the size, so this order matters.
    _floating->adjustSize();
    const int x = 40;
    // Centres the label on the edit's top edge. With the edit at 8, a label 14 high goes to 1; one
    // 18 high would go to -1 and is held at 0 so that it is not cut off.
    const int y = _edit->geometry().top() - _floating->height() / 2;
    // In a right-to-left layout the 40 counts from the right edge: a field 400 wide with a label
    // 80 wide gives x = 280. This depends on the width, hence the refresh on resize.
    _floating->move(layoutDirection() == Qt::RightToLeft ? width() - x - _floating->width() : x, qMax(0, y));
    _floating->raise();
}

bool AuthFormField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        _refresh();
    return QWidget::eventFilter(watched, event);
}

void AuthFormField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _refresh();
}

void AuthFormField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        alignToReadingStart(_error);
        _refresh();
    }
}

} // namespace velmora
