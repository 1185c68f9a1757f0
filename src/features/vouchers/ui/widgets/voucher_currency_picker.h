#pragma once

// The currency of a voucher or of a journal line among the active currencies. The first entry is
// the base currency and stands for "no currency"; the picker takes no room at all while fewer than
// two currencies are active.
//
//     auto *currency = new VoucherCurrencyPicker(ctx.text("Currency", "العملة"), false, this);
//     currency->setOnCurrencyChanged([this](std::optional<CurrencyItem> c) { _currency = std::move(c); });

#include "features/currency/data/currency_repository.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;

namespace velmora {

class VText;

struct CurrencyPickerEntry {
    QString label;
    std::optional<QString> currencyId; // none: the base entry
};

// The base entry (labelled after the first currency marked base, "—" without one), then one entry
// per other currency in list order. A label is the code, then a blank and the symbol when it has one.
std::vector<CurrencyPickerEntry> currencyPickerEntries(const std::vector<CurrencyItem> &currencies);
// What choosing the entry with that id reports: the first listed currency with the id, unless it is
// missing or marked base (then none, as for the base entry).
std::optional<CurrencyItem> currencyPickerChoice(const std::vector<CurrencyItem> &currencies,
                                                 const std::optional<QString> &currencyId);

class VoucherCurrencyPicker : public QWidget {
    Q_OBJECT
public:
    VoucherCurrencyPicker(QString label, bool dense, QWidget *parent = nullptr);

    void setSelectedCurrencyId(std::optional<QString> id);
    std::optional<QString> selectedCurrencyId() const { return _selected; }
    void setOnCurrencyChanged(std::function<void(std::optional<CurrencyItem>)> onChanged) { _onChanged = std::move(onChanged); }

    QComboBox *comboBox() const { return _combo; }
    QStringList entryLabels() const;
    // The entry shown now.
    int shownIndex() const;
    // What picking an entry does.
    void choose(int index);

private:
    void _rebuild();

    QString _label;
    bool _dense;
    std::optional<QString> _selected;
    std::function<void(std::optional<CurrencyItem>)> _onChanged;
    std::vector<CurrencyItem> _currencies;
    std::vector<CurrencyPickerEntry> _entries;
    VText *_caption;
    QComboBox *_combo;
    bool _filling = false;
};

} // namespace velmora
