// Terminal I/O for the terminal forms: prompts and figures go to standard
// error (standard output carries only the members' results), answers are read
// line by line from standard input without stdio buffering, so the download
// run can poll() the same descriptor.
#pragma once

#include <QString>
#include <QStringList>

namespace veltoweb::tty {

// Writes text to the terminal output (standard error), unbuffered; write errors are ignored.
void Write(const QString &text);
// Reads one line (without its end); false at end of input. On a terminal,
// end of input (Ctrl-D) ends only this read: the next one waits for the user
// again; from a file or a pipe it lasts. Never throws.
bool ReadLine(QString &line);
// The input descriptor (0 unless a test redirected it).
int InputFd();
// True when the output is a terminal.
bool OutputIsTerminal();
// The output terminal's width in columns as it is now (it follows a resize);
// 80 when the output is no terminal or does not tell.
int OutputColumns();

// text with every line longer than columns - 1 broken at its last blank that
// fits (a word longer than a line is cut); continued lines keep the line's
// indentation (that of its text after a leading "-"). Line ends stay where
// they were.
QString Wrapped(const QString &text, int columns);

// Shows a prompt (wrapped at blanks when the output is a terminal): caption, texts, the buttons numbered in their left-to-right
// order. The answer is the number or the caption (letter case and accents
// aside, "&" ignored); an empty line takes defaultIndex, end of input
// giveUpIndex (on a terminal for this answer only); other answers ask again.
// An answer read from a file or a pipe is written after the prompt. Returns
// the index chosen.
int Choose(const QString &caption, const QStringList &texts, const QStringList &buttons,
           int defaultIndex, int giveUpIndex);

// Asks for a text with a default shown in brackets (wrapped as a prompt); an empty line keeps the
// default (an answer from a file or a pipe is written after the question).
// false at end of input (value then holds the default).
bool AskText(const QString &question, const QString &defaultValue, QString &value);

// Why a file cannot be read, in one Italian phrase ("il file non esiste", ...).
QString WhyUnreadable(const QString &file);

// Number of Write calls so far: lets a view that redraws in place see that
// something else was written below it.
unsigned long WriteCount();

// Tests: read answers from fd and write to outFd instead of 0 and 2 (-1 restores).
void Redirect(int inFd, int outFd);

}  // namespace veltoweb::tty
