#pragma once

// Keeps a line edit to the characters a number of a shape holds, in every digit the program reads
// (Western, Arabic-Indic, Persian) and with the Arabic separators, so a right-to-left keyboard
// types figures into it too. A keystroke that would add any other character is dropped; reading
// the text stays with NumberText.

#include <QValidator>

class QLineEdit;

namespace velmora {

class VTextField;

enum class VNumberShape { whole, decimal, signedDecimal };

class VNumberFilter : public QValidator {
    Q_OBJECT
public:
    explicit VNumberFilter(VNumberShape shape, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    // The text with the characters the shape does not hold removed.
    QString kept(const QString &text) const;

    // Sets a filter of the shape on the edit, or on the field's line edit.
    static void apply(QLineEdit *edit, VNumberShape shape);
    static void apply(VTextField *field, VNumberShape shape);

private:
    VNumberShape _shape;
};

} // namespace velmora
