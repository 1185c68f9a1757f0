#pragma once

// Under a contact's statement Filter button: one removable chip per criterion of the filter that
// is set, then "Clear all". It holds no state: each tap hands the changed filter to its action.
// The empty filter draws nothing.

#include "features/contacts/data/contact_statement_filter_state.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace velmora {

class VText;

// One criterion: its icon, its label (cut at 200 wide) and a round remove button; only the button
// reacts to taps.
class _StatementCriterionChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 200;
    _StatementCriterionChip(QString key, MaterialIcon icon, QString label, std::function<void()> onRemove, QWidget *parent = nullptr);
    QString key() const { return _key; }
    QString label() const { return _label; }
    QToolButton *removeButton() const { return _remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _key;
    QString _label;
    QToolButton *_remove;
};

// "Clear all": a tap anywhere on it clears the whole filter.
class _StatementClearAllChip : public VTapArea {
    Q_OBJECT
public:
    _StatementClearAllChip(QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
};

class ContactStatementActiveChips : public QWidget {
    Q_OBJECT
public:
    ContactStatementActiveChips(ContactStatementFilterState filter, std::function<void(ContactStatementFilterState)> onChange,
                                QWidget *parent = nullptr);

    void setFilter(ContactStatementFilterState filter);
    const ContactStatementFilterState &filter() const { return _filter; }
    QList<_StatementCriterionChip *> chips() const { return _chips; }
    _StatementClearAllChip *clearAllChip() const { return _clearAll; }
    // The labels of the criterion chips, in order.
    QStringList labels() const;

    // The amount chip's text: "100 – 251", "≤ 250", "≥ 40" (no decimals, rounded).
    static QString amountLabel(const AmountRange &range);
    static QString kindLabel(VoucherTxnKind kind, bool arabic);

private:
    void _rebuild();

    ContactStatementFilterState _filter;
    std::function<void(ContactStatementFilterState)> _onChange;
    QWidget *_strip = nullptr;
    QHBoxLayout *_row = nullptr;
    QList<_StatementCriterionChip *> _chips;
    _StatementClearAllChip *_clearAll = nullptr;
};

} // namespace velmora
