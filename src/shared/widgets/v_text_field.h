#pragma once

#include "core/utils/number_text.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_enum_text.h"
#include "shared/widgets/v_text_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class VText;
class VTextFieldAddon;

VELMORA_KIT_ENUM(VKeyboardType, text, number, decimal, signedDecimal, phone, email, url)
VELMORA_KIT_ENUM(VTextInputAction, next, done, search)

namespace kit {
class FieldFrame;
}

// A validator returns the error text to show, or none when the text is fine.
using VValidator = std::function<std::optional<QString>(const QString &)>;

struct VTextFieldOptions {
    QString label; // caption above the field (often given in upper case); empty: none
    QString hint;
    std::optional<MaterialIcon> prefixIcon;
    QWidget *suffixIcon = nullptr; // usually a VIconButton; the field takes it over
    VTextFieldAddon *addon = nullptr; // the field takes it over
    bool obscureText = false;
    VTextController *controller = nullptr; // the screen's; never deleted by the field
    std::function<void(const QString &)> onChanged; // every edit by the user
    VValidator validator;
    std::optional<VKeyboardType> keyboardType;
    int maxLines = 1;
    bool autofocus = false;
    std::optional<VTextInputAction> textInputAction;
    std::function<void(const QString &)> onSubmitted;
    bool enabled = true;
    bool required = false; // a red asterisk after the label
    // A number field: a text it does not take (not a number, more places than it keeps, beyond its
    // bound) shows why under the field as it is typed, and fails validate() before `validator`
    // runs; every key stays as typed, so the field says why rather than dropping a key silently.
    // With a validator of its own, the field leaves a text that is no number to it and says only
    // what it cannot know (the places and the bound). An empty text is left to `validator`.
    std::optional<NumberField> number;
};

// The kit's labelled form field. It edits a controller of its own and keeps the screen's controller
// (if any) in step both ways without echoing a change back. Figures (number, decimal and phone
// keyboards, and number fields) run left to right in either layout direction. A one-line text field
// drops the embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069) as they are
// typed or pasted: one of them would draw the text backwards in every list that shows it.
//
//     auto *email = new VTextField({.label = "EMAIL", .hint = "name@shop.com",
//                                   .keyboardType = VKeyboardType::email, .controller = _email,
//                                   .validator = [](const QString &t) -> std::optional<QString> {
//                                       if (t.isEmpty()) return QStringLiteral("Required");
//                                       return std::nullopt; }});
//     ...
//     if (!VTextField::validateAll(form)) return;
class VTextField : public QWidget {
    Q_OBJECT
public:
    explicit VTextField(const VTextFieldOptions &options = {}, QWidget *parent = nullptr);
    ~VTextField() override;

    QString text() const;
    // Sets the text as code does: the screen's controller follows, onChanged is not called.
    void setText(const QString &text);
    VTextController *controller() const { return _outer; }
    // Follows another screen controller from now on (or none), taking its text.
    void setController(VTextController *controller);

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setRequired(bool required);
    void setObscureText(bool obscure);
    bool obscureText() const { return _options.obscureText; }
    void setValidator(VValidator validator) { _options.validator = std::move(validator); }
    void setOnChanged(std::function<void(const QString &)> fn) { _options.onChanged = std::move(fn); }
    void setOnSubmitted(std::function<void(const QString &)> fn) { _options.onSubmitted = std::move(fn); }
    std::optional<VKeyboardType> keyboardType() const { return _options.keyboardType; }
    // What the field takes as a number (none: it is not a number field).
    std::optional<NumberField> numberField() const { return _options.number; }
    void setNumberField(std::optional<NumberField> field);
    // The text read as the field's number.
    NumberText::Reading numberReading() const;

    // Runs the validator and shows its error under the field (or clears it). True when valid.
    bool validate();
    std::optional<QString> errorText() const { return _error; }
    // Shows a message under the field (none clears it) that the form found beyond the field's own
    // checks, such as a conversion past the largest amount; the next validate() replaces it.
    void setErrorText(std::optional<QString> error);
    // Validates every field inside `form`; true when all are valid.
    static bool validateAll(QWidget *form);

    // Whether the text runs left to right whatever the layout direction.
    bool textIsLeftToRight() const;
    // The editing widget (a line edit, or a plain-text edit for more than one line).
    QWidget *editor() const;

Q_SIGNALS:
    void changed(const QString &text);
    void submitted(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _restyle();
    void _refreshLabel();
    void _refreshMessage();
    void _userEdited(const QString &text);
    std::optional<QString> _numberError() const;
    void _innerChanged();
    void _outerChanged();
    void _submit();
    QString _editorText() const;
    void _setEditorText(const QString &text);

    VTextFieldOptions _options;
    VTextController *_inner;
    QPointer<VTextController> _outer;
    QMetaObject::Connection _outerConnection;
    bool _applyingOuter = false;
    bool _writingOuter = false;
    bool _settingEditor = false;
    bool _autofocusDone = false;
    std::optional<QString> _error;
    bool _errorIsNumber = false; // the message shown is the number check's, made as it was typed

    VText *_label = nullptr;
    kit::FieldFrame *_frame = nullptr;
    QWidget *_editor = nullptr;
    VText *_message = nullptr;
};

} // namespace velmora
