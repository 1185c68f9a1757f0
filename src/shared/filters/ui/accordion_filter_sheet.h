#pragma once

// A filter sheet whose rows are rebuilt rather than edited: the header with the title and the
// pending filter's count, the scrolling card of criterion rows (a row is made anew when it opens or
// closes, and an open chip row when the pending filter changes, so it shows the new choice), and a
// footer made anew after each change so that Reset is offered only while something is set. A
// sheet of this kind says how each row looks, what its body holds, what it summarises and what
// Reset and Apply do with its working copy of the filter.

#include "shared/filters/ui/filter_sheet_frame.h"

#include <QMargins>
#include <QWidget>

#include <any>
#include <map>
#include <optional>
#include <set>

namespace velmora {

class FilterAccordionRow;
class FilterGroupedCard;
class FilterSheetFooter;
class FilterSheetHeader;

class AccordionFilterSheet : public QWidget {
    Q_OBJECT
public:
    bool isOpen(int section) const { return _open.count(section) > 0; }
    FilterAccordionRow *row(int section) const;
    FilterSheetHeader *header() const { return _header; }
    FilterSheetFooter *footer() const { return _footer; }

protected:
    struct Look {
        QString title;
        int sections = 0;
        // A line between the header and the rows.
        bool divider = false;
        QMargins margins = QMargins(16, 4, 16, 12);
    };
    struct RowLook {
        MaterialIcon icon;
        std::optional<QColor> tint;
        QString title;
        QString name;
    };

    // Speaks the language of the widget it is opened over.
    explicit AccordionFilterSheet(QWidget *parent);
    // Called by the sheet's constructor once its working copy is set.
    void _build(const Look &look);

    // Opens the row when it is closed and closes it when it is open.
    void _toggleSection(int section);
    void _replaceRow(int section);
    // After every change of the working copy: the summaries, the header's count and the footer.
    void _showPending();
    // Ends the sheet with what its caller awaits; an empty value: closed without a filter.
    void _finish(std::any result);

    virtual RowLook _rowLook(int section) const = 0;
    virtual QWidget *_makeBody(int section) = 0;
    virtual QString _summaryOf(int section) const = 0;
    virtual int _pendingCount() const = 0;
    virtual bool _pendingEmpty() const = 0;
    // What Apply counts; none: Apply shows no number.
    virtual FilterCountSource _matchCount() { return {}; }
    virtual void _resetTapped() = 0;
    virtual void _applyTapped() = 0;

private:
    FilterAccordionRow *_makeRow(int section);
    void _replaceFooter();

    int _sections = 0;
    std::set<int> _open;
    std::map<int, FilterAccordionRow *> _rows;
    FilterSheetHeader *_header = nullptr;
    FilterGroupedCard *_card = nullptr;
    FilterSheetFooter *_footer = nullptr;
};

} // namespace velmora
