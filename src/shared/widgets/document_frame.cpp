/*
 * Lays out a document's page as an app bar, a stacked body and an optional action bar. The body
 * holds the loading, error and not-found faces beside the document's column, and the show methods
 * switch between them. A screen builds the frame, hands over its faces with setFaces, then clears
 * and refills the column as reads arrive.
 */
#include "shared/widgets/document_frame.h"

#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

DocumentFrame::DocumentFrame(const QString &title, Options options, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this))
{
    _layout = columnIn(this);
    _bar = new PageAppBar(title, this);
    _layout->addWidget(_bar);

    _body = new QStackedWidget(this);
    _scroll = nullptr;
    // Three arrangements: pageScroll's area, a bare QScrollArea, or none, where _scroll stays null
    // and _content itself becomes the body's page.
    if (options.scrolls && !options.plainScroll) {
        _scroll = pageScroll(_body);
    } else if (options.scrolls) {
        _scroll = new QScrollArea(_body);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
    }
    _content = _scroll ? new QWidget(_scroll) : new QWidget(_body);
    _column = new QVBoxLayout(_content);
    const int inset = int(ResponsiveContext(this).contentPadding());
    const int side = options.sides.value_or(inset);
    // An explicit 0 counts as set. With an inset of 16 and top 0 alone given, the margins are 16
    // at the sides, 0 above and 16 below.
    _column->setContentsMargins(side, options.top.value_or(inset), side, options.bottom.value_or(inset));
    _column->setSpacing(options.spacing);
    if (_scroll)
        _scroll->setWidget(_content);
    _body->addWidget(_scroll ? static_cast<QWidget *>(_scroll) : _content);
    _layout->addWidget(_body, 1);
}

DocumentFrame::~DocumentFrame() = default;

void DocumentFrame::setFaces(QWidget *loading, QWidget *error, QWidget *notFound)
{
    _loading = loading;
    _error = error;
    _notFound = notFound;
    // The faces go in ahead of the column, and the stack keeps its current widget when others are
    // inserted before it, so index 0 has to be selected afterwards. That is the first face given,
    // or the column when all three are null.
    int at = 0;
    for (QWidget *face : {loading, error, notFound})
        if (face)
            _body->insertWidget(at++, face);
    _body->setCurrentIndex(0);
}

VIconButton *DocumentFrame::addEditButton(const char *name, std::function<void()> onEdit)
{
    auto *edit = new VIconButton(VIconData::edit, std::move(onEdit),
                                 {.tooltip = ResponsiveContext(this).text(QStringLiteral("Edit"), QStringLiteral("تعديل"))}, _bar);
    edit->setObjectName(QLatin1String(name));
    _bar->addTrailing(edit);
    return edit;
}

QHBoxLayout *DocumentFrame::addActionBar(const QString &objectName, const QMargins &margins)
{
    _actions = new QWidget(this);
    _actions->setObjectName(objectName);
    VToast::keepClearOf(_actions);
    auto *row = rowIn(_actions, margins, 10);
    _actions->hide();
    // Added to the outer layout, not the column, so the bar stays in place while the document
    // scrolls.
    _layout->addWidget(_actions);
    return row;
}

void DocumentFrame::showLoading()
{
    // Without a loading face the body stays on whatever it shows; the error and not-found switches
    // do the same.
    if (_loading)
        _body->setCurrentWidget(_loading);
}

void DocumentFrame::showError()
{
    if (_error)
        _body->setCurrentWidget(_error);
}

void DocumentFrame::showNotFound()
{
    if (_notFound)
        _body->setCurrentWidget(_notFound);
}

void DocumentFrame::showContent()
{
    _body->setCurrentWidget(_scroll ? static_cast<QWidget *>(_scroll) : _content);
}

bool DocumentFrame::showing(const QWidget *face) const
{
    return face && _body->currentWidget() == face;
}

void DocumentFrame::clearColumn()
{
    dropLayoutItems(_column, 0, true);
}

// The column is emptied even when nothing was found, so no old document is left behind the face. A
// true result does not bring the column into view: the caller still has to call showContent after
// drawing.
bool DocumentFrame::redrawColumn(bool found)
{
    clearColumn();
    if (!found)
        showNotFound();
    return found;
}

} // namespace velmora
