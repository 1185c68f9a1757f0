#pragma once

// A master grid screen of one list: the frame's list, and the handles on its search, faces and
// grid that callers and tests reach the screen's parts by. The screen makes the list with addList
// into `_list`.

#include "shared/widgets/master_grid_frame.h"

namespace velmora {

class OneListGridFrame : public MasterGridFrame {
public:
    VSearchBar *searchBar() const { return _list.search; }
    VListStates *states() const { return _list.states; }
    AdaptiveItemGridBase *list() const { return _list.grid; }

protected:
    using MasterGridFrame::MasterGridFrame;

    MasterGridList _list;
};

} // namespace velmora
