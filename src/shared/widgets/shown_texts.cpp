/*
 * Walks all descendants of a widget and collects the text of the kinds it knows; the root's own
 * text is not included, and a null root gives an empty list.
 */
#include "shared/widgets/shown_texts.h"

#include "shared/widgets/label_pill.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"

#include <QLabel>

namespace velmora {

QStringList shownTextsIn(const QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // Visibility is judged relative to the root, so the texts are found even while the root
        // itself is not on screen.
        if (!w->isVisibleTo(root))
            continue;
        if (const auto *text = qobject_cast<const VText *>(w))
            out << text->text();
        else if (const auto *pill = qobject_cast<const LabelPill *>(w))
            out << pill->label();
        else if (const auto *button = qobject_cast<const VButton *>(w))
            out << button->label();
        else if (const auto *label = qobject_cast<const QLabel *>(w))
            out << label->text();
    }
    return out;
}

} // namespace velmora
