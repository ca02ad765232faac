// The status file viewer (frmStat) without widgets: reading the file into
// the viewer's text, printing the text and opening the file in an editor.
// The Qt form and the terminal form are views over StatViewer.
#pragma once

#include <QString>
#include <functional>

class QPrinter;

namespace veltoweb {

// Reads fileName as 8-bit text in the code page and appends its lines to
// lines, each followed by CR LF (an empty file gives one empty line; a line
// break is CR LF, LF or CR). False, and lines unchanged, when it cannot be opened.
bool ReadStatLines(const QString &fileName, QString &lines);

// The viewer while it is loaded: the lines of every file shown since it was
// loaded, the name of the file shown last, and its three menu items.
class StatViewer {
public:
    // Appends a file's lines (as ReadStatLines gives them); fileName becomes statName.
    void append(const QString &fileName, const QString &lines);
    // Every line shown, each followed by CR LF.
    const QString &text() const { return text_; }
    // The text with plain line feeds, the last one dropped: what the text box shows.
    QString boxText() const;
    // The full name of the file shown last.
    const QString &statName() const { return statName_; }

    // "&Stampa": prints the text on printer (see PrintStatText). False when
    // the printer reported an error.
    bool print(QPrinter &printer) const;
    // "&Modifica": opens statName in the editor (see StartEditor; wait: until
    // the editor ends) and unloads the viewer. False when nothing could be started.
    bool edit(bool wait);
    // "&Chiudi" and the close box: unloads the viewer.
    void close() { unloaded_ = true; }
    bool unloaded() const { return unloaded_; }

private:
    QString statName_;
    QString text_;
    bool unloaded_ = false;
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
// Why StartEditor found nothing to start, after the same rules (one Italian phrase).
QString WhyNoEditor(bool inTerminal);

// Whether the viewer runs in a terminal (standard input is one); tests
// replace the check (nullptr restores it).
bool RunsInTerminal();
void SetTerminalCheck(std::function<bool()> check);

}  // namespace veltoweb
