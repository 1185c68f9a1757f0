#pragma once

// One opening inventory document with its lines; while it is a draft it can be approved (after a
// confirmation) or cancelled from the bar at the bottom.

#include "features/opening_invoice/data/opening_invoice_repository.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/document_steps.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

class VButton;
class VText;

class OpeningInvoiceDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit OpeningInvoiceDetailScreen(QString id, QWidget *parent = nullptr);
    ~OpeningInvoiceDetailScreen() override;

    const QString &invoiceId() const { return _id; }
    bool showsLoading() const;
    bool showsNotFound() const;
    std::optional<QString> errorText() const;
    // The document shown; none while none is.
    const std::optional<OpeningInvoiceWithItems> &shown() const { return _shown; }
    // The texts of the header card and of each line card, in order.
    QStringList headerTexts() const;
    QList<QStringList> lineTexts() const;
    // Null unless a draft is shown.
    VButton *approveButton() const { return _approve; }
    VButton *cancelButton() const { return _cancel; }

    QCoro::Task<void> approve();
    QCoro::Task<void> cancel();

private:
    void _showInvoice(std::optional<OpeningInvoiceWithItems> loaded);

    QString _id;
    VText *_error = nullptr;
    QWidget *_header = nullptr;
    QList<QWidget *> _lineCards;
    VButton *_approve = nullptr;
    VButton *_cancel = nullptr;
    std::optional<OpeningInvoiceWithItems> _shown;
    DocumentSteps _steps;
};

} // namespace velmora
