/*
 * Lays out one category row and keeps its name, count, arrow and buttons current. The constructor
 * builds the widgets first, then follows the children and the language, and refreshRow() brings
 * all of them up to date together. Opening, closing and the child tiles come from RecordTreeTile,
 * which this class serves through editChild() and deleteChild(). The deletion dialog at the end is
 * a free function, so the screen's own rows can use it too.
 */
#include "features/categories/ui/widgets/category_tree_tile.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_hover_row.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kFolder{0xe2c7};

} // namespace

CategoryTreeTile::CategoryTreeTile(Category category, int depth, std::function<void()> onEdit,
                                   std::function<void()> onDelete, QWidget *parent)
    : RecordTreeTile({.name = "categoryTreeTile",
                      .childrenName = "categoryTreeChildren",
                      .progressName = "categoryTreeProgress",
                      .baseIndent = kBaseIndent,
                      .indentPerLevel = kIndentPerLevel},
                     categoryChildrenProvider, std::move(category), depth, std::move(onEdit), std::move(onDelete), parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    _row = new VHoverRow(whileAlive(this, [this] { tap(); }), {.wash = false}, this);
    _row->setObjectName(QStringLiteral("categoryTreeRow"));
    // With a base of 16 and 24 per level, a root starts at 16 and a row at depth 2 at 16 + 48 =
    // 64.
    auto *line = new QHBoxLayout(_row);
    // The layout mirrors itself in a right-to-left layout, so the indent stands at the row's start.
    line->setContentsMargins(indentFor(depth), 4, 8, 4);
    line->setSpacing(6);

    addArrow(line, _row, theme->palette.textMuted);
    line->addWidget(new MaterialIconView(kFolder, 20, theme->colorScheme.primary, _row));

    // Of the items in the row only the label stretches, so a long name is the part that gets
    // shortened while the badge and buttons keep their place at the end.
    _label = elidedLine(new VText(QString(), theme->textTheme.bodyMedium, _row));
    _label->setObjectName(QStringLiteral("categoryTreeLabel"));
    line->addWidget(_label, 1);

    _countBadge = new VStatusBadge(QString(), {.variant = VBadgeVariant::def}, _row);
    _countBadge->setObjectName(QStringLiteral("categoryTreeCount"));
    line->addWidget(_countBadge);

    addEditDelete(line, _row, QStringLiteral("categoryTreeEdit"), QStringLiteral("categoryTreeDelete"));
    setRow(_row);

    // The widget pointers have no default value and refreshRow() uses them unchecked, so following
    // starts only once the row is complete.
    followChildren();
    // Without a scope the row is still filled once below, but does not follow a change of
    // language.
    if (ProviderScope *watched = scope())
        watched->watch(this, appLocalizationsProvider,
                       std::function<void(const std::shared_ptr<const AppLocalizations> &)>(
                           whileAlive(this, [this](const auto &) { refreshRow(); })));
    refreshRow();
}

// The Arabic name is used only in a right-to-left layout and only when it is set and not empty;
// otherwise the plain name stands in, so a category without a translation still has a label.
QString CategoryTreeTile::label() const
{
    const ResponsiveContext ctx(this);
    if (ctx.isRtl() && category().nameAr && !category().nameAr->isEmpty())
        return *category().nameAr;
    return category().name;
}

void CategoryTreeTile::tap()
{
    // When openOrClose() returns false the tap had nothing to open or close, and it falls through
    // to the edit.
    if (!openOrClose())
        runEdit();
}

void CategoryTreeTile::refreshRow()
{
    _label->setText(label());
    // The tooltip carries the whole name, since the label may be cut short.
    _label->setToolTip(label());
    const int count = knownChildren();
    // Without children, or while the count is unknown, the arrow's place stays empty so the
    // folders of one level stand in one column.
    showArrow(count > 0);
    // The badge follows the same condition as the arrow. At 0 its old number is left in place,
    // which does not show because the badge is hidden.
    _countBadge->setVisible(count > 0);
    if (count > 0)
        _countBadge->setLabel(QString::number(count));
    retitleEditDelete();
    layoutChildren();
}

// Child rows open the same route, with the same id parameter, as the screen does for root rows.
void CategoryTreeTile::editChild(const Category &child)
{
    openNamed(this, QStringLiteral("category-edit"), {{QStringLiteral("id"), child.id}});
}

QCoro::Task<void> CategoryTreeTile::deleteChild(Category child)
{
    auto deleting = confirmCategoryDelete(this, scope(), std::move(child), {});
    co_await deleting;
}

// Asks, deletes and reports in one coroutine. The category is held by value, so it outlasts both
// waits, and a failing remove() ends as a toast here instead of reaching the caller.
QCoro::Task<void> confirmCategoryDelete(QWidget *from, ProviderScope *scope, Category category,
                                        VConfirmOptions options)
{
    // The widget can be destroyed while the dialog or the deletion is pending; the QPointer then
    // turns null, and each use after a wait checks it.
    QPointer<QWidget> self(from);
    const ResponsiveContext ctx(from);
    const QString deleted = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    // The texts are resolved before the first wait, while the widget is known to exist, so
    // reporting later needs no language lookup.
    const QString hasChildren =
        ctx.text(QStringLiteral("Cannot delete a category that has subcategories. Please delete the subcategories first."),
                 QStringLiteral("لا يمكن حذف تصنيف يحتوي على تصنيفات فرعية. يرجى حذف التصنيفات الفرعية أولاً."));
    const QString errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    // Set here whatever the caller passed, so the callers choose only details such as the icon.
    options.destructive = true;
    auto asking = VConfirmDialog::show(from,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this category?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا التصنيف؟")),
                                       deleted, options);
    const bool confirmed = co_await asking;
    // A confirmation counts only while the widget still exists; if it went away in the meantime,
    // nothing is deleted.
    if (!confirmed || !self || !scope)
        co_return;
    // The shared pointer keeps the repository alive until the removal has finished.
    std::shared_ptr<CategoryRepository> repository = scope->read(categoryRepositoryProvider);
    // The row leaves when the watched list delivers again.
    try {
        auto removing = repository->remove(category.id);
        co_await removing;
    } catch (const CategoryHasChildrenException &) {
        // A refusal because of subcategories is an expected answer, so it gets its own plain
        // message without the error prefix or the danger style.
        if (self)
            VToast::show(self, hasChildren);
        co_return;
    } catch (...) {
        if (self)
            VToast::show(self, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
        co_return;
    }
    if (self)
        VToast::show(self, deleted);
}

} // namespace velmora
