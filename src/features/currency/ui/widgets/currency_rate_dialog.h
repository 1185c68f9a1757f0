#pragma once

// The owner's rate dialog: one field for the new rate. Saving closes the dialog first, then sends
// the rate to the server and tells the outcome in a snack bar on the screen underneath.

#include "features/currency/data/currency_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

namespace velmora {

class VButton;
class VText;
class VTextField;

class CurrencyRateDialog : public QWidget {
    Q_OBJECT
public:
    CurrencyRateDialog(CurrencyItem currency, bool arabic, QWidget *parent = nullptr);

    QString title() const;
    VTextField *rateField() const { return _rate; }
    VButton *saveButton() const { return _save; }
    VButton *cancelButton() const { return _cancel; }

    // Ends the dialog with the rate when the field passes its check; else only shows its message.
    void save();

private:
    CurrencyItem _currency;
    bool _arabic;
    VText *_title = nullptr;
    VTextField *_rate = nullptr;
    VButton *_save = nullptr;
    VButton *_cancel = nullptr;
};

// The snack bar's text and whether it is a warning (orange) or an error (red); neither on success.
struct RateUpdateReport {
    QString message;
    bool warning = false;
    bool error = false;
};
RateUpdateReport rateUpdateReport(const QString &code, std::exception_ptr failure, bool arabic);

// Opens the dialog over `context`'s window and completes once it has closed and a saved rate has
// been sent and reported.
QCoro::Task<void> showCurrencyUpdateRateDialog(QWidget *context, std::shared_ptr<CurrencyRepository> repository,
                                               CurrencyItem currency);

} // namespace velmora
