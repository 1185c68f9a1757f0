#pragma once

// The warning before an auto-filled account is changed by hand. Its texts follow the layout
// direction, not the string table.

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace velmora {

class VButton;
class VText;

enum class ExpertWarningKind {
    counterpart,     // the locked counterpart of a quick receipt or payment
    defaultAccounts, // the default accounts a journal entry's type filled in
};

class ExpertWarningDialog : public QWidget {
    Q_OBJECT
public:
    // True once "I'm an expert, proceed" is pressed; false for "Cancel" or any other close.
    static QCoro::Task<bool> show(QWidget *context, ExpertWarningKind kind);
    static ExpertWarningDialog *open(QWidget *context, ExpertWarningKind kind);
    // The warning asked once per form: true at once when `unlocked` (accepted before), else the
    // answer, with `remember` run on a yes while the form is still open. False when the form closed
    // meanwhile.
    static QCoro::Task<bool> askOnce(QWidget *form, ExpertWarningKind kind, bool unlocked, std::function<void()> remember);

    VButton *cancelButton() const { return _cancel; }
    VButton *proceedButton() const { return _proceed; }
    QString titleText() const;
    QString bodyText() const;

private:
    ExpertWarningDialog(ExpertWarningKind kind, QWidget *context);

    VText *_title;
    VText *_body;
    VButton *_cancel;
    VButton *_proceed;
};

} // namespace velmora
