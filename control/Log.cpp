#include "Log.h"

namespace veltoweb {

// QtFatalMsg as the least level shown: no message of these categories is
// printed unless a logging rule enables it.
Q_LOGGING_CATEGORY(lcSession, "veltoweb.session", QtFatalMsg)
Q_LOGGING_CATEGORY(lcRun, "veltoweb.run", QtFatalMsg)
Q_LOGGING_CATEGORY(lcEngine, "veltoweb.engine", QtFatalMsg)
// Except the lists' warnings, shown unless a rule hides them: a serial that
// cannot be read or recorded weakens the replay check, which the user is to see.
Q_LOGGING_CATEGORY(lcLists, "veltoweb.lists", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "veltoweb.files", QtFatalMsg)
Q_LOGGING_CATEGORY(lcReport, "veltoweb.report", QtFatalMsg)
Q_LOGGING_CATEGORY(lcSettings, "veltoweb.settings", QtFatalMsg)

}  // namespace veltoweb
