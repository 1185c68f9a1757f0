#pragma once

// One line of the journal entry form: its account, its debit or its credit (typing an amount on
// one side empties the other), an optional line currency converted to the base currency, a
// description and a cost centre. Every change goes straight into the form's lines at the card's
// position. A card edits whatever line is at its position, so it follows a line that changes under
// it, without overwriting the field the user is typing in.

#include "features/vouchers/providers/journal_entry_providers.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;

namespace velmora {

class AccountSearchField;
class ClockTimer;
class VButton;
class VText;
class VTextField;
class VIconButton;
class VoucherCurrencyPicker;

// The amount a side's field shows: 0 when the side holds nothing, else the base amount, or the
// amount in the line's currency for a line that has one.
Money journalFieldAmount(const JournalEntryLine &line, bool debitSide);
// The field's text for an amount: empty for 0, else its decimal with the places it has, a whole
// number with ".0" after it.
QString journalFieldText(Money amount);
// What a typed amount counts as: the text without commas and blanks, read as a decimal number
// rounded once to `scale` places (the currency's it is typed in); 0 for anything that is not such
// a number.
Money parseJournalAmount(const QString &text, int scale);
// Why a typed amount is not taken at the currency's places (not a number, a place more than it
// keeps, past the largest amount), or none.
std::optional<QString> journalAmountError(const QString &text, int scale, bool english);

// The cost centre of a line among the active ones; not shown while they load, when their read
// fails, and when there is none.
class CostCenterDropdown : public QWidget {
    Q_OBJECT
public:
    explicit CostCenterDropdown(QWidget *parent = nullptr);

    void setSelected(std::optional<QString> costCenterId);
    // Called with the chosen centre's local id, or none for "---".
    void setOnChanged(std::function<void(std::optional<QString>)> onChanged) { _onChanged = std::move(onChanged); }
    QComboBox *comboBox() const { return _combo; }
    QStringList entryLabels() const;
    int shownIndex() const;
    bool isOffered() const { return !isHidden(); }
    void choose(int index);

private:
    void _rebuild();

    std::optional<QString> _selected;
    std::function<void(std::optional<QString>)> _onChanged;
    std::vector<CostCenter> _centres;
    bool _filling = false;
    QComboBox *_combo;
};

class JournalLineCard : public QWidget {
    Q_OBJECT
public:
    // `onAccountTap`, when given, locks the account field: a tap runs it and opens no picker.
    JournalLineCard(int index, JournalEntryLine line, bool removable, std::function<void()> onAccountTap,
                    QWidget *parent = nullptr);
    ~JournalLineCard() override;

    int index() const { return _index; }
    const JournalEntryLine &line() const { return _line; }
    // The form's line at this position has changed (or the card shows another line now).
    void setLine(JournalEntryLine line, bool removable, std::function<void()> onAccountTap);

    AccountSearchField *accountField() const { return _account; }
    VTextField *debitField() const { return _debit; }
    VTextField *creditField() const { return _credit; }
    VTextField *descriptionField() const { return _desc; }
    VoucherCurrencyPicker *currencyPicker() const { return _currency; }
    CostCenterDropdown *costCenterDropdown() const { return _costCenter; }
    VIconButton *removeButton() const { return _remove; }
    bool isCurrencyRowShown() const;
    // "≈ 187.50 SAR"; empty while not shown.
    QString conversionHint() const;
    bool isDebitEditing() const { return _debitEditing; }
    bool isCreditEditing() const { return _creditEditing; }

    // What the field changes run; public for the form's tests.
    void onDebitChanged(const QString &text) { _onAmountChanged(true, text); }
    void onCreditChanged(const QString &text) { _onAmountChanged(false, text); }
    void onCurrencyChanged(std::optional<CurrencyItem> currency);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _updateLine(const JournalEntryLine::Changes &changes);
    void _store(JournalEntryLine next);
    void _onAmountChanged(bool debitSide, const QString &text);
    void _refreshCurrencyRow();
    void _applyLock(std::function<void()> onAccountTap);
    void _setEditing(bool debitSide, bool editing);
    // The places amounts are typed with: the line currency's, else the base currency's.
    int _baseScale() const;
    int _typedScale() const;

    int _index;
    JournalEntryLine _line;
    bool _debitEditing = false;
    bool _creditEditing = false;
    std::vector<CurrencyItem> _currencies; // the active ones
    QString _baseSymbol;
    VText *_badge;
    VIconButton *_remove;
    AccountSearchField *_account;
    VTextField *_debit;
    VTextField *_credit;
    QWidget *_currencyRow;
    VoucherCurrencyPicker *_currency;
    VText *_hint;
    VTextField *_desc;
    CostCenterDropdown *_costCenter;
    ClockTimer *_debitTimer;
    ClockTimer *_creditTimer;
};

} // namespace velmora
