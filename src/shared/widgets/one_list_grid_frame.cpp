/*
 * Keeps a screen's words in both languages and words the frame and its list from them on each
 * retranslate.
 */
#include "shared/widgets/one_list_grid_frame.h"

#include "shared/extensions/responsive_context.h"

namespace velmora {

OneListGridFrame::OneListGridFrame(const char *name, const char *addName, OneListWords words, QWidget *parent)
    : MasterGridFrame(name, addName, parent), _words(words)
{
}

void OneListGridFrame::retranslate()
{
    const ResponsiveContext ctx(this);
    // The words are held as UTF-8 bytes, so the Arabic needs fromUtf8 to come out right.
    const auto text = [&ctx](BilingualText t) { return ctx.text(QString::fromUtf8(t.english), QString::fromUtf8(t.arabic)); };
    const QString add = text(_words.add);
    applyTexts({.title = text(_words.title), .add = add});
    _list.setEmptyTexts(text(_words.empty), add);
}

} // namespace velmora
