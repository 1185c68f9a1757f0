/*
 * Keeps the set of open sections and builds each criterion row from it. A subclass calls _build
 * once; after that a tap changes the set and swaps that one row, while a change of the filter goes
 * through _showPending, which updates summaries and count in place and swaps the footer. Both
 * swaps put the new widget into the old one's layout place and let the old one die later. The
 * header's close action ends the sheet through _finish with an empty value.
 */
#include "shared/filters/ui/accordion_filter_sheet.h"

#include "core/utils/while_alive.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_modal.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

AccordionFilterSheet::AccordionFilterSheet(QWidget *parent) : QWidget(parent)
{
    // A direction set explicitly no longer follows the parent, so a later change there does not
    // reach the sheet.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
}

void AccordionFilterSheet::_build(const Look &look)
{
    // Set before the loop because _makeRow compares with it to find the last row. The virtual
    // calls below reach the subclass only because its constructor, not this base's, runs _build.
    _sections = look.sections;
    auto *outer = columnIn(this);
    _header = new FilterSheetHeader(look.title, _pendingCount(), whileAlive(this, [this] { _finish(std::any()); }), this);
    outer->addWidget(_header);
    if (look.divider) {
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        outer->addWidget(divider);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(look.margins);
    QList<QWidget *> rows;
    for (int i = 0; i < _sections; ++i) {
        FilterAccordionRow *row = _makeRow(i);
        _rows[i] = row;
        rows << row;
    }
    _card = new FilterGroupedCard(rows, content);
    column->addWidget(_card);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    _replaceFooter();
}

FilterAccordionRow *AccordionFilterSheet::row(int section) const
{
    const auto found = _rows.find(section);
    return found == _rows.end() ? nullptr : found->second;
}

FilterAccordionRow *AccordionFilterSheet::_makeRow(int section)
{
    const RowLook look = _rowLook(section);
    const bool open = isOpen(section);
    auto *row = new FilterAccordionRow(look.icon, look.tint, look.title, _summaryOf(section), open,
                                       whileAlive(this, [this, section] { _toggleSection(section); }),
                                       open ? _makeBody(section) : nullptr, section == _sections - 1);
    row->setObjectName(look.name);
    return row;
}

void AccordionFilterSheet::_replaceRow(int section)
{
    // Looked up before _rows is overwritten. The tap that led here may still be running inside the
    // old row, so it is hidden at once but deleted later.
    FilterAccordionRow *old = row(section);
    FilterAccordionRow *fresh = _makeRow(section);
    _rows[section] = fresh;
    if (old) {
        // replaceWidget hands back the old layout item, which the caller has to delete.
        if (QLayout *l = old->parentWidget()->layout())
            delete l->replaceWidget(old, fresh, Qt::FindChildrenRecursively);
        old->hide();
        old->deleteLater();
    }
}

void AccordionFilterSheet::_toggleSection(int section)
{
    // The set changes first, since _makeRow reads isOpen to decide whether to make a body.
    if (isOpen(section))
        _open.erase(section);
    else
        _open.insert(section);
    _replaceRow(section);
}

void AccordionFilterSheet::_showPending()
{
    for (const auto &[section, row] : _rows)
        row->setSummary(_summaryOf(section));
    _header->setActiveCount(_pendingCount());
    _replaceFooter();
}

void AccordionFilterSheet::_replaceFooter()
{
    // Stays an empty function while nothing is set.
    std::function<void()> reset;
    if (!_pendingEmpty())
        reset = whileAlive(this, [this] { _resetTapped(); });
    auto *footer = new FilterSheetFooter(reset, whileAlive(this, [this] { _applyTapped(); }), _matchCount(), this);
    if (_footer) {
        delete layout()->replaceWidget(_footer, footer);
        _footer->hide();
        _footer->deleteLater();
    } else {
        layout()->addWidget(footer);
    }
    _footer = footer;
}

void AccordionFilterSheet::_finish(std::any result)
{
    VModalLayer::of(this)->finish(std::move(result));
}

} // namespace velmora
