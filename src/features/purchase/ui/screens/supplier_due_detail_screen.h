#pragma once

// One supplier's account as the journal records it: the outstanding balance, then every approved
// line on the payables account, newest first, each with the balance that stood after it in the
// whole history (whatever the filter hides or however it orders them). A line opens its voucher;
// the floating button pays the supplier through its open invoices. Read afresh on every visit, on
// F5 and after a payment made here.

#include "features/purchase/data/supplier_detail_filter_state.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/supplier_transaction_row.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QList>

#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class FilterAppBarAction;
class SupplierBalanceBox;
class VButton;
class VEmptyState;
class VLoadingShimmer;
class VText;

class SupplierDueDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    SupplierDueDetailScreen(QString contactId, std::optional<QString> name, QWidget *parent = nullptr);
    ~SupplierDueDetailScreen() override;

    const QString &contactId() const { return _contactId; }
    const SupplierDetailFilterState &filter() const { return _filter; }
    FilterAppBarAction *filterAction() const { return _filterAction; }
    VButton *payButton() const { return _pay; }
    VButton *retryButton() const { return _retry; }
    // Null while the balance loads or could not be read.
    QWidget *balancePanel() const;
    QString balanceText() const;
    QString balanceTag() const;
    QColor balanceColor() const;
    bool showsLoading() const;
    bool showsError() const;
    // The empty state's title while it shows, else empty.
    QString emptyTitle() const;
    QList<SupplierTransactionRow *> rows() const;

    void _applyFilter(SupplierDetailFilterState filter);
    void openFilter();
    QCoro::Task<void> pay();
    // Reads the lines and the balance again.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _showLines();
    void _placePayButton();

    QString _contactId;
    std::optional<QString> _name;
    SupplierDetailFilterState _filter;
    std::optional<std::vector<SupplierTransaction>> _lines;
    std::vector<SupplierTransactionWithBalance> _withBalances;
    bool _linesFailed = false;

    FilterAppBarAction *_filterAction = nullptr;
    VButton *_pay = nullptr;
    SupplierBalanceBox *_balance = nullptr;
    QWidget *_header = nullptr;
    QList<VText *> _headerTexts;
    QStackedWidget *_states = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    QWidget *_errorBlock = nullptr;
    VText *_errorTitle = nullptr;
    VButton *_retry = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
};

} // namespace velmora
