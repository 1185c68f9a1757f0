#pragma once

// The sheet that adds a currency or edits one. The code and the rate are fixed once a currency
// exists (a rate changes only through the owner's online rate dialog), yet they are checked too:
// a currency whose stored values break the rules cannot be saved from here.

#include "features/currency/data/currency_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VText;
class VTextField;

class CurrencySheet : public RecordFormSheet<CurrencyItem, CurrencyRepository> {
    Q_OBJECT
public:
    CurrencySheet(std::optional<CurrencyItem> currency, std::shared_ptr<CurrencyRepository> repository, bool arabic,
                  QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static CurrencySheet *open(QWidget *context, std::optional<CurrencyItem> currency,
                               std::shared_ptr<CurrencyRepository> repository);

    QString title() const;
    VTextField *codeField() const { return _code; }
    VTextField *nameArField() const { return _nameAr; }
    VTextField *symbolField() const { return _symbol; }
    VTextField *rateField() const { return _rate; }
    VTextField *decimalsField() const { return _decimals; }
    // The note on where a rate changes; none when adding or for the base currency.
    VText *rateNote() const { return _note; }

    // What "Save" does: nothing while a field fails, else the write; the sheet closes once the
    // currency is stored and stays open, with what was typed and the error, when the write fails.
    QCoro::Task<void> save();

private:
    VTextField *_code = nullptr;
    VTextField *_symbol = nullptr;
    VTextField *_rate = nullptr;
    VTextField *_decimals = nullptr;
    VText *_note = nullptr;
};

} // namespace velmora
