#pragma once

// The sheet in which one contact's statement filter is edited on a working copy, section by
// section (dates, kind, payment status, amounts, sort), each collapsible with a one-line summary.
// Only Apply hands the copy back; closing it any other way leaves the caller's filter as it was.
// It reads and stores nothing: the Statement tab gives it the filter and the number of lines it
// has loaded, and replaces its filter with what comes back.

#include "features/contacts/data/contact_statement_filter_state.h"
#include "shared/filters/ui/accordion_filter_sheet_of.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>
#include <utility>

class QLineEdit;

namespace velmora {

class VChip;

enum class StatementFilterSection { date, txnKind, paymentStatus, amount, sort };

class _StatementFilterSheet : public AccordionFilterSheetOf<ContactStatementFilterState, StatementFilterSection> {
    Q_OBJECT
public:
    _StatementFilterSheet(ContactStatementFilterState initial, int count, QWidget *parent = nullptr);

    // The icons of the criteria, on the sheet's sections and on the chips that name them.
    static constexpr MaterialIcon kindIcon{0xe574};    // category
    static constexpr MaterialIcon paymentIcon{0xef76}; // verified
    static constexpr MaterialIcon sortIcon{0xe164};    // sort

    void _update(ContactStatementFilterState next);
    void _reset() override;
    // The amount fields of the open amount body (null while it is closed).
    QLineEdit *minField() const;
    QLineEdit *maxField() const;
    // The chips of the open date body, presets first, Custom last (empty while it is closed).
    QList<VChip *> dateChips() const;
    QString summary(_Section section) const override;
    int count() const { return _count; }
    // Reads the amount fields' texts into the working copy, as an edit of either does.
    void _commitAmount(const QString &minText, const QString &maxText);

    // The summaries and chip texts, for the tests.
    static QString monthDay(const QDateTime &value);
    static QString dateSummary(const DateRange &range, bool arabic);
    static QString kindLabel(VoucherTxnKind kind, bool arabic);
    static QString paymentLabel(PaymentStatus status, bool arabic);
    // The bounds in whole numbers: "100<between>251", "≤ 250", "≥ 40", or nothing.
    static QString amountBounds(const AmountRange &range, const QString &between);
    static QString sortLabel(AmountSort sort, bool arabic);
    // "All time", "Today", "Month", "Last 30" from the clock's now.
    static QList<std::pair<QString, DateRange>> datePresets(const QDateTime &now, bool arabic);
    // Both without bounds, or both with both and the same first and last calendar days.
    static bool rangesMatch(const DateRange &a, const DateRange &b);
    // Both bounds and no preset matching.
    static bool customActive(const DateRange &range, const QDateTime &now);

protected:
    RowLook _rowLook(int section) const override;
    QWidget *_makeBody(int section) override;
    FilterCountSource _matchCount() override;

private:
    QWidget *_dateBody();
    QCoro::Task<void> _pickCustom();
    // Chip bodies show their new choice; the amount fields keep what is being typed.
    void _replaceChipRows();

    int _count;
    // The amount texts as typed, kept while the body is closed and opened again.
    QString _minText, _maxText;
};

// Opens the sheet with the filter in force and the number of lines loaded; the applied filter, or
// none when it was closed any other way.
QCoro::Task<std::optional<ContactStatementFilterState>> showContactStatementFilterPage(QWidget *context,
                                                                                       ContactStatementFilterState filter, int count);

} // namespace velmora
