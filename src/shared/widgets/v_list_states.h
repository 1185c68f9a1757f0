#pragma once

#include <QStackedWidget>

namespace velmora {

class VEmptyState;
class VLoadingShimmer;
class VText;

// The faces of a list fed by a watched query, one at a time: a shimmer of six rows while the first
// rows load, the centred failure text, the empty state, or the list itself.
//
//     _states = new VListStates(grid, new VEmptyState(ctx.text("No brands found", "لا توجد علامات تجارية")), this);
//     if (snapshot.isLoading()) _states->showLoading();
//     else if (snapshot.error) _states->showError(ctx.text("Error", "خطأ") + ": " + *snapshot.error);
class VListStates : public QStackedWidget {
    Q_OBJECT
public:
    enum class Face { loading, error, empty, content };

    // Takes the widgets over; `content` may be null (then showContent shows nothing). With an
    // error state, a failure shows there, its text as the state's title, in place of the text.
    VListStates(QWidget *content, VEmptyState *empty, QWidget *parent = nullptr, VEmptyState *errorState = nullptr);

    Face face() const { return _face; }
    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showContent();

    VLoadingShimmer *shimmer() const { return _shimmer; }
    VText *errorText() const { return _error; }
    VEmptyState *errorState() const { return _errorState; }
    VEmptyState *emptyState() const { return _empty; }
    QWidget *content() const { return _content; }

private:
    void _show(Face face, QWidget *widget);

    Face _face = Face::loading;
    VLoadingShimmer *_shimmer;
    QWidget *_errorPage;
    VText *_error;
    VEmptyState *_empty;
    VEmptyState *_errorState;
    QWidget *_content;
};

} // namespace velmora
