#pragma once

// One account's statement: its lines with the running balance under the opening and closing
// balance and the debit and credit totals, over the date range all statements share. The
// statement is read when the screen opens and again when the range changes or Retry is pressed;
// later changes of the journal show on the next visit.

#include "features/contacts/data/statement_entry.h"

#include <QCoroTask>
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class VRetryStates;
class PageAppBar;
class ProviderScope;
class StatementEntryCard;
class VButton;
class VEmptyState;
class VIconButton;
class VText;

// The range picker's content: a calendar for the first day and one for the last, each from
// 1 January 2020 to today.
class AccountDateRangePicker : public QWidget {
    Q_OBJECT
public:
    // The chosen first and last day; none when cancelled or dismissed.
    static QCoro::Task<std::optional<std::pair<QDate, QDate>>> show(QWidget *context, std::optional<std::pair<QDate, QDate>> initial);
    static AccountDateRangePicker *open(QWidget *context, std::optional<std::pair<QDate, QDate>> initial);

    QCalendarWidget *firstCalendar() const { return _first; }
    QCalendarWidget *lastCalendar() const { return _last; }
    // Closes with the two days, earlier first.
    void accept();

private:
    AccountDateRangePicker(std::optional<std::pair<QDate, QDate>> initial, QWidget *context);
    QCalendarWidget *_first;
    QCalendarWidget *_last;
};

class AccountStatementScreen : public QWidget {
    Q_OBJECT
public:
    AccountStatementScreen(QString accountId, std::optional<QString> accountName, QWidget *parent = nullptr);

    const QString &accountId() const { return _id; }
    PageAppBar *appBar() const { return _bar; }
    VButton *rangeButton() const { return _rangeButton; }
    VIconButton *clearRangeButton() const { return _clear; }
    // The page showing now: the spinner, the error block, the empty state or the list.
    QWidget *currentBody() const;
    QWidget *loadingBlock() const;
    QWidget *errorBlock() const;
    VText *errorText() const;
    VButton *retryButton() const;
    VEmptyState *emptyState() const { return _empty; }
    // The list: the balance summary, then one card per line; only the rows in view are built.
    AdaptiveItemGridBase *content() const { return _list; }
    const std::optional<AccountStatementResult> &shown() const { return _shown; }
    // The summary's four amounts as written: opening, closing, total debit, total credit; empty
    // while the summary is out of view.
    QStringList summaryTexts() const;
    // The card of the line at that index while it is built, else null.
    StatementEntryCard *cardAt(int line) const;

    QCoro::Task<void> _pickDateRange();

private:
    void _refreshRange();
    void _showResult(AccountStatementResult result);
    QWidget *_buildSummary(const AccountStatementResult &result, QWidget *parent) const;

    QString _id;
    ProviderScope *_scope;
    PageAppBar *_bar;
    VButton *_rangeButton;
    VIconButton *_clear;
    VRetryStates *_states;
    VEmptyState *_empty;
    AdaptiveItemGridBase *_list;
    std::optional<AccountStatementResult> _shown;
    quint64 _generation = 0;
};

} // namespace velmora
