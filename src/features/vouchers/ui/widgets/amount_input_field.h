#pragma once

// The amount of a quick voucher (and of a supplier payment): a large centred box that takes
// digits (of any kind the program reads) with at most one point and as many decimals as the
// currency has (two unless set), written left to right in either language. It neither parses nor
// formats the number; the form reads the text it hands on.
//
//     auto *amount = new AmountInputField(_amountText, [this](const QString &t) { _amountChanged(t); }, true, this);
//     amount->setErrorText(ctx.text("Amount must be greater than 0", "المبلغ يجب أن يكون أكبر من صفر"));

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace velmora {

class OutlinedBox;
class VText;
class VTextController;

// The longest leading part of the text of the form ^[0-9]*\.?[0-9]{0,decimals}: with two,
// "12.345" is "12.34", "1.2.3" is "1.2", "1,500" is "1", "-5" is "". Arabic-Indic and Persian
// digits count as digits, and the Arabic decimal separator as the point: "١٢٫٣٤٥" is "١٢٫٣٤".
QString cutAmountText(const QString &text, int decimals = 2);

class AmountInputField : public QWidget {
    Q_OBJECT
public:
    AmountInputField(VTextController *controller, std::function<void(const QString &)> onChanged, bool autofocus,
                     QWidget *parent = nullptr);

    void setErrorText(std::optional<QString> error);
    // The places the field takes: the currency's the amount is in. The text is cut to them at once.
    void setDecimals(int decimals);
    // Why the field did not take what was typed (a place more, no number, past the largest
    // amount), else the form's own message.
    std::optional<QString> errorText() const;
    QLineEdit *editor() const { return _edit; }
    QString text() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _edited(const QString &text);
    void _fromController();
    void _restyle();

    VTextController *_controller;
    std::function<void(const QString &)> _onChanged;
    bool _autofocus;
    bool _focused = false;
    int _decimals = 2;
    std::optional<QString> _error;
    std::optional<QString> _refusal; // the field's own, made as it is typed
    OutlinedBox *_box;
    QLineEdit *_edit;
    VText *_errorLine;
    VText *_caption;
};

} // namespace velmora
