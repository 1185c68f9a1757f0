#pragma once

// The desktop's pickers for the settings pages: one image file for the receipt logo, and the
// folder that the sync diagnostics' export copies its files into (the desktop's stand-in for a
// share sheet that takes several files). Both are window-modal and awaited, never run in a nested
// event loop. Tests put their own picker in place through the providers.

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

// The chosen file, none when the user cancelled.
using ImageFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
extern const Provider<ImageFilePicker> logoImagePickerProvider;

// The image files the logo picker offers.
QString logoImageFilter();

// Asks for a folder; none when the user cancelled.
QCoro::Task<std::optional<QString>> pickFolder(QWidget *context, QString title);

} // namespace velmora
