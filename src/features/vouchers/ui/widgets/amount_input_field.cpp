/*
 * Keeps the text of an amount editor in a shape an amount can have and passes each accepted text
 * on. Typing goes through _edited, which cuts the text, works out why anything was refused,
 * redraws, then writes the controller and calls the callback. Changes made in the controller come
 * back through _fromController and are cut in the same way. The field's own refusal and the form's
 * error are kept apart, and _restyle shows whichever errorText picks.
 */
#include "features/vouchers/ui/widgets/amount_input_field.h"

#include "core/l10n/app_localizations.h"

#include "core/theme/app_metrics.h"
#include "core/utils/number_text.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

// Walks one index over leading digits, an optional point and up to the allowed decimals, then
// returns everything before it. The point is taken even when decimals is 0, so "7.5" becomes "7.",
// and ".5" stays whole because the leading digits may be absent.
QString cutAmountText(const QString &text, int decimals)
{
    const auto isDigit = [](QChar c) { return NumberText::isDigit(c); };
    int i = 0;
    const int n = int(text.size());
    while (i < n && isDigit(text[i]))
        ++i;
    if (i < n && (text[i] == QLatin1Char('.') || text[i] == QChar(0x066B))) {
        ++i;
        int kept = 0;
        while (i < n && kept < decimals && isDigit(text[i])) {
            ++i;
            ++kept;
        }
    }
    return text.left(i);
}

AmountInputField::AmountInputField(VTextController *controller, std::function<void(const QString &)> onChanged, bool autofocus,
                                   QWidget *parent)
    : QWidget(parent), _controller(controller), _onChanged(std::move(onChanged)), _autofocus(autofocus)
{
    setObjectName(QStringLiteral("amountInputField"));
    auto *column = columnIn(this, {}, 6);
    _box = new OutlinedBox({}, this);
    auto *inside = new QVBoxLayout(_box);
    inside->setContentsMargins(16, 14, 16, 14);
    auto *edit = new kit::LineEdit(_box);
    _edit = edit;
    _edit->setObjectName(QStringLiteral("amountEditor"));
    _edit->setLayoutDirection(Qt::LeftToRight);
    _edit->setAlignment(Qt::AlignCenter);
    _edit->setFrame(false);
    _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    inside->addWidget(_edit);
    column->addWidget(_box);
    _errorLine = new VText(QString(), {}, this);
    _errorLine->hide();
    column->addWidget(_errorLine);
    _caption = new VText(QString(), {}, this);
    column->addWidget(_caption);

    // textEdited fires for the user's edits and not for setText, so the corrections _edited makes
    // to the editor don't call it again.
    connect(_edit, &QLineEdit::textEdited, this, &AmountInputField::_edited);
    // The controller may be null; the field then reports through the callback alone.
    if (_controller) {
        _edit->setText(cutAmountText(_controller->text(), _decimals));
        connect(_controller, &VTextController::changed, this, &AmountInputField::_fromController);
    }
    kit::followTheme(this, [this] { _restyle(); });
}

QString AmountInputField::text() const
{
    return _edit->text();
}

void AmountInputField::_edited(const QString &typed)
{
    const QString kept = cutAmountText(typed, _decimals);
    // What the field takes is what the currency keeps: a text it cut (a place more, a character no
    // amount holds, a pasted "1,500") or an amount past the largest says why, never silently.
    const NumberField field = NumberField::amount(_decimals);
    // When something was cut, the typed text is judged rather than the kept one, since the kept
    // text no longer holds the reason.
    _refusal = NumberText::fieldError(kept != typed ? typed : kept, field, AppLocalizations::englishAt(this));
    // A cut text in which the check finds no fault still gets a message, so that characters don't
    // vanish unexplained.
    if (kept != typed && !_refusal)
        _refusal = NumberText::faultMessage(NumberText::Fault::notNumber, field, AppLocalizations::englishAt(this));
    _restyle();
    if (kept != typed) {
        // setText moves the cursor to the end, so its place is read first and limited to the new
        // length: "1x2" with the cursor at 2 becomes "1" with the cursor at 1.
        const int cursor = std::min(int(_edit->cursorPosition()), int(kept.size()));
        _edit->setText(kept);
        _edit->setCursorPosition(cursor);
    }
    // The editor already holds the kept text here, so a change signal coming back to
    // _fromController finds nothing to replace.
    if (_controller)
        _controller->setText(kept);
    if (_onChanged)
        _onChanged(kept);
}

void AmountInputField::_fromController()
{
    const QString wanted = cutAmountText(_controller->text(), _decimals);
    // Setting equal text would still move the cursor, so the editor is left alone unless the text
    // differs.
    if (_edit->text() != wanted)
        _edit->setText(wanted);
}

void AmountInputField::setDecimals(int decimals)
{
    // A negative count is taken as 0.
    _decimals = std::max(0, decimals);
    const QString kept = cutAmountText(_edit->text(), _decimals);
    if (kept != _edit->text()) {
        _edit->setText(kept);
        // setText doesn't emit textEdited, so _edited is called by hand to give the shortened text
        // to the controller and the callback. Going from three places to two, "1.234" is handed on
        // as "1.23".
        _edited(kept);
    }
}

void AmountInputField::setErrorText(std::optional<QString> error)
{
    _error = std::move(error);
    _restyle();
}

std::optional<QString> AmountInputField::errorText() const
{
    // The form's message is kept while a refusal covers it, and shows again once an edit clears
    // the refusal.
    return _refusal ? _refusal : _error;
}

void AmountInputField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is requested on the first show only, so showing the field again doesn't pull it from
    // another widget. The zero timer puts the request off until control returns to the event loop.
    if (_autofocus && !_focused) {
        _focused = true;
        QPointer<QLineEdit> edit(_edit);
        QTimer::singleShot(0, this, [edit] {
            if (edit)
                edit->setFocus();
        });
    }
}

// Reads errorText, so _refusal or _error must be set before this is called.
void AmountInputField::_restyle()
{
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const ThemeData &theme = *ctx.theme();
    const TextTheme &texts = theme.textTheme;
    _box->setLook({.fill = kit::withOpacity(theme.colorScheme.surfaceContainerHighest, 0.3),
                   .border = errorText() ? theme.colorScheme.error : kit::withOpacity(theme.colorScheme.outlineVariant, 0.5),
                   .borderWidth = errorText() ? 2.0 : 1.0,
                   .radius = AppCorner::panel});
    TextStyle figures = texts.headlineMedium.withWeight(700).withColor(k.text);
    figures.letterSpacing = 1.2;
    if (auto *edit = qobject_cast<kit::LineEdit *>(_edit)) {
        edit->setLook(figures, kit::withOpacity(k.text, 0.35), k.primary);
        edit->setHint(QStringLiteral("0.00"));
    }
    _edit->setFont(kit::fontOf(figures));
    _errorLine->setText(errorText().value_or(QString()));
    _errorLine->setTextStyle(texts.bodySmall.withColor(theme.colorScheme.error));
    _errorLine->setVisible(errorText().has_value());
    _caption->setText(ctx.text(QStringLiteral("Amount"), QStringLiteral("المبلغ")));
    _caption->setTextStyle(texts.bodySmall.withColor(k.muted));
}

} // namespace velmora
