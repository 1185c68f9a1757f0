#pragma once

// The body of a tree screen: its rows as the tree from the roots (the roots' tiles kept by id
// across deliveries, so a branch the user opened stays open) or as a flat list of every row, one
// of the two at a time under the loading, failure and empty faces. The screen says which of the
// two it follows, how a root tile and a flat row are made and what stands between two roots.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/tree_tile_frame.h"
#include "shared/widgets/v_list_states.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class VEmptyState;

template <typename Tile, typename Row>
class TreeListBody {
public:
    struct Description {
        // The flat list's view mode is kept under it.
        QString screenKey;
        const char *flatName = "";
        const char *treeName = "";
        QMarginsF flatPadding;
        QMargins treeMargins;
        // The tree shows the page through its viewport rather than through a style sheet, which
        // would restyle every widget of every row and make opening a long level slower.
        bool plainTree = false;
    };
    struct Roots {
        std::function<Tile *(const Row &root, QWidget *parent)> make;
        // Brings a kept tile up to date with its row.
        std::function<void(Tile *tile, const Row &root)> update;
        std::function<QWidget *(QWidget *parent)> divider;
    };

    // The parts belong to `screen`; `empty` is taken over by the faces.
    TreeListBody(QWidget *screen, Description description, typename AdaptiveItemGrid<Row>::ItemBuilder flatRow,
                 VEmptyState *empty, Roots roots)
        : _screen(screen)
        , _roots(std::move(roots))
    {
        _lists = new QStackedWidget(screen);
        _grid = new AdaptiveItemGrid<Row>(description.screenKey, {}, std::move(flatRow), description.flatPadding,
                                          std::nullopt, _lists);
        _grid->setObjectName(QLatin1String(description.flatName));
        _lists->addWidget(_grid);

        _tree = new QScrollArea(_lists);
        _tree->setObjectName(QLatin1String(description.treeName));
        _tree->setFrameShape(QFrame::NoFrame);
        _tree->setWidgetResizable(true);
        _tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (description.plainTree)
            _tree->viewport()->setAutoFillBackground(false);
        else
            _tree->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *treeBody = new QWidget;
        _treeColumn = columnIn(treeBody, description.treeMargins);
        _treeColumn->addStretch(1);
        _tree->setWidget(treeBody);
        if (description.plainTree)
            treeBody->setAutoFillBackground(false); // set by setWidget
        _lists->addWidget(_tree);

        _states = new VListStates(_lists, empty, screen);
    }

    VListStates *states() const { return _states; }
    AdaptiveItemGrid<Row> *grid() const { return _grid; }
    QScrollArea *tree() const { return _tree; }
    bool isFlat() const { return _flat; }
    std::vector<Row> flatRows() const { return _flat ? _grid->items() : std::vector<Row>{}; }
    QList<Tile *> rootTiles() const { return _flat ? QList<Tile *>{} : _rootOrder; }
    Tile *rootTile(const QString &id) const { return _rootTiles.value(id); }

    // True when the screen must follow the other list now: only the list shown is followed, the
    // other one's rows would be thrown away.
    bool switchTo(bool flat)
    {
        if (_following && _flat == flat)
            return false;
        _flat = flat;
        _following = true;
        return true;
    }

    // The list shown is followed anew at the next switchTo, as after its query was run again.
    void refollow() { _following = false; }

    // Follows the list shown, the flat list's rows (`flat`) or the roots, and shows its latest
    // delivery; `again` runs at each later delivery of the list followed.
    template <typename P>
    void followAndShow(ProviderScope &scope, bool flat, const P &flatRows, const P &roots, std::function<void()> again)
    {
        const P &rows = flat ? flatRows : roots;
        if (switchTo(flat))
            _rows = scope.listen(rows, [again = std::move(again)](const auto &, const auto &) { again(); });
        show(scope.read(rows), ResponsiveContext(_screen).text(QStringLiteral("Error"), QStringLiteral("خطأ")) +
                                   QStringLiteral(": "));
    }

    // Shows the latest delivery of the list followed.
    void show(const StreamSnapshot<std::vector<Row>> &snapshot, const QString &errorPrefix)
    {
        if (snapshot.error) {
            _states->showError(errorPrefix + *snapshot.error);
            return;
        }
        if (!snapshot.data) {
            _states->showLoading();
            return;
        }
        if (_flat) {
            _grid->setItems(*snapshot.data);
            _lists->setCurrentWidget(_grid);
        } else {
            QWidget *body = _tree->widget();
            layoutTreeRoots<Tile, Row>(
                _treeColumn, _rootTiles, _rootOrder, _dividers, *snapshot.data,
                [this, body](const Row &root) { return _roots.make(root, body); }, _roots.update,
                [this, body] { return _roots.divider(body); });
            _lists->setCurrentWidget(_tree);
        }
        if (snapshot.data->empty())
            _states->showEmpty();
        else
            _states->showContent();
    }

private:
    QWidget *_screen;
    Roots _roots;
    ProviderSubscription _rows;
    bool _flat = false;
    bool _following = false;
    VListStates *_states = nullptr;
    QStackedWidget *_lists = nullptr;
    AdaptiveItemGrid<Row> *_grid = nullptr;
    QScrollArea *_tree = nullptr;
    QVBoxLayout *_treeColumn = nullptr;
    QHash<QString, Tile *> _rootTiles;
    QList<Tile *> _rootOrder;
    QList<QWidget *> _dividers;
};

} // namespace velmora
