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
    const QString add = ctx.text(QString::fromUtf8(_words.addEnglish), QString::fromUtf8(_words.addArabic));
    applyTexts({.title = ctx.text(QString::fromUtf8(_words.titleEnglish), QString::fromUtf8(_words.titleArabic)), .add = add});
    _list.setEmptyTexts(ctx.text(QString::fromUtf8(_words.emptyEnglish), QString::fromUtf8(_words.emptyArabic)), add);
}

} // namespace velmora
