#pragma once

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/bilingual_text.h"
#include "shared/widgets/master_page_frame.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class VEmptyState;
class VFloatingButton;
class VIconButton;
class VListStates;
class VSearchBar;

// One list of a master grid screen: the grid of its items (laid out by the screen's view mode) and
// its faces (loading, failure, empty), with the search over it when it has one.
struct MasterGridList {
    AdaptiveItemGridBase *grid = nullptr;
    VEmptyState *empty = nullptr;
    VListStates *states = nullptr;
    VSearchBar *search = nullptr;

    template <typename T> std::vector<T> items() const { return static_cast<AdaptiveItemGrid<T> *>(grid)->items(); }
    // The items, or the empty face when there are none.
    template <typename T> void show(std::vector<T> items) const
    {
        const bool none = items.empty();
        static_cast<AdaptiveItemGrid<T> *>(grid)->setItems(std::move(items));
        _showFilled(!none);
    }
    // A watched list: its failure (after `errorPrefix`), the shimmer until its first rows, then as above.
    template <typename T> void show(const StreamSnapshot<std::vector<T>> &snapshot, const QString &errorPrefix) const
    {
        if (snapshot.error)
            return _showError(errorPrefix + *snapshot.error);
        if (!snapshot.data)
            return _showLoading();
        show(*snapshot.data);
    }
    void setEmptyTexts(const QString &title, const QString &actionOrSubtitle) const;

private:
    void _showFilled(bool filled) const;
    void _showError(const QString &text) const;
    void _showLoading() const;
};

// A screen of master records as a grid of tiles or cards, each opening the record: the app bar, tabs
// when it has several lists, each list's banner, search, grid and faces, and the floating add button
// at the end corner. A screen of that kind describes its lists and their tiles, its texts, what
// refresh() shows and what openAddSheet() opens; the frame owns the layout, the guarded watches and
// the asking before a record is deleted.
//
//     class BrandListScreen : public MasterGridFrame {
//         BrandListScreen() : MasterGridFrame("brands", "brandAdd")
//         { _list = addList<Brand>({.key = "brands", ...}, [this](const Brand &b, QWidget *p) { ... });
//           refreshOn(brandListProvider); start(); }
//     };
class MasterGridFrame : public MasterPageFrame {
    Q_OBJECT
public:
    ~MasterGridFrame() override;

    VFloatingButton *addButton() const { return _add; }

protected:
    struct ListDescription {
        const char *key = "";  // the grid's screen key, which its view mode follows
        const char *name = ""; // the grid's object name
        MaterialIcon emptyIcon;
        const char *emptyName = nullptr;
        // A search over the list, told each change after a pause.
        const char *searchName = nullptr;
        std::function<void(const QString &)> onSearch;
        // Makes what stands over the search, in the same margins, on the list's page.
        std::function<QWidget *(QWidget *page)> banner;
        bool emptyAdds = true; // the empty face's action opens openAddSheet()
        bool emptySubtitle = false;
        // A failure face of its own (an icon over the text) rather than the plain text.
        const char *failedName = nullptr;
        qreal topPadding = 8;
        // Room under the last item; none keeps what the add button covers.
        std::optional<qreal> bottomPadding;
    };
    struct Texts {
        QString title;
        QString add; // the add button's tooltip
    };
    struct RemoveTexts {
        QString question;
        QString done;
    };
    // A delete's texts in both languages.
    struct RemoveWords {
        BilingualText question;
        BilingualText done;
    };

    MasterGridFrame(const char *name, const char *addName, QWidget *parent);

    void applyTexts(const Texts &texts);
    // "Error: " in the screen's language.
    QString errorPrefix() const;

    // Tabs under the app bar; each list added after them is the page of the next tab.
    QTabBar *addTabs(const char *name, int count);
    // A page of the tabs that is not a list.
    void addPage(QWidget *page);
    // The parent for a page of the tabs.
    QWidget *pageParent() const;
    template <typename T>
    MasterGridList addList(const ListDescription &d, std::function<QWidget *(const T &item, QWidget *parent)> tile)
    {
        QWidget *page = _newListPage();
        // A tile asked for while the screen is going gets a blank.
        auto build = [guard = QPointer<QObject>(this), tile = std::move(tile)](const T &item, QWidget *parent) -> QWidget * {
            return guard ? tile(item, parent) : new QWidget(parent);
        };
        return _placeList(d, page, new AdaptiveItemGrid<T>(QString::fromLatin1(d.key), {}, std::move(build), _padding(d), std::nullopt, page));
    }

    // Asks whether to delete; true when the user confirmed.
    QCoro::Task<bool> askRemove(QString question) { return _askRemove(std::move(question)); }

    // Asks before removing the record of `id` from the store `provider` holds, then says it is
    // gone, or why it could not be removed.
    template <typename P, typename Id> QCoro::Task<void> confirmRemove(RemoveTexts texts, const P &provider, Id id)
    {
        QPointer<MasterGridFrame> self(this);
        const QString failed = errorPrefix();
        auto asking = _askRemove(texts.question);
        const bool confirmed = co_await asking;
        if (!confirmed || !self || !self->scope())
            co_return;
        auto repository = self->scope()->read(provider);
        if (!repository)
            co_return;
        // The row leaves the list when the watched list delivers again.
        try {
            auto removing = repository->remove(id);
            co_await removing;
        } catch (...) {
            if (self)
                self->_sayFailed(failed, std::current_exception());
            co_return;
        }
        if (self)
            self->_sayDone(texts.done);
    }

    // A row's delete button, named `name`: confirmRemove with the texts of the language shown
    // when it is pressed.
    template <typename P, typename Id>
    VIconButton *removeButton(const char *name, std::function<RemoveTexts()> texts, const P &provider, Id id)
    {
        return _removeButton(name, whileAlive(this, [this, texts = std::move(texts), &provider, id] {
            confirmRemove(texts(), provider, id);
        }));
    }

    // The same, its texts in the language shown when it is pressed.
    template <typename P, typename Id> VIconButton *removeButton(const char *name, RemoveWords words, const P &provider, Id id)
    {
        return removeButton(name, std::function<RemoveTexts()>([this, words] { return _removeTexts(words); }), provider, id);
    }
    // A row's edit button, named `name`.
    VIconButton *editButton(const char *name, std::function<void()> onTap);

private:
    VIconButton *_removeButton(const char *name, std::function<void()> onTap);
    RemoveTexts _removeTexts(const RemoveWords &words) const;
    QWidget *_newListPage();
    MasterGridList _placeList(const ListDescription &d, QWidget *page, AdaptiveItemGridBase *grid);
    static QMarginsF _padding(const ListDescription &d);
    QCoro::Task<bool> _askRemove(QString question);
    void _sayFailed(const QString &prefix, std::exception_ptr failure);
    void _sayDone(const QString &done);

    QStackedWidget *_pages = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
