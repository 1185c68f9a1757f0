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

    // Takes both widgets over; `content` may be null (then showContent shows nothing).
    VListStates(QWidget *content, VEmptyState *empty, QWidget *parent = nullptr);

    Face face() const { return _face; }
    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showContent();

    VLoadingShimmer *shimmer() const { return _shimmer; }
    VText *errorText() const { return _error; }
    VEmptyState *emptyState() const { return _empty; }
    QWidget *content() const { return _content; }

private:
    void _show(Face face, QWidget *widget);

    Face _face = Face::loading;
    VLoadingShimmer *_shimmer;
    QWidget *_errorPage;
    VText *_error;
    VEmptyState *_empty;
    QWidget *_content;
};

} // namespace velmora
