#pragma once

class QLayout;

namespace velmora {

// Takes every item but the last `keep` (a trailing stretch, say) out of `layout`, and deletes
// their widgets once control is back in the event loop: a row being rebuilt may be the sender of
// the click that rebuilds it. With `hide`, the widgets leave the screen at once rather than at
// their deletion.
void dropLayoutItems(QLayout *layout, int keep = 0, bool hide = false);

// Takes every item out of `layout` and out of the layouts nested in it; their widgets leave the
// screen at once and are deleted once control is back in the event loop.
void clearLayoutTree(QLayout *layout);

} // namespace velmora
