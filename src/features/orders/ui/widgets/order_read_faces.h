#pragma once

// What the screens of one sale share around its read: the face of a failed read (with Retry when
// one is given) and the see-through scroll area the sale is shown in.

#include <QString>

#include <functional>

class QScrollArea;
class QWidget;

namespace velmora {

QWidget *orderErrorFace(const QString &objectName, const QString &error, std::function<void()> retry, QWidget *parent);
QScrollArea *orderScrollArea(QWidget *parent);

} // namespace velmora
