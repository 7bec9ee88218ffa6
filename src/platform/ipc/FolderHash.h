#pragma once

#include <QString>

namespace platform {

// A short name for what belongs to one program folder (its close channel, its runs' work
// folders): 32 hexadecimal digits of a hash of the name and the folder, the folder taken by its
// canonical path, so that every spelling of one folder (a trailing "/", "/./", a link) gives the
// same text.
QString folderHash(const QString &name, const QString &folder);

} // namespace platform
