#pragma once

// The body of the reconciliation page while it has no report to show: the hint before the first
// scan, the scan under way, and a scan that failed.

#include <QString>

#include <functional>

class QWidget;

namespace velmora {

QWidget *reconcileEmptyHint(std::function<void()> onScan, QWidget *parent);
QWidget *reconcileLoadingFace(QWidget *parent);
QWidget *reconcileErrorFace(const QString &error, std::function<void()> onRetry, QWidget *parent);

} // namespace velmora
