#pragma once

// The full-page form that records a payment to a supplier tied to no invoice: the supplier, what it
// is owed, the amount, the paying account (one of the default cash, bank and petty-cash accounts),
// the date and the narration. The store records it as a cash payment and sends or queues it; the
// form then goes back.

#include "core/db/tables/accounts_table.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/query_executor.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/supplier_picker_sheet.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class ContactRepository;
template <typename T> class AdaptiveItemGrid;
class SupplierBalanceBox;
class TapBox;
class VButton;
class VChip;
class VIconButton;
class VSearchBar;
class VText;
class VTextController;
class AmountInputField;
class VTextField;

class SupplierPaymentScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit SupplierPaymentScreen(QWidget *parent = nullptr);
    ~SupplierPaymentScreen() override;

    // The three places of the account chips, in their order.
    enum AccountSlot { cashSlot = 0, bankSlot = 1, pettyCashSlot = 2 };

    VButton *saveButton() const { return _saveButton; }
    TapBox *supplierBox() const { return _supplierBox; }
    VText *supplierText() const { return _supplierText; }
    // Null while no supplier is chosen.
    VIconButton *clearSupplierButton() const { return _clearSupplier; }
    // Null while no supplier is chosen or its balance could not be read.
    QWidget *balancePanel() const;
    AmountInputField *amountField() const { return _amountField; }
    // The chip of a slot; null while its account loads or when there is none.
    VChip *accountChip(AccountSlot slot) const { return _chips[slot]; }
    // The short bar shown in a slot while its account loads; null otherwise.
    QWidget *accountLoadingBar(AccountSlot slot) const { return _loadingBars[slot]; }
    // Null while no account is chosen.
    VText *accountLine() const { return _accountLine; }
    TapBox *dateBox() const { return _dateBox; }
    VText *dateText() const { return _dateText; }
    VTextField *narrationField() const { return _narrationField; }
    QCheckBox *approveSwitch() const { return _approve; }

    QString supplierId() const { return _supplierId; }
    QString supplierName() const { return _supplierName; }
    QString accountId() const { return _accountId; }
    QString accountName() const { return _accountName; }
    QDateTime paymentDate() const { return _paymentDate; }
    bool approveImmediately() const { return _approveImmediately; }
    bool isSaving() const { return _saving; }

    void chooseSupplier(const QString &id, const QString &name);
    void clearSupplier();
    // The chip's tap: the account becomes the paying one.
    void chooseAccount(const Account &account);
    // The account's name as this form shows it: the Arabic name in a right-to-left layout when the
    // account has one.
    QString shownAccountName(const Account &account) const;

    // The days the date picker offers.
    static QDate firstSelectableDay() { return QDate(2020, 1, 1); }
    static QDate lastSelectableDay(const QDate &today) { return today.addDays(365); }
    // A day picked: it becomes the payment date, at midnight.
    void setPaymentDay(const QDate &day);

    bool _canSave() const;
    QCoro::Task<void> _loadDefaultPaymentAccount();
    QCoro::Task<void> _showSupplierPicker();
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _save();

private:
    enum class Loading { loading, ready, failed };
    struct SlotState {
        Loading loading = Loading::loading;
        std::optional<Account> account;
    };

    void _buildBody();
    void _retranslate();
    void _refreshSaveButton();
    void _refreshSupplier();
    void _refreshAccounts();
    void _refreshDate();
    QCoro::Task<void> _loadSlot(int slot);
    void _toast(const QString &message, bool ok);

    VTextController *_amount;
    VTextController *_narration;
    QString _supplierId;
    QString _supplierName;
    QString _accountId;
    QString _accountName;
    QString _accountCode;
    QDateTime _paymentDate;
    bool _approveImmediately = false;
    bool _saving = false;
    std::array<SlotState, 3> _slots;

    VButton *_saveButton = nullptr;
    QWidget *_form = nullptr;
    TapBox *_supplierBox = nullptr;
    VText *_supplierText = nullptr;
    VIconButton *_clearSupplier = nullptr;
    SupplierBalanceBox *_balanceBox = nullptr;
    AmountInputField *_amountField = nullptr;
    QWidget *_chipsHolder = nullptr;
    std::array<VChip *, 3> _chips{};
    std::array<QWidget *, 3> _loadingBars{};
    QWidget *_accountLineHolder = nullptr;
    VText *_accountLine = nullptr;
    TapBox *_dateBox = nullptr;
    VText *_dateText = nullptr;
    VTextField *_narrationField = nullptr;
    QCheckBox *_approve = nullptr;
    QWidget *_approveIcon = nullptr;
};

} // namespace velmora
