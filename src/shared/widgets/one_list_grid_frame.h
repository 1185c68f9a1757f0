#pragma once

// A master grid screen of one list: the frame's list, the handles on its search, faces and grid
// that callers and tests reach the screen's parts by, and the screen's words in both languages
// (its title, its add button's tip, which the empty face's action also says, and the empty line).
// The screen makes the list with addList into `_list`.

#include "shared/widgets/bilingual_text.h"
#include "shared/widgets/master_grid_frame.h"

namespace velmora {

struct OneListWords {
    BilingualText title;
    BilingualText add;
    BilingualText empty;
};

class OneListGridFrame : public MasterGridFrame {
public:
    VSearchBar *searchBar() const { return _list.search; }
    VListStates *states() const { return _list.states; }
    AdaptiveItemGridBase *list() const { return _list.grid; }

protected:
    OneListGridFrame(const char *name, const char *addName, OneListWords words, QWidget *parent);

    void retranslate() override;

    MasterGridList _list;

private:
    OneListWords _words;
};

} // namespace velmora
