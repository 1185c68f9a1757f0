#pragma once

// The frame both purchase filter sheets share: the header with the number of active groups, one
// card of criterion rows that open and close, and the footer whose Apply counts what the edited
// filter would match. The sheet works on a copy of the list's filter: Apply ends it with the copy,
// the close button or a dismissal end it with nothing, Reset empties the copy and keeps the sheet
// open. A row's body exists only while the row is open (a row may keep its body), so reopening a
// row fills it from the copy anew.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "shared/widgets/material_icon.h"

#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class FilterAccordionRow;
class FilterGroupedCard;
class FilterSheetFooter;
class FilterSheetHeader;

class PurchaseFilterSheetBase : public QWidget {
    Q_OBJECT
public:
    ~PurchaseFilterSheetBase() override;

    int rowCount() const { return int(_rows.size()); }
    FilterAccordionRow *row(int section) const;
    // The body of an open row, or of a row that keeps its body; null otherwise.
    QWidget *body(int section) const;
    bool isOpen(int section) const;
    // Opens the row when it is closed and closes it when it is open.
    void toggle(int section);
    FilterSheetHeader *header() const { return _header; }
    FilterSheetFooter *footer() const { return _footer; }

    // The footer's actions.
    void reset();
    void apply();
    // The header's close button: the sheet ends without a result.
    void closeSheet();

protected:
    struct RowSpec {
        MaterialIcon icon;
        const char *english;
        const char *arabic;
        // Kept while the row is closed: its fields belong to the sheet.
        bool keepBody = false;
    };

    PurchaseFilterSheetBase(std::shared_ptr<AppDatabase> db, bool rtl, QWidget *parent);
    // Called once by the sheet's constructor, when its hooks can run.
    void build(const char *titleEnglish, const char *titleArabic, std::vector<RowSpec> rows);

    virtual QWidget *makeBody(int section) = 0;
    // Shows the pending filter in a body made by makeBody.
    virtual void showInBody(int section, QWidget *body) = 0;
    virtual QString summaryOf(int section) const = 0;
    // The row icon's colour; none: the theme's primary colour.
    virtual std::optional<QColor> iconColorOf(int) const { return std::nullopt; }
    virtual int pendingActiveCount() const = 0;
    virtual bool pendingIsEmpty() const = 0;
    virtual WatchSubscription watchPendingCount(std::function<void(int)> onCount) = 0;
    // Makes the pending filter the default one and empties the fields the sheet owns.
    virtual void resetPending() = 0;
    virtual std::any pendingResult() const = 0;

    // After every change of the pending filter: the badge, the summaries, the open bodies, Reset and
    // the count follow.
    void pendingChanged();
    bool rtl() const { return _rtl; }
    QString text(const char *english, const char *arabic) const;
    // Today by the scope's clock, for "Today" and "This month" in the summaries.
    QDate today() const;
    const std::shared_ptr<AppDatabase> &database() const { return _db; }

private:
    struct Row {
        RowSpec spec;
        FilterAccordionRow *widget = nullptr;
        QWidget *body = nullptr;
        bool open = false;
        std::optional<QColor> color;
    };
    FilterAccordionRow *_makeRow(int section);
    void _subscribeCount();

    std::shared_ptr<AppDatabase> _db;
    bool _rtl;
    std::vector<Row> _rows;
    FilterSheetHeader *_header = nullptr;
    FilterGroupedCard *_card = nullptr;
    QVBoxLayout *_cardRows = nullptr;
    FilterSheetFooter *_footer = nullptr;
    WatchSubscription _count;
};

} // namespace velmora
