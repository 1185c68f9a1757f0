#pragma once

// One purchase invoice of the device, live: its number, status, return state, date, sync state,
// lines, totals and notes follow the local tables. A draft is approved on the server (queued when
// the server cannot be reached), an approved invoice printed or returned. The refresh brings the
// server's invoices down again; the screen runs it by itself once when it opens on an invoice with
// no local lines.

#include "core/db/query_executor.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "features/purchase/ui/widgets/purchase_invoice_detail_cards.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

class BusyRing;
class VButton;
class VIconButton;

class PurchaseInvoiceDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit PurchaseInvoiceDetailScreen(QString invoiceId, QWidget *parent = nullptr);
    ~PurchaseInvoiceDetailScreen() override;

    const QString &invoiceId() const { return _id; }
    bool showsLoading() const;
    bool isRefreshing() const { return _refreshing; }
    bool isApproving() const { return _approving; }
    const std::optional<PurchaseInvoice> &invoice() const { return _invoice; }
    QString statusText() const { return _statusText; }
    QString returnBadgeText() const { return _returnText; }
    bool showsPendingSync() const { return _pendingSync; }
    bool showsNoLines() const { return _noLines; }
    // "name[ (variant)] — quantity × price — total" per line, in order.
    QStringList lineTexts() const { return _lineTexts; }
    using TotalRow = InvoiceTotalRow;
    const std::vector<TotalRow> &totalRows() const { return _totals; }
    VButton *returnButton() const { return _returnButton; }
    VButton *printButton() const { return _printButton; }
    VButton *approveButton() const { return _approveButton; }
    VButton *refreshLinesButton() const { return _refreshLines; }

    QCoro::Task<void> _forceRefresh();
    QCoro::Task<void> _approveInvoice();
    QCoro::Task<void> _printInvoice();
    void _openReturn();

    // How far a drag down from the top of the list must go to refresh.
    static constexpr int pullToRefreshDistance = 80;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watch();
    void _rebuild();
    QCoro::Task<void> _refreshIfNeeded();
    QCoro::Task<void> _resolveNames(int generation);
    void _setRefreshing(bool refreshing);
    void _snack(const QString &message, bool ok, int durationMs);

    QString _id;
    WatchSubscription _rowWatch;
    WatchSubscription _linesWatch;
    std::optional<PurchaseInvoice> _invoice;
    std::vector<PurchaseInvoiceItem> _lines;
    std::vector<std::pair<QString, std::optional<QString>>> _names; // by line; empty while read
    int _linesGeneration = 0;
    bool _refreshing = false;
    bool _approving = false;
    std::optional<QPoint> _pullFrom; // a press at the top of the list, while it may become a pull

    QString _statusText, _returnText;
    bool _pendingSync = false;
    bool _noLines = false;
    QStringList _lineTexts;
    std::vector<TotalRow> _totals;

    VIconButton *_refreshButton = nullptr;
    BusyRing *_refreshRing = nullptr;
    QPointer<VButton> _returnButton;
    QPointer<VButton> _printButton;
    QPointer<VButton> _approveButton;
    QPointer<VButton> _refreshLines;
};

} // namespace velmora
