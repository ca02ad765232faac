// The folder checks of the configuration dialog: the folder lookup and the
// check that offers to create a missing folder level by level.
#pragma once

#include "Ui.h"

#include <QString>

namespace veltoweb {

enum class LookupResult { Found, NotFound, Error };

// Looks a path up: Found when a folder or a plain file of that name exists,
// NotFound when nothing matches, Error when the path cannot be examined (an
// empty name, a parent without search permission, a name too long...).
LookupResult LookupFolder(const QString &path);

// True when folder exists or has been created at the user's request. A missing
// folder is offered for creation only when offerCreate is set (question box
// through ui); after "Yes" the missing levels are created one by one, creation
// errors being ignored (the result stays true). Empty folder: false, no message.
bool CheckFolder(Ui &ui, const QString &folder, bool offerCreate);

}  // namespace veltoweb
