#pragma once

// One account of the chart, read only: its code and names, type and nature, current and opening
// balance, and whether it is a parent, a system or a default account; it leads to the account's
// form and its statement. The account is read when the screen opens, after Retry, and again when
// the user comes back from the form.

#include "core/db/tables/accounts_table.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAction;

namespace velmora {

class VButton;
class VEmptyState;
class VIconButton;
class VText;

class AccountDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit AccountDetailScreen(QString accountId, QWidget *parent = nullptr);

    const QString &accountId() const { return _id; }
    // The page showing now: the shimmer, the error block, the empty state or the account.
    QWidget *currentBody() const;
    QWidget *errorBlock() const { return _error; }
    VText *errorText() const { return _errorText; }
    VEmptyState *emptyState() const { return _empty; }
    const std::optional<Account> &shown() const { return _shown; }
    // Null for a system account and while no account shows.
    VIconButton *editAction() const;
    VButton *transactionsButton() const { return _transactions; }
    // The shown texts of the info card: code, name, the other name ("" when none), type, nature.
    QStringList infoTexts() const;
    QColor natureColor() const;
    QString currentBalanceText() const;
    QColor currentBalanceColor() const;
    QString openingBalanceText() const;
    // The indicator rows' texts, in order.
    QStringList indicators() const;

    QCoro::Task<void> openEdit();
    void openStatement();

private:
    void _showFailure(const QString &failure);
    void _showAccount(std::optional<Account> account);
    QString _displayName() const;

    QString _id;
    VIconButton *_edit = nullptr;
    QAction *_editShown = nullptr;
    QWidget *_error;
    VText *_errorText;
    VEmptyState *_empty;
    VButton *_transactions = nullptr;
    QStringList _info;
    QColor _natureColor;
    VText *_current = nullptr;
    VText *_opening = nullptr;
    QStringList _indicators;
    std::optional<Account> _shown;
};

} // namespace velmora
