#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace velmora {

class VButton;
class VEmptyState;
class VText;

// The faces of content that comes from one read, one at a time: a centred busy ring while it
// loads, the failure's text over an outlined Retry, the empty state, or the content itself.
//
//     _states = new VRetryStates(list, empty, whileAlive(this, [this] { _scope->invalidate(...); }), this);
//     _states->showError(ctx.text("Error", "خطأ") + ": " + failure);
// The object names the tests and the style find the failure face and its button by.
struct RetryStateNames {
    QString error = QStringLiteral("tabError");
    QString retry = QStringLiteral("tabRetry");
};

class VRetryStates : public QWidget {
    Q_OBJECT
public:
    // Takes the content and the empty state over.
    VRetryStates(QWidget *content, VEmptyState *empty, std::function<void()> onRetry, QWidget *parent = nullptr,
                 const RetryStateNames &names = RetryStateNames());

    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showContent();
    // "loading", "error", "empty" or "content".
    QString face() const { return _face; }
    QString errorText() const;
    // The face showing now.
    QWidget *current() const;
    QWidget *loadingFace() const { return _loading; }
    QWidget *errorFace() const { return _errorFace; }
    VText *errorLabel() const { return _error; }
    VButton *retryButton() const { return _retry; }

private:
    QStackedWidget *_stack;
    QWidget *_loading;
    QWidget *_errorFace;
    VText *_error;
    VButton *_retry;
    QString _face;
};

} // namespace velmora
