#pragma once

#include "core/utils/money.h"

// One voucher with its lines, where a draft is approved or deleted and an approved voucher
// reversed. The voucher is read when the screen opens, again after an approval or a reversal, and
// again whenever its stored row changes (the push or the pull numbering, approving or syncing it).

#include "features/vouchers/data/voucher_repository.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace velmora {

class VButton;
class VEmptyState;
class VText;
class VoucherActionButtons;
class VoucherReversalLinkBanner;

// Debit and credit totals of the lines, each line taken to the base currency's places as the store
// takes it and added exactly; balanced when the two are equal.
struct VoucherLineTotals {
    Money debit;
    Money credit;
    bool balanced = true;
};
VoucherLineTotals voucherLineTotals(const std::vector<VoucherItem> &items, int scale = Money::kDefaultScale);

class VoucherDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit VoucherDetailScreen(QString voucherId, QWidget *parent = nullptr);
    ~VoucherDetailScreen() override;

    const QString &voucherId() const { return _id; }
    // The page showing now: the shimmer, the error block, the empty state or the voucher.
    QWidget *currentBody() const;
    QWidget *errorBlock() const { return _error; }
    VEmptyState *emptyState() const { return _empty; }
    const std::optional<VoucherWithItems> &shown() const { return _shown; }
    VoucherActionButtons *actionButtons() const { return _actions; }
    VoucherReversalLinkBanner *banner() const { return _banner; }
    bool isLoading() const { return _isLoading; }
    // The label texts of the head, in order ("Approved", "Reversal Entry").
    QStringList headLabels() const;
    // The value of a details row by its label (the text, or a label's text), empty when the row is
    // not shown.
    QString infoValue(const QString &label) const;
    QString itemsTitle() const;
    // One entry per line: account, debit text, credit text, description ("" when none shown).
    QList<QStringList> itemRows() const;
    QStringList totalsTexts() const;
    QColor totalsColor() const;

    QCoro::Task<void> handleApprove();
    QCoro::Task<void> handleReverse();
    QCoro::Task<void> handleDelete();

private:
    enum class Action { approve, reverse, remove };
    QCoro::Task<void> _run(Action action);
    void _showVoucher(std::optional<VoucherWithItems> voucher);
    void _rebuildActions();

    QString _id;
    QWidget *_error;
    VText *_errorText;
    VEmptyState *_empty;
    QVBoxLayout *_actionsHolder = nullptr;
    VoucherActionButtons *_actions = nullptr;
    VoucherReversalLinkBanner *_banner = nullptr;
    QList<QWidget *> _headBadges;
    QList<std::pair<QString, QWidget *>> _infoRows; // a text or a label
    VText *_itemsTitle = nullptr;
    QList<QStringList> _itemRows;
    QList<VText *> _totals;
    std::optional<VoucherWithItems> _shown;
    bool _isLoading = false;
};

} // namespace velmora
