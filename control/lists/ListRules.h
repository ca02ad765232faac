// What the update list allows in the texts it carries: the rules shared by
// the parser and by the writer of lists (veltoweb list).
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace veltoweb {

// True for a control character: C0 (below U+0020), DEL or C1 (U+0080 to
// U+009F). Texts are judged as decoded code points, whatever code page
// their bytes came in.
bool IsControlCharacter(char16_t u);

// True for a text that may reach a file of the session, the result string or
// the terminal: no control character (a CR LF would start a new record, a C1
// one an escape sequence) and no "$!$" (the separator of the result and the
// history).
bool IsSafeListText(QStringView text);

// Why name cannot be the name of a listed file: nothing when it can; an empty
// text for a name that is unsafe as such (empty, "." or "..", a control
// character, "$!$", "/", "\" or ","); otherwise the reason (the session's own
// file, not in the code page).
std::optional<QString> FileNameFault(QStringView name);

}  // namespace veltoweb
