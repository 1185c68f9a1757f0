#pragma once

// What the screens of one sale share around its read: the face of a failed read (with Retry when
// one is given) and the holders of the faces of the read, which hold their widgets only while they show.

#include <QString>
#include <Qt>

#include <functional>

class QWidget;

namespace velmora {

QWidget *orderErrorFace(const QString &objectName, const QString &error, std::function<void()> retry, QWidget *parent);
// An empty column for a face of the read.
QWidget *orderFaceHolder(QWidget *parent);
// Puts `face` alone in the holder, taking what it held away; none: empties it.
void fillOrderFaceHolder(QWidget *holder, QWidget *face = nullptr, int stretch = 1, Qt::Alignment alignment = {});

} // namespace velmora
