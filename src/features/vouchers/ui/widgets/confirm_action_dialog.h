#pragma once

// A yes-or-no question with a coloured confirm button: the voucher detail asks it before an
// approval, a reversal or a deletion, and purchasing before making a purchase invoice.
//
//     auto asking = ConfirmActionDialog::show(this, title, message, ctx.text("Approve", "اعتماد"), VoucherColors::green);
//     if (!co_await asking) co_return;

#include <QCoroTask>
#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora {

class VButton;

class ConfirmActionDialog : public QWidget {
    Q_OBJECT
public:
    // True when confirmed; false for "Cancel" and for a dialog closed without an answer.
    static QCoro::Task<bool> show(QWidget *context, QString title, QString message, QString confirmLabel, QColor confirmColor);
    // Opens the dialog and returns its content, for a caller that answers it itself (a test).
    static ConfirmActionDialog *open(QWidget *context, const QString &title, const QString &message, const QString &confirmLabel,
                                     const QColor &confirmColor);

    VButton *cancelButton() const { return _cancel; }
    VButton *confirmButton() const { return _confirm; }
    QString title() const { return _title; }
    QString message() const { return _message; }
    QColor confirmColor() const { return _color; }

private:
    ConfirmActionDialog(const QString &title, const QString &message, const QString &confirmLabel, const QColor &confirmColor,
                        QWidget *context);

    QString _title;
    QString _message;
    QColor _color;
    VButton *_cancel;
    VButton *_confirm;
};

} // namespace velmora
