#pragma once

// One customer, supplier or employee: who it is, where its account stands and how fresh that
// figure is, the buttons to take or make a payment, and three tabs with its statement, its sales
// orders and its purchases. The header scrolls away with the content while the tab bar stays
// pinned at the top. Export stays disabled until both the statement and the balance have values.

#include "core/db/tables/contacts_table.h"
#include "features/contacts/data/statement_entry.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velmora {

class ContactBalanceBox;
class PageAppBar;
class ProviderScope;
class VButton;
class VEmptyState;
class VIconButton;
class VText;
class _OrdersTab;
class _PurchaseOrdersTab;
class _StatementTab;

class ContactDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit ContactDetailScreen(QString contactId, QWidget *parent = nullptr);

    VIconButton *exportAction() const { return _export; }
    VIconButton *editAction() const { return _edit; }
    // "loading", "error", "empty" or "contact".
    QString stateName() const;
    QString errorText() const;
    VButton *retryButton() const { return _retry; }
    const std::optional<Contact> &contact() const { return _contact; }

    // The header, once the contact is shown.
    QString avatarText() const { return _avatarText; }
    QStringList badgeTexts() const { return _badgeTexts; }
    QStringList detailTexts() const { return _detailTexts; }
    // Whether the balance box shows (none while it failed), and its texts.
    bool showsBalance() const;
    bool balanceLoading() const { return _balanceLoading; }
    QString balanceAmountText() const { return _balanceAmount; }
    QString balanceLabelText() const { return _balanceLabel; }
    QColor balanceColor() const { return _balanceColor; }
    QString freshnessText() const { return _freshness; }
    QString waitingText() const { return _waiting; }
    // Both the balance and the statement have come (with a value or a failure).
    bool figuresSettled() const { return !_balanceLoading && _statementDone; }
    VButton *receiveButton() const { return _receive; }
    VButton *makeButton() const { return _make; }
    QTabBar *tabBar() const { return _tabs; }
    _StatementTab *statementTab() const { return _statementTab; }
    _OrdersTab *ordersTab() const { return _ordersTab; }
    _PurchaseOrdersTab *purchasesTab() const { return _purchasesTab; }

    void openEdit();
    void openPayment(bool receive);
    QCoro::Task<void> openExport();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _showContact(std::optional<Contact> contact);
    void _buildBody();
    void _refreshBalance();
    void _refreshExport();
    void _fitPages();

    QString _id;
    quint64 _balanceGeneration = 0, _statementGeneration = 0, _updatedGeneration = 0;
    std::optional<Contact> _contact;
    std::optional<ContactBalanceSummary> _balance;
    bool _balanceLoading = true;
    bool _balanceFailed = false;
    std::optional<std::vector<StatementEntry>> _entries;
    bool _statementDone = false;
    std::optional<QDateTime> _updated;
    bool _online = true;
    QString _avatarText;
    QStringList _badgeTexts, _detailTexts;
    QString _balanceAmount, _balanceLabel, _freshness, _waiting;
    QColor _balanceColor;

    VIconButton *_export = nullptr;
    VIconButton *_edit = nullptr;
    QWidget *_error = nullptr;
    VText *_errorLabel = nullptr;
    VButton *_retry = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_loaded = nullptr;
    ContactBalanceBox *_balanceBox = nullptr;
    VButton *_receive = nullptr;
    VButton *_make = nullptr;
    QTabBar *_tabs = nullptr;
    QStackedWidget *_pages = nullptr;
    _StatementTab *_statementTab = nullptr;
    _OrdersTab *_ordersTab = nullptr;
    _PurchaseOrdersTab *_purchasesTab = nullptr;
};

} // namespace velmora
