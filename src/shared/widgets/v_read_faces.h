#pragma once

// The faces of a page whose content comes from one read: a shimmer of six rows while it loads, and
// the failure, centred under the error icon and "Error", with a Retry button.
//
//     _body->addWidget(shimmerFace(_body));
//     const RetryFace failed = retryFace(QStringLiteral("accountDetailError"), whileAlive(this, [this] { ... }), _body);
//     failed.retry->setObjectName(QStringLiteral("accountDetailRetry"));

#include <QMargins>
#include <QString>

#include <functional>

class QWidget;

namespace velmora {

class VButton;
class VText;

QWidget *shimmerFace(QWidget *parent, QMargins margins = QMargins(16, 16, 16, 16));

struct RetryFace {
    QWidget *face;
    // Where the failure's text goes.
    VText *text;
    VButton *retry;
};
RetryFace retryFace(const QString &name, std::function<void()> onRetry, QWidget *parent);
// The failure as a document's page shows it: the error icon in the danger colour, "Error" in bold,
// the failure's text muted under it, and an outlined Retry with the refresh icon, centred.
RetryFace documentFailureFace(std::function<void()> onRetry, QWidget *parent);

} // namespace velmora
