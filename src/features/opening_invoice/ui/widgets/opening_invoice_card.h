#pragma once

#include "features/opening_invoice/data/opening_invoice_repository.h"

#include <QWidget>

#include <functional>

namespace velmora {

class SyncStateMark;
class VIconButton;

// One document: its number, date and sync mark, the resync button while it is not synced, and
// its status.
class OpeningInvoiceCard : public QWidget {
    Q_OBJECT
public:
    OpeningInvoiceCard(OpeningInvoice invoice, QString date, std::function<void()> onTap, std::function<void()> onResync,
                       QWidget *parent = nullptr);

    const OpeningInvoice &invoice() const { return _invoice; }
    // Null for a synced document.
    VIconButton *resyncButton() const { return _resync; }
    SyncStateMark *syncMark() const { return _mark; }
    void tap();

private:
    OpeningInvoice _invoice;
    std::function<void()> _onTap;
    VIconButton *_resync = nullptr;
    SyncStateMark *_mark = nullptr;
};

} // namespace velmora
