#pragma once

#include <QString>
#include <QUuid>

namespace velmora {

// A new version-4 UUID in its 36-character text form, lower case, without braces.
inline QString newUuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace velmora
