/*
 * Builds the list card of one stock take, entirely in the constructor. The data decides which
 * parts exist: one that does not apply is never created and its pointer stays null, which the
 * accessors rely on. The base class supplies the body, the column of lines and the outer row that
 * the parts are added to, and finishCard receives the tap handler after they are in place. The
 * callbacks are handed the card's own copy of the stock take.
 */
#include "features/stock_take/ui/widgets/stock_take_card.h"

#include "core/utils/while_alive.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kActionSide = 32;

// The button shows an icon only, so the tooltip holds its only words. The caller adds the object
// name and the click handler.
QToolButton *actionButton(MaterialIcon icon, const QColor &colour, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(kActionSide, kActionSide);
    button->setIconSize(QSize(20, 20));
    button->setIcon(icon.toIcon(colour, 20));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// An icon and a short text on one line, both in the colour.
QWidget *iconLabel(MaterialIcon icon, const QString &text, const QColor &colour, VText **label, QWidget *parent)
{
    // Icon and text share a box of their own, so that the pair can be named and placed as one
    // widget. The text is handed back through label for the caller to read later.
    const ResponsiveContext ctx(parent);
    auto *box = new QWidget(parent);
    auto *row = rowIn(box, {}, 4);
    row->addWidget(new MaterialIconView(icon, 14, colour, box));
    *label = new VText(text, ctx.textTheme().labelMedium.withColor(colour), box);
    (*label)->setMaxLines(1);
    row->addWidget(*label);
    return box;
}

} // namespace

// The base is initialised before the members, so it can still read status and reference from take;
// after the move only _take may be read. The status look is asked for with the parent, as the card
// itself does not exist yet.
StockTakeCard::StockTakeCard(StockTake take, Actions actions, QWidget *parent)
    : DocumentRowCard(stockTakeStatusLook(take.status, parent),
                      {.reference = take.reference, .referenceName = QStringLiteral("stockTakeReference")}, parent)
    , _take(std::move(take))
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("stockTakeCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const auto l10n = ctx.l10n();
    QWidget *body = this->body();
    QVBoxLayout *column = lines();

    auto *second = rowIn(nullptr, {}, 6);
    addDay(second, _take.date);
    if (_take.scopeType != StockTakeScope::full) {
        second->addSpacing(6);
        // A scope that is neither full nor by category is shown as by product.
        const bool byCategory = _take.scopeType == StockTakeScope::category;
        auto *chip = iconLabel(byCategory ? Glyphs::category : MaterialIcon::inventory2,
                               byCategory ? l10n->countByCategory() : l10n->countByProduct(), kit.muted, &_scope, body);
        chip->setObjectName(QStringLiteral("stockTakeScopeChip"));
        second->addWidget(chip);
    }
    second->addSpacing(6);
    addSyncMark(second, _take.synced);
    second->addStretch(1);
    column->addLayout(second);

    // Missing notes and empty notes are treated alike: no line is added and _notes stays null.
    if (_take.notes && !_take.notes->isEmpty()) {
        _notes = elidedLine(new VText(*_take.notes, theme->textTheme.bodySmall.withColor(kit.muted), body));
        column->addWidget(_notes);
    }
    // The actions at the row's end may make the card taller than its lines: the room left goes
    // below them, so that a line's icons stay level with its texts.
    column->addStretch(1);

    // A completed stock take the server has gets no actions column, and a completed one still
    // unsent gets only the resync button. One that is not completed can be deleted, and has both
    // buttons while it is unsent.
    const bool resyncs = !_take.synced;
    const bool deletes = _take.status != StockTakeStatus::completed;
    if (resyncs || deletes) {
        _trailing = new QWidget(body);
        _trailing->setObjectName(QStringLiteral("stockTakeActions"));
        auto *actionsColumn = columnIn(_trailing, {}, 2);
        if (resyncs) {
            _resync = actionButton(Glyphs::syncProblem, kit.warn, QStringLiteral("إعادة المزامنة"), _trailing);
            _resync->setObjectName(QStringLiteral("stockTakeResync"));
            // The callback is checked at the click, so a card given none still shows the button,
            // which then does nothing.
            connect(_resync, &QToolButton::clicked, this, whileAlive(this, [this] {
                if (_actions.onResync)
                    _actions.onResync(_take);
            }));
            actionsColumn->addWidget(_resync);
        }
        if (deletes) {
            _delete = actionButton(MaterialIcon::deleteOutline, kit.muted, ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                   _trailing);
            _delete->setObjectName(QStringLiteral("stockTakeDelete"));
            connect(_delete, &QToolButton::clicked, this, whileAlive(this, [this] {
                if (_actions.onDelete)
                    _actions.onDelete(_take);
            }));
            actionsColumn->addWidget(_delete);
        }
        // The stretch keeps the buttons together at the top of the column.
        actionsColumn->addStretch(1);
        row()->addWidget(_trailing, 0, Qt::AlignTop);
    }

    finishCard([this] {
        if (_actions.onTap)
            _actions.onTap(_take);
    });
}

// The text is read back from the chip, so it is in the language the card was built in.
QString StockTakeCard::scopeText() const
{
    return _scope ? _scope->text() : QString();
}

QString StockTakeCard::notesText() const
{
    return _notes ? _notes->text() : QString();
}

} // namespace velmora
