/*
 * Assembles screens that show records as grids: an add button over the content, optional tabs, and
 * for each list a page with banner, search, grid and faces. The header's addList gets an empty
 * page from _newListPage, and _placeList fills it and returns the pointers through which the
 * screen shows its items. Tabs have to be added before the lists, because _pages decides both the
 * parent of a page and where it is placed. The methods at the end are the steps confirmRemove goes
 * through: ask, remove, then report.
 */
#include "shared/widgets/master_grid_frame.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/spread_tab_bar.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace velmora {

void MasterGridList::setEmptyTexts(const QString &title, const QString &actionOrSubtitle) const
{
    empty->titleText()->setText(title);
    // The button wins: when the face has both a button and a subtitle, only the button's label
    // changes. With neither, the second text is dropped.
    if (empty->actionButton())
        empty->actionButton()->setLabel(actionOrSubtitle);
    else if (empty->subtitleText())
        empty->subtitleText()->setText(actionOrSubtitle);
}

// This and the next two let the header's show() templates switch faces while VListStates is only
// declared there.
void MasterGridList::_showFilled(bool filled) const
{
    if (filled)
        states->showContent();
    else
        states->showEmpty();
}

void MasterGridList::_showError(const QString &text) const
{
    states->showError(text);
}

void MasterGridList::_showLoading() const
{
    states->showLoading();
}

MasterGridFrame::MasterGridFrame(const char *name, const char *addName, QWidget *parent)
    : MasterPageFrame(name, parent)
{
    // Put in no layout here: it is a direct child of the frame and lies over the lists.
    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { openAddSheet(); }), this);
    _add->setObjectName(QLatin1String(addName));
}

MasterGridFrame::~MasterGridFrame() = default;

void MasterGridFrame::applyTexts(const Texts &texts)
{
    appBar()->setTitle(texts.title);
    _add->setToolTip(texts.add);
}

QString MasterGridFrame::errorPrefix() const
{
    return ResponsiveContext(this).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
}

QTabBar *MasterGridFrame::addTabs(const char *name, int count)
{
    // Unlabelled: the screen labels them in its language.
    QTabBar *tabs = spreadTabBar(this, name, QStringList(count, QString()));
    column()->addWidget(tabs);
    _pages = new QStackedWidget(this);
    column()->addWidget(_pages, 1);
    // The tab's index is used as the page's index, so pages must be added in the order of the
    // tabs, one for each.
    connect(tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    return tabs;
}

// Needs addTabs first: _pages is null until then.
void MasterGridFrame::addPage(QWidget *page)
{
    _pages->addWidget(page);
}

QWidget *MasterGridFrame::pageParent() const
{
    // The cast is there because a parent has to be non-const while this method is const.
    return _pages ? static_cast<QWidget *>(_pages) : const_cast<MasterGridFrame *>(this);
}

QWidget *MasterGridFrame::_newListPage()
{
    auto *page = new QWidget(pageParent());
    columnIn(page); // _placeList fills it, found again through page->layout()
    return page;
}

QMarginsF MasterGridFrame::_padding(const ListDescription &d)
{
    // A default description gives 16, 8, 16 and the add button's clearance, so the last item can
    // be scrolled out from under it. A bottomPadding of 0 counts as set and is kept.
    return QMarginsF(16, d.topPadding, 16, d.bottomPadding.value_or(VFloatingButton::clearance));
}

MasterGridList MasterGridFrame::_placeList(const ListDescription &d, QWidget *page, AdaptiveItemGridBase *grid)
{
    // Holds only for a page from _newListPage, whose layout is a column.
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    MasterGridList list;
    list.grid = grid;
    grid->setObjectName(QLatin1String(d.name));
    if (d.banner || d.searchName) {
        // Has no parent until addLayout below hands it to the page's column. Without a banner or
        // search it is not made, and the grid starts at the top of the page.
        auto *top = columnIn(nullptr, QMargins(16, 12, 16, 4), 10);
        if (d.banner)
            top->addWidget(d.banner(page));
        if (d.searchName) {
            list.search = new VSearchBar(whileAlive(this, d.onSearch), {.debounceMs = 300}, page);
            list.search->setObjectName(QLatin1String(d.searchName));
            top->addWidget(list.search);
        }
        column->addLayout(top);
    }
    // The single spaces make room for a subtitle or a button whose words are not known yet;
    // setEmptyTexts writes them later into whichever the face has.
    list.empty = new VEmptyState(QString(),
                                 {.icon = d.emptyIcon,
                                  .subtitle = d.emptySubtitle ? QStringLiteral(" ") : QString(),
                                  .actionLabel = d.emptyAdds ? QStringLiteral(" ") : QString(),
                                  .onAction = d.emptyAdds ? std::function<void()>(whileAlive(this, [this] { openAddSheet(); }))
                                                          : std::function<void()>()},
                                 page);
    if (d.emptyName)
        list.empty->setObjectName(QLatin1String(d.emptyName));
    VEmptyState *failed = nullptr;
    if (d.failedName) {
        failed = new VEmptyState(QString(), {.icon = MaterialIcon::errorOutline}, page);
        failed->setObjectName(QLatin1String(d.failedName));
    }
    list.states = new VListStates(grid, list.empty, page, failed);
    column->addWidget(list.states, 1);
    // With tabs the page becomes the next one of the stack, otherwise it fills the frame's column.
    // The base class is named there because the local column hides the method.
    if (_pages)
        _pages->addWidget(page);
    else
        MasterPageFrame::column()->addWidget(page, 1);
    // Widgets created after the button are stacked above it, so each list placed brings it back to
    // the front.
    _add->raise();
    return list;
}

VIconButton *MasterGridFrame::editButton(const char *name, std::function<void()> onTap)
{
    const ResponsiveContext ctx(this);
    // Made without a parent: the caller has to place it in a row, whose widget then owns it. Its
    // tooltip keeps the language of this moment.
    auto *edit = new VIconButton(VIconData::edit, std::move(onTap), {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))});
    edit->setObjectName(QLatin1String(name));
    return edit;
}

MasterGridFrame::RemoveTexts MasterGridFrame::_removeTexts(const RemoveWords &words) const
{
    const ResponsiveContext ctx(this);
    const auto text = [&ctx](BilingualText t) { return ctx.text(QString::fromUtf8(t.english), QString::fromUtf8(t.arabic)); };
    return {.question = text(words.question), .done = text(words.done)};
}

VIconButton *MasterGridFrame::_removeButton(const char *name, std::function<void()> onTap)
{
    const ResponsiveContext ctx(this);
    auto *remove = new VIconButton(VIconData::trash, std::move(onTap),
                                   {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), .color = ctx.theme()->palette.error});
    remove->setObjectName(QLatin1String(name));
    return remove;
}

QCoro::Task<bool> MasterGridFrame::_askRemove(QString question)
{
    const ResponsiveContext ctx(this);
    // The frame is used only before the wait. Nothing after co_await touches it, and confirmRemove
    // checks for itself that the frame is still there before going on.
    auto asking = VConfirmDialog::show(this, std::move(question), ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    co_return co_await asking;
}

// The prefix was read by confirmRemove before it asked, so the message keeps the language in which
// the deletion was begun.
void MasterGridFrame::_sayFailed(const QString &prefix, std::exception_ptr failure)
{
    VToast::show(this, prefix + exceptionText(failure), {.kind = VToastKind::danger});
}

void MasterGridFrame::_sayDone(const QString &done)
{
    VToast::show(this, done);
}

} // namespace velmora
