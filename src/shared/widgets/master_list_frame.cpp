/*
 * Lays out a screen as an app bar, optional headers and a stacked body that shows one face at a
 * time, with an add button floating over it. The constructor builds the faces without texts;
 * applyTexts() fills them in. A refill goes through clearRows(), addRow() for each card, then
 * showRows(), while the other show methods only switch the face.
 */
#include "shared/widgets/master_list_frame.h"

#include "core/l10n/locale_provider.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

MasterListFrame::MasterListFrame(Description d, QWidget *parent) : MasterPageFrame(d.name, parent)
{
    _body = new QStackedWidget(this);
    if (d.loadingFace) {
        _loading = d.loadingFace(_body);
        _body->addWidget(_loading);
    }
    if (d.errorFace) {
        _error = d.errorFace(_body);
        _body->addWidget(_error);
    }
    // Shared by the empty face and the floating button. openAddSheet() is resolved at the click,
    // so the screen's override runs although the handler is made in the base constructor.
    const auto add = whileAlive(this, [this] { openAddSheet(); });
    _empty = new VEmptyState(QString(), {.icon = d.emptyIcon, .subtitle = d.emptySubtitle ? QStringLiteral(" ") : QString(),
                                         .actionLabel = QStringLiteral(" "), .onAction = add},
                             _body);
    _empty->setObjectName(QLatin1String(d.emptyName));
    _body->addWidget(_empty);
    QScrollArea *scroll = pageScroll(_body);
    _list = new QWidget(scroll);
    if (d.listName)
        _list->setObjectName(QLatin1String(d.listName));
    // Room under the last card, so the add button never covers it.
    _listLayout = columnIn(_list, QMargins(16, d.listTopMargin, 16, 88), 10);
    // QScrollArea needs the widget's layout in place before setWidget(), so the columnIn() call
    // above has to come first.
    scroll->setWidget(_list);
    _listPage = scroll;
    _body->addWidget(scroll);
    column()->addWidget(_body, 1);

    // Kept out of the column and created after the body, so it stacks above it; placeFrameParts()
    // positions it.
    _add = new VButton(QString(), add, {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QLatin1String(d.addName));
}

MasterListFrame::~MasterListFrame() = default;

QString MasterListFrame::errorText() const
{
    return _error && _body->currentWidget() == _error ? _error->text() : QString();
}

void MasterListFrame::applyTexts(const Texts &texts)
{
    appBar()->setTitle(texts.title);
    _add->setLabel(texts.add);
    if (texts.addTooltip)
        _add->setToolTip(texts.add);
    // No layout sizes this button, so it has to be fitted to the new label by hand.
    _add->adjustSize();
    _empty->titleText()->setText(texts.empty);
    if (_empty->subtitleText())
        _empty->subtitleText()->setText(texts.emptySubtitle);
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(texts.add);
}

void MasterListFrame::addHeader(QWidget *header)
{
    // Inserting at the body's index pushes the body down: the first header goes in at 1 and the
    // next at 2, which keeps the order of the calls.
    column()->insertWidget(column()->indexOf(_body), header);
}

VSearchBar *MasterListFrame::addSearch(std::function<void(const QString &)> onChange)
{
    auto *row = new QWidget(this);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(16, 12, 16, 4);
    auto *search = new VSearchBar(std::move(onChange), {}, row);
    column->addWidget(search);
    addHeader(row);
    return search;
}

void MasterListFrame::showLoading()
{
    if (_loading)
        _body->setCurrentWidget(_loading);
}

void MasterListFrame::showError(const QString &text)
{
    if (!_error)
        return;
    // Only a null string keeps the old text; an empty but non-null one replaces it.
    if (!text.isNull())
        _error->setText(text);
    _body->setCurrentWidget(_error);
}

void MasterListFrame::showEmpty()
{
    _body->setCurrentWidget(_empty);
}

void MasterListFrame::clearRows()
{
    dropLayoutItems(_listLayout, 0, true);
}

void MasterListFrame::addRow(QWidget *row)
{
    _listLayout->addWidget(row);
}

void MasterListFrame::showRows()
{
    // The stretch keeps a short list at the top. Each call adds another, so a refill without
    // clearRows() would put new cards below the old stretch.
    _listLayout->addStretch(1);
    _body->setCurrentWidget(_listPage);
}

void MasterListFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFrameParts();
}

void MasterListFrame::placeFrameParts()
{
    VFloatingButton::placeAtEndCorner(_add);
}

} // namespace velmora
