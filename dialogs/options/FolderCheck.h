// The configuration dialog's check that offers to create a missing folder
// level by level (the lookup itself is the shared one of FolderLookup.h).
#pragma once

#include "Ui.h"

#include <QString>

namespace veltoweb {

// True when folder exists or has been created at the user's request. A missing
// folder is offered for creation only when offerCreate is set (question box
// through ui); after "Yes" the missing levels are created one by one, creation
// errors being ignored (the result stays true). Empty folder: false, no message.
// On false, why (when given) says in one phrase why the folder was refused.
bool CheckFolder(Ui &ui, const QString &folder, bool offerCreate, QString *why = nullptr);

}  // namespace veltoweb
