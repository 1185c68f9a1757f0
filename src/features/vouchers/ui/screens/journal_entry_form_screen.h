#pragma once

// The multi-line voucher: a journal entry, or a receipt, payment or contra voucher whose first two
// lines start on the business's default accounts. The form's state lives in the journal entry
// providers; a save makes a draft voucher, whose detail then takes the form's place.

#include "core/platform/provider_scope.h"
#include "features/vouchers/providers/journal_entry_providers.h"
#include "features/vouchers/ui/widgets/journal_form_sections.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class AccountSearchField;
class JournalLineCard;
class PageAppBar;
class VButton;
class VTextController;
class VoucherCurrencyPicker;
class VoucherDateField;
class VoucherTypeChip;


// The default-account keys a type puts on its first two lines; none for "JV" and unknown codes.
std::optional<std::pair<QString, QString>> journalDefaultAccountKeys(const QString &type);

class JournalEntryFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit JournalEntryFormScreen(QWidget *parent = nullptr);
    ~JournalEntryFormScreen() override;

    PageAppBar *appBar() const { return _bar; }
    VButton *saveButton() const { return _save; }
    const QList<VoucherTypeChip *> &typeChips() const { return _typeChips; }
    QList<VoucherTypeOption> typeOptions() const;
    const std::vector<JournalLineCard *> &lineCards() const { return _cards; }
    QWidget *notice() const { return _notice; }
    QWidget *gainLossControl() const;
    QCheckBox *bookDiffSwitch() const { return _gainLoss.bookSwitch; }
    QString gainLossBadge() const;
    QString gainLossSubtitle() const;
    AccountSearchField *diffAccountField() const { return _gainLoss.account; }
    QStringList footerTexts() const;
    QString footerDiffLine() const;
    QColor footerBadgeColor() const;
    QWidget *contactField() const;
    QString contactText() const;
    VoucherDateField *dateField() const { return _dateField; }
    VoucherCurrencyPicker *headerCurrencyPicker() const { return _currency; }
    bool isExpert() const { return _expert; }
    bool isSaving() const { return _saving; }
    bool canSave() const;

    void chooseType(const QString &code);
    void addLine();
    QCoro::Task<bool> showExpertWarning();
    QCoro::Task<void> showContactPicker();
    void clearContact();
    void setBookDifference(bool on);
    QCoro::Task<void> save();
    // Resolves once the last default-account lookup of a type has been applied.
    QCoro::Task<void> applyDefaultAccountsForType(QString type);
    QCoro::Task<void> ensureDiffDefault();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _syncCards();
    void _refresh();
    void _refreshHeaderRow();
    QCoro::Task<void> _unlockAccounts();
    bool _rtl() const;

    ProviderScope *_scope;
    std::vector<ProviderSubscription> _subscriptions;
    bool _saving = false;
    bool _expert = false;
    std::optional<QString> _autoDiffId;
    quint64 _typeGeneration = 0;

    PageAppBar *_bar;
    VButton *_save;
    QList<VoucherTypeChip *> _typeChips;
    QHBoxLayout *_headerLayout;
    VoucherDateField *_dateField;
    VTextController *_descController;
    VoucherContactField _contact;
    VoucherCurrencyPicker *_currency;
    QWidget *_notice;
    QVBoxLayout *_cardsColumn;
    std::vector<JournalLineCard *> _cards;
    JournalGainLossBox _gainLoss;
    JournalTotalsFooter _footer;
};

} // namespace velmora
