#pragma once

// One transfer with its items, and the step its status allows: confirm a draft, receive a transfer
// in transit, or cancel either, each after a confirmation. It follows the tables, so a step, a push
// or a pull shows as soon as it lands.

#include "core/db/tables/stock_transfers_table.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/document_steps.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class QHBoxLayout;

namespace velmora {

class TransferHeaderCard;
class VButton;
class VText;

class StockTransferDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    enum class Step { confirm, receive, cancel };

    explicit StockTransferDetailScreen(QString transferId, QWidget *parent = nullptr);
    ~StockTransferDetailScreen() override;

    const QString &transferId() const { return _id; }
    const std::optional<StockTransfer> &transfer() const { return _transfer; }
    bool showsNoData() const;
    QString noDataText() const;
    bool showsLoading() const;
    QString errorText() const;
    // What the header shows.
    QString numberText() const;
    QString statusText() const;
    QString fromText() const;
    QString toText() const;
    bool showsPlaceholderLine() const;
    // "name × quantity" per item row.
    QStringList itemTexts() const;
    QString notesText() const;
    // The action bar's buttons: none for a received or cancelled transfer (and any other status).
    VButton *primaryButton() const { return _primary; }
    VButton *cancelButton() const { return _cancel; }
    bool isBusy() const { return _steps.busy(); }

    // Asks, then runs the step; nothing while another step runs or is being asked about.
    QCoro::Task<void> runStep(Step step);

private:
    void _showTransfer();
    void _showItems();
    void _applyBusy();

    QString _id;
    VText *_error = nullptr;
    VText *_none = nullptr;
    QHBoxLayout *_actionRow = nullptr;
    std::optional<StockTransfer> _transfer;
    DocumentSteps _steps;

    // Parts of the content, rebuilt with it.
    TransferHeaderCard *_header = nullptr;
    QWidget *_items = nullptr;
    QStringList _itemTexts;
    VText *_notes = nullptr;
    VButton *_primary = nullptr;
    VButton *_cancel = nullptr;
};

} // namespace velmora
