#pragma once

// The four one-screen vouchers: a receipt or a payment of cash or bank (with an optional customer
// or supplier), an income and an expense. Each books two balanced lines between a source account
// (the cash box, the bank or petty cash) and a counterpart, and approves them at once when asked;
// the voucher's detail then takes the form's place.

#include "core/db/tables/accounts_table.h"
#include "features/currency/data/currency_repository.h"
#include "features/vouchers/ui/widgets/quick_voucher_sections.h"
#include "features/vouchers/ui/widgets/voucher_source_chip.h"
#include "shared/widgets/material_icon.h"

#include <QFuture>

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;

namespace velmora {

class AccountSearchField;
class AmountInputField;
class PageAppBar;
class ProviderScope;
class VButton;
class VText;
class VTextController;
class VTextField;
class VoucherCurrencyPicker;
class VoucherDateField;


// A chosen account as the form keeps it.
struct QuickFormAccount {
    QString id;
    QString name; // the display name
    QString code;
};

class QuickVoucherScreen : public QWidget {
    Q_OBJECT
public:
    QuickVoucherScreen(QuickVoucherKind kind, std::optional<QString> contactId = std::nullopt,
                       std::optional<QString> contactName = std::nullopt, QWidget *parent = nullptr);
    ~QuickVoucherScreen() override;

    QuickVoucherKind kind() const { return _kind; }
    PageAppBar *appBar() const { return _bar; }
    VButton *saveButton() const { return _save; }
    AmountInputField *amountField() const { return _amount; }
    VTextController *amountText() const { return _amountText; }
    VTextController *descriptionText() const { return _descriptionText; }
    AccountSearchField *counterpartField() const { return _counterpartField; }
    QWidget *counterpartNotice() const { return _notice; }
    bool isCounterpartLocked() const;
    QList<VoucherSourceChip *> sourceChips() const { return _chips; }
    QWidget *currencySection() const { return _currencySection; }
    VoucherCurrencyPicker *currencyPicker() const { return _currencyPicker; }
    QWidget *contactField() const;
    QString contactText() const;
    QCheckBox *approveSwitch() const { return _approve; }
    VoucherDateField *dateField() const { return _dateField; }
    QStringList sectionLabels() const;

    const std::optional<QuickFormAccount> &source() const { return _source; }
    const std::optional<QuickFormAccount> &counterpart() const { return _counterpart; }
    const std::optional<QString> &contactId() const { return _contactId; }
    const std::optional<CurrencyItem> &currency() const { return _currency; }
    bool approveNow() const { return _approveNow; }
    bool isSaving() const { return _saving; }
    QDateTime voucherDate() const { return _date; }
    void setVoucherDate(QDateTime date);

    bool canSave() const;
    int _baseScale() const;
    QCoro::Task<void> save();
    // The steps of the form, public for tests.
    QCoro::Task<void> showContactPicker();
    QCoro::Task<bool> showExpertWarning();
    void chooseSource(const Account &account);
    void clearContact();

private:
    QCoro::Task<void> _handOverToSupplierPayment(QString supplierId);
    QCoro::Task<void> _loadDefaultSourceAccount();
    QCoro::Task<void> _loadDefaultCounterpartAccount();
    QCoro::Task<void> _unlockCounterpart();
    QWidget *_buildSourceSection(QWidget *parent);
    QWidget *_buildCounterpartSection(QWidget *parent);
    void _refreshSource();
    void _refreshCounterpart();
    void _refreshContact();
    void _refreshSave();
    void _refreshApprove();
    const QuickVoucherForm &_form() const { return quickVoucherForm(_kind); }
    bool _hasContact() const { return _form().contact.has_value(); }
    bool _lockable() const { return _hasContact(); }
    bool _rtl() const;

    QuickVoucherKind _kind;
    ProviderScope *_scope;

    // The form's input; nothing of it is stored.
    VTextController *_amountText;
    VTextController *_descriptionText;
    QDateTime _date;
    std::optional<QuickFormAccount> _source;
    std::optional<QuickFormAccount> _counterpart;
    std::optional<QString> _contactId;
    std::optional<QString> _contactName;
    std::optional<CurrencyItem> _currency;
    bool _approveNow;
    bool _saving = false;
    std::optional<QString> _amountError;
    bool _counterpartUnlocked = false;

    PageAppBar *_bar;
    VButton *_save;
    AmountInputField *_amount;
    QList<VoucherSourceChip *> _chips;
    VText *_sourceLine = nullptr;
    QWidget *_notice = nullptr;
    AccountSearchField *_counterpartField = nullptr;
    QWidget *_currencySection;
    VoucherCurrencyPicker *_currencyPicker;
    VoucherContactField _contact;
    VoucherDateField *_dateField;
    VTextField *_narration;
    QCheckBox *_approve;
    QWidget *_approveIcon = nullptr;
    QStringList _sectionLabels;
};

} // namespace velmora
