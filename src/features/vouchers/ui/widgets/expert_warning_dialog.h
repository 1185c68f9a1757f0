#pragma once

// The warning before an auto-filled account is changed by hand. Its texts follow the layout
// direction, not the string table.

#include <QCoroTask>
#include <QWidget>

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
