#pragma once

// An accordion filter sheet over a working copy of one filter state: what every sheet of that
// kind does alike with its copy (the header's count and Reset's offer read from it, Apply hands it
// back, rows named by the sheet's own section enum). A sheet says its sections, how each row looks
// and summarises, what each body holds, how a change reaches the copy and what Reset empties.
//
//     enum class NotesFilterSection { date, sort };
//     class NotesFilterSheet : public AccordionFilterSheetOf<NotesFilterState, NotesFilterSection> { ... };
//
// `State` has activeCount() and isEmpty().

#include "shared/filters/ui/accordion_filter_sheet.h"

#include <QString>
#include <QWidget>

#include <utility>

namespace velmora {

template <typename State, typename Section> class AccordionFilterSheetOf : public AccordionFilterSheet {
public:
    using _Section = Section;

    const State &_pending() const { return _pendingFilter; }
    void _toggle(Section section) { _toggleSection(int(section)); }
    bool isOpen(Section section) const { return AccordionFilterSheet::isOpen(int(section)); }
    FilterAccordionRow *row(Section section) const { return AccordionFilterSheet::row(int(section)); }
    // The section's one-line summary of the working copy.
    virtual QString summary(Section section) const = 0;
    // Empties the working copy and whatever the open bodies hold of it.
    virtual void _reset() = 0;
    // Ends the sheet with the working copy.
    void _apply() { _finish(_pendingFilter); }

protected:
    AccordionFilterSheetOf(State initial, QWidget *parent) : AccordionFilterSheet(parent), _pendingFilter(std::move(initial)) {}

    QString _summaryOf(int section) const override { return summary(Section(section)); }
    int _pendingCount() const override { return _pendingFilter.activeCount(); }
    bool _pendingEmpty() const override { return _pendingFilter.isEmpty(); }
    void _resetTapped() override { _reset(); }
    void _applyTapped() override { _apply(); }

    State _pendingFilter;
};

} // namespace velmora
