#pragma once

// Sections of the journal entry form: the type chips, the contact field, the notice over
// auto-filled accounts, the box that books the difference between debits and credits as a gain or
// a loss, and the totals footer under the list. Each hands its parts to the form, which wires them
// up; the show functions fill them in from the form's state.

#include "features/vouchers/providers/journal_entry_providers.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QDate;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmora {

class AccountSearchField;
class LabelPill;
class MaterialIconView;
class OutlinedBox;
class VText;
class VTextController;
class VoucherDateField;
class VoucherTypeChip;

// One chip of the type selector.
struct VoucherTypeOption {
    QString code;
    QString label;
    QColor color;
};

// The type chips in a row that scrolls sideways; a tap chooses the chip's type.
struct JournalTypeChips {
    QScrollArea *scroll = nullptr;
    QList<VoucherTypeChip *> chips;
};
JournalTypeChips journalTypeChips(const QList<VoucherTypeOption> &options, const std::function<void(const QString &)> &choose, QWidget *parent);

// The date and the narration: side by side on a tablet, stacked on a phone (the form sets the
// layout's direction as the window changes).
struct JournalHeaderRow {
    QWidget *row = nullptr;
    QHBoxLayout *layout = nullptr;
    VoucherDateField *date = nullptr;
};
JournalHeaderRow journalHeaderRow(VTextController *description, std::function<void(QDate)> onDate,
                                  std::function<void(const QString &)> onDescription, QWidget *parent);

// The field that opens a contact picker, with its clear button while a contact is chosen (the quick
// vouchers use it too), and the chosen contact's name or, in a faded colour, `prompt`.
struct VoucherContactField {
    OutlinedBox *box = nullptr;
    VText *value = nullptr;
    QWidget *clear = nullptr;
    QWidget *arrow = nullptr;
};
VoucherContactField voucherContactField(const QString &name, const QString &clearName, std::function<void()> pick, std::function<void()> clear,
                                        QWidget *parent);
void showVoucherContact(const VoucherContactField &field, const std::optional<QString> &id, const std::optional<QString> &name, const QString &prompt);

// The journal's optional contact: its label and its field, both added to `column`.
VoucherContactField journalContactField(QVBoxLayout *column, std::function<void()> pick, std::function<void()> clear, QWidget *parent);
void showJournalContact(const VoucherContactField &field, const std::optional<QString> &id, const std::optional<QString> &name);

// The lines' heading with its small "Add Line" button, the column the line cards go in (returned)
// and the wide "Add Line" button under it, all added to `column`.
QVBoxLayout *journalLinesSection(QVBoxLayout *column, const std::function<void()> &add, QWidget *parent);

// The warning that the accounts were filled in for the user; its text follows the layout direction.
OutlinedBox *journalAccountsNotice(QWidget *parent);

struct JournalGainLossBox {
    OutlinedBox *box = nullptr;
    MaterialIconView *icon = nullptr;
    LabelPill *badge = nullptr;
    VText *subtitle = nullptr;
    QCheckBox *bookSwitch = nullptr;
    AccountSearchField *account = nullptr;
};
JournalGainLossBox journalGainLossBox(QWidget *parent);
void showJournalGainLoss(const JournalGainLossBox &box, const JournalEntryTotals &totals, bool book, const std::optional<JournalDiffAccount> &account);

struct JournalTotalsFooter {
    OutlinedBox *footer = nullptr;
    VText *debit = nullptr;
    VText *credit = nullptr;
    LabelPill *badge = nullptr;
    QWidget *diffRow = nullptr;
    MaterialIconView *diffIcon = nullptr;
    VText *diffText = nullptr;
};
JournalTotalsFooter journalTotalsFooter(int inset, QWidget *parent);
void showJournalTotals(const JournalTotalsFooter &footer, const JournalEntryTotals &totals, bool book, const std::optional<JournalDiffAccount> &account);

} // namespace velmora
