#pragma once

// One line of a statement in a list: what kind of voucher it was, when and under which number,
// its description, the amount in the colour of its effect and the running balance without its
// sign. A line that names its voucher ends in a chevron and opens that voucher on a tap; a line
// without one (every line an account statement or the server gives) opens nothing.

#include "features/contacts/data/statement_entry.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class AppLocalizations;
class MaterialIconView;
class LabelPill;
class VText;

class StatementEntryCard : public QWidget {
    Q_OBJECT
public:
    explicit StatementEntryCard(StatementEntry entry, QWidget *parent = nullptr);

    // "Sale" / "فاتورة بيع" and the like by the type code in upper case; any other code as stored.
    static QString typeLabel(const QString &voucherType, bool arabic);
    // An invoice: the effect says so, or the line has a debit.
    static bool readsAsInvoice(const StatementEntry &entry);
    // The amount when the line carries one, else its debit when it reads as an invoice and its
    // credit otherwise.
    static double shownAmount(const StatementEntry &entry);

    const StatementEntry &entry() const { return _entry; }
    bool isTappable() const { return _entry.voucherId.has_value(); }
    // Replaces what a tap on a line with a voucher does (the voucher's detail by default).
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void tap();

    QString titleText() const;
    QString badgeText() const;
    QString subtitleText() const;
    // Empty when no description shows.
    QString descriptionText() const;
    QString amountText() const;
    QColor amountColor() const;
    QString balanceText() const;
    bool showsChevron() const;
    QColor iconColor() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    StatementEntry _entry;
    std::function<void()> _onTap;
    MaterialIconView *_icon;
    VText *_title;
    LabelPill *_badge;
    VText *_subtitle;
    VText *_description;
    VText *_amount;
    VText *_balance;
    MaterialIconView *_chevron;
};

} // namespace velmora
