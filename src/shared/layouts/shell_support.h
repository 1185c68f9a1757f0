#pragma once

// What the phone and the tablet frame of the navigation shell share. Internal to the shell.

#include <QString>

#include <functional>

class QWidget;

namespace velmora::shell {

// Whether the string table in force is the English one.
bool isEnglish(const QWidget *w);
// The path of the router's current location, without query parameters.
QString currentPathOf(const QWidget *w);
// Replaces the current location; the shell never pushes.
void goTo(const QWidget *w, const QString &location);
// Rebuilds `owner` (through `rebuild`) whenever the profile, the language, the theme or the
// current location changes.
void rebuildOnChanges(QWidget *owner, std::function<void()> rebuild);

} // namespace velmora::shell
