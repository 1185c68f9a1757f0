#pragma once

// An accordion filter sheet over a filter state and the enum of its rows: it holds the working
// copy, counts and tests it for the header and the footer, and reads each row's summary from the
// sheet's own summary(section). A sheet says its rows, their bodies and summaries, and what Reset
// and Apply do.

#include "shared/filters/ui/accordion_filter_sheet.h"

#include <QString>

#include <utility>

namespace velmora {

template <typename State, typename Section>
class AccordionFilterSheetOf : public AccordionFilterSheet {
public:
    bool isOpen(Section section) const { return AccordionFilterSheet::isOpen(int(section)); }
    FilterAccordionRow *row(Section section) const { return AccordionFilterSheet::row(int(section)); }
    // The row's one-line summary of the working copy.
    virtual QString summary(Section section) const = 0;

protected:
    AccordionFilterSheetOf(State initial, QWidget *parent)
        : AccordionFilterSheet(parent)
        , _pendingFilter(std::move(initial))
    {
    }

    QString _summaryOf(int section) const override { return summary(Section(section)); }
    int _pendingCount() const override { return _pendingFilter.activeCount(); }
    bool _pendingEmpty() const override { return _pendingFilter.isEmpty(); }

    State _pendingFilter;
};

} // namespace velmora
