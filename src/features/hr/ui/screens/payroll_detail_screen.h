#pragma once

// One payroll with its figures and its items: approving a draft, and paying an approved payroll
// whole or item by item. A tap on an item opens that employee's payslip.

#include "features/hr/data/payroll_repository.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <QCoroTask>
#include "features/hr/ui/widgets/hr_page_parts.h"

#include <QWidget>

#include <functional>


namespace velmora {

class VButton;
class VStatusBadge;
class VText;

// A figure of the payroll: its value in bold in its colour over its label.
class PayrollSummaryTile : public QWidget {
    Q_OBJECT
public:
    PayrollSummaryTile(QWidget *parent = nullptr);

    void set(const QString &label, const QString &value, QColor color);
    QString label() const;
    QString value() const;

private:
    VText *_value;
    VText *_label;
};

class PayrollDetailScreen : public HrDetailPage {
    Q_OBJECT
public:
    explicit PayrollDetailScreen(QString payrollId, QWidget *parent = nullptr);

    const QString &payrollId() const { return _payrollId; }
    QString periodText() const;
    QString referenceText() const;
    VStatusBadge *badge() const { return _badge; }
    // Total, paid and pending.
    PayrollSummaryTile *totalTile() const { return _total; }
    PayrollSummaryTile *paidTile() const { return _paid; }
    PayrollSummaryTile *pendingTile() const { return _pending; }
    // Shown only while they apply.
    VButton *approveButton() const { return _approve; }
    VButton *markAllPaidButton() const { return _markAll; }
    AdaptiveItemGrid<PayrollItemWithEmployee> *items() const { return _items; }

private:
    void _refresh() override;
    void _retranslate() override;
    QCoro::Task<void> _approvePayroll();
    QCoro::Task<void> _markAllPaid();
    QCoro::Task<void> _markItemPaid(QString itemId);
    // Asks, runs the repository call, reads the payroll again and says it is done.
    QCoro::Task<void> _confirmAndRun(QString title, QString message, QString done,
                                     std::function<QCoro::Task<void>(std::shared_ptr<PayrollRepository>)> call);
    void _openPayslip(const QString &contactId);

    QString _payrollId;
    QString _status;
    QWidget *_content;
    VText *_period;
    VText *_reference;
    VStatusBadge *_badge;
    PayrollSummaryTile *_total;
    PayrollSummaryTile *_paid;
    PayrollSummaryTile *_pending;
    VButton *_approve;
    VButton *_markAll;
    AdaptiveItemGrid<PayrollItemWithEmployee> *_items;
};

} // namespace velmora
