// `veltoweb list DESCRIPTION FOLDER`: the vendor's update list, built from the
// files under FOLDER and the description file, printed on standard output.
#pragma once

#include "SignCommands.h"

#include <QString>

// Prints the update list, signed when sign is given, or nothing at all (exit
// status 2, the fault and its line on standard error). Returns the exit status.
int RunListCommand(const QString &descriptionPath, const QString &folder, const ListSigningOptions *sign = nullptr);
