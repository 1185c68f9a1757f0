#pragma once

// The page of one document, its detail or its form: the app bar, the faces of a read (loading,
// error, not found), the document or the form in a scrolling column and, when it has actions or a
// total, a bar of them at the bottom. The frame follows the document's read, so that only the
// latest read is shown and a reload keeps the document in view until the new read arrives. A
// screen of this kind says only its faces, how it renders the document (or lays out its fields and
// lines) and what its actions do.

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/widgets/latest_read.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class VIconButton;

class DocumentFrame : public QWidget {
    Q_OBJECT
public:
    ~DocumentFrame() override;

    PageAppBar *appBar() const { return _bar; }
    // The document's column, inside the scroll area (unless the page scrolls its own lines).
    QWidget *content() const { return _content; }

protected:
    struct Options {
        int spacing = 12;             // between the blocks of the document's column
        bool plainScroll = false;     // the scroll area as Qt draws it, instead of see-through without a sideways bar
        // The column's top and bottom margins; none: the layout's content padding, as at the sides.
        std::optional<int> top;
        std::optional<int> bottom;
        // The column's side margins; none: the layout's content padding.
        std::optional<int> sides;
        // False: the column fills the body without a scroll area, for a page whose lines scroll
        // themselves (scroll() is then null).
        bool scrolls = true;
    };
    DocumentFrame(const QString &title, Options options, QWidget *parent = nullptr);

    // The faces of the read, each made with body() as its parent; any may be null. A form without
    // faces shows its column from the start.
    void setFaces(QWidget *loading, QWidget *error, QWidget *notFound);
    // A bar of actions below the page, hidden until shown.
    QHBoxLayout *addActionBar(const QString &objectName, const QMargins &margins);
    // The pencil at the end of the app bar that opens the document's form.
    VIconButton *addEditButton(const char *name, std::function<void()> onEdit);

    ProviderScope *scope() const { return _scope; }
    QStackedWidget *body() const { return _body; }
    QScrollArea *scroll() const { return _scroll; }
    QVBoxLayout *column() const { return _column; }
    QWidget *actionBar() const { return _actions; }
    QWidget *loadingFace() const { return _loading; }
    QWidget *errorFace() const { return _error; }
    QWidget *notFoundFace() const { return _notFound; }

    void showLoading();
    void showError();
    void showNotFound();
    void showContent();
    bool showing(const QWidget *face) const;
    // Empties the document's column, before it is drawn again.
    void clearColumn();
    // Empties the column for the document to be drawn again or, when there is none, shows the
    // not-found face instead. True when there is a document to draw.
    bool redrawColumn(bool found);
    // A watched snapshot's faces: loading while it holds nothing yet, the error face with the
    // failure written on `errorText` once it failed. True when it holds data, for the caller to show.
    template <typename Snapshot, typename Text>
    bool showsSnapshotData(const Snapshot &snapshot, Text *errorText)
    {
        if (snapshot.data)
            return true;
        if (snapshot.error) {
            errorText->setText(*snapshot.error);
            showError();
        } else {
            showLoading();
        }
        return false;
    }

    // A Retry's action: reads `provider` again, while the page is open and has its scope.
    template <typename P>
    std::function<void()> readAgain(P provider)
    {
        return whileAlive(this, [this, provider = std::move(provider)] {
            if (_scope)
                _scope->invalidate(provider);
        });
    }

    // Follows the document's read: `loaded` gets the value of the latest read, `failed` the text of
    // its failure. A new read shows the loading face unless `keepShown` says a document is in view.
    template <typename P, typename Loaded, typename Failed>
    void followDocument(const P &provider, Loaded loaded, Failed failed, std::function<bool()> keepShown = {});

private:
    ProviderScope *_scope;
    PageAppBar *_bar;
    QVBoxLayout *_layout;
    QStackedWidget *_body;
    QScrollArea *_scroll;
    QWidget *_content;
    QVBoxLayout *_column;
    QWidget *_actions = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_error = nullptr;
    QWidget *_notFound = nullptr;
    quint64 _generation = 0;
};

template <typename P, typename Loaded, typename Failed>
void DocumentFrame::followDocument(const P &provider, Loaded loaded, Failed failed, std::function<bool()> keepShown)
{
    if (!_scope)
        return;
    using Future = typename P::Value;
    _scope->watch(this, provider, std::function<void(const Future &)>(whileAlive(this, [this, loaded, failed, keepShown](const Future &future) {
        if (!keepShown || !keepShown())
            showLoading();
        auto awaiting = awaitLatestRead(
            this, future, [this, generation = ++_generation] { return generation == _generation; }, loaded, failed);
        Q_UNUSED(awaiting);
    })));
}

} // namespace velmora
