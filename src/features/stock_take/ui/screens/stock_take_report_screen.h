#pragma once

// The outcome of one stock take, read once: its header, the item counts with the surplus and
// shortage totals, and the lines (all, matched, or with a variance) as cards on a phone and as a
// table on a tablet. Nothing here changes anything.

#include "core/platform/provider_scope.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/ui/widgets/stock_take_report_body.h"
#include "shared/widgets/document_frame.h"

#include <QString>

#include <optional>

namespace velmora {

class VEmptyState;
class VText;

class StockTakeReportScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit StockTakeReportScreen(QString stockTakeId, QWidget *parent = nullptr);
    ~StockTakeReportScreen() override;

    bool showsLoading() const;
    QString errorText() const;
    bool showsNoData() const;
    // The report shown, in place of the frame's column: it scrolls by itself.
    StockTakeReportBody *body() const { return _report; }
    const QString &view() const { return _view; }
    void setView(const QString &view);

private:
    void _show(std::optional<StockTakeWithItems> take);

    QString _id;
    VText *_error = nullptr;
    VEmptyState *_none = nullptr;
    StockTakeReportBody *_report = nullptr;
    QString _view = QStringLiteral("all");
};

} // namespace velmora
