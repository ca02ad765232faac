// The status file viewer (frmStat) without widgets: reading the file into
// the viewer's text, printing the text and opening the file in an editor.
#pragma once

#include <QString>
#include <functional>

class QPrinter;

namespace veltoweb {

// Reads fileName as 8-bit text in the code page and appends its lines to
// lines, each followed by CR LF (an empty file gives one empty line; a line
// break is CR LF, LF or CR). False, and lines unchanged, when it cannot be opened.
bool ReadStatLines(const QString &fileName, QString &lines);

// What the viewer holds: the name of the file shown last and the lines of
// every file shown since it was loaded.
struct StatViewer {
    QString statName;
    QString text;
};

// Prints text (lines end at CR LF) on printer in Courier 10 pt as one
// document, with the busy pointer meanwhile (set back also on failure).
// False when the printer reported an error.
bool PrintStatText(QPrinter &printer, const QString &text);

// Opens file in the user's editor without waiting (wait: until it ends).
// In a terminal, $VISUAL or else $EDITOR (split into program and arguments,
// never through a shell) with the file's absolute name as the last argument;
// otherwise, or when neither is set, the desktop's default application.
// False when nothing could be started.
bool StartEditor(const QString &file, bool inTerminal, bool wait = false);

// Whether the viewer runs in a terminal (standard input is one); tests
// replace the check (nullptr restores it).
bool RunsInTerminal();
void SetTerminalCheck(std::function<bool()> check);

}  // namespace veltoweb
