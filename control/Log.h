// The logging categories of the core: what a step skips or gives up on is
// logged here, never swallowed. Every category is silent until
// QT_LOGGING_RULES (or a qtlogging.ini) switches it on, for example
// QT_LOGGING_RULES="veltoweb.*=true": a session prints nothing it did not
// print before. Warnings say what a step skipped and why; debug lines say what
// a step passed over as expected. Only veltoweb.lists shows its warnings by
// default (the serials of signed lists: the replay check).
#pragma once

#include <QLoggingCategory>

namespace veltoweb {

Q_DECLARE_LOGGING_CATEGORY(lcSession)   // veltoweb.session: the session driver, the members, the folder lock
Q_DECLARE_LOGGING_CATEGORY(lcRun)       // veltoweb.run: a download run, its transfers and content checks
Q_DECLARE_LOGGING_CATEGORY(lcEngine)    // veltoweb.engine: the engine library and its calls
Q_DECLARE_LOGGING_CATEGORY(lcLists)     // veltoweb.lists: the lists, their signatures and serials
Q_DECLARE_LOGGING_CATEGORY(lcFiles)     // veltoweb.files: journal, resume records, folder files, flushes
Q_DECLARE_LOGGING_CATEGORY(lcReport)    // veltoweb.report: rep.log, the result text, velto.ok
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // veltoweb.settings: the settings store

}  // namespace veltoweb
