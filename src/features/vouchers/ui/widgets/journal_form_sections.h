#pragma once

// Sections of the journal entry form: the box that books the difference between debits and credits
// as a gain or a loss, and the totals footer under the list. Each hands its parts to the form,
// which fills them in and wires them up.

class QCheckBox;
class QWidget;

namespace velmora {

class AccountSearchField;
class LabelCapsule;
class MaterialIconView;
class OutlinedBox;
class VText;

struct JournalGainLossBox {
    OutlinedBox *box = nullptr;
    MaterialIconView *icon = nullptr;
    LabelCapsule *badge = nullptr;
    VText *subtitle = nullptr;
    QCheckBox *bookSwitch = nullptr;
    AccountSearchField *account = nullptr;
};
JournalGainLossBox journalGainLossBox(QWidget *parent);

struct JournalTotalsFooter {
    OutlinedBox *footer = nullptr;
    VText *debit = nullptr;
    VText *credit = nullptr;
    LabelCapsule *badge = nullptr;
    QWidget *diffRow = nullptr;
    MaterialIconView *diffIcon = nullptr;
    VText *diffText = nullptr;
};
JournalTotalsFooter journalTotalsFooter(int inset, QWidget *parent);

} // namespace velmora
