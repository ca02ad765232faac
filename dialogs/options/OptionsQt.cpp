/*
 * Runs the configuration form modally over s; the form's answer is not read.
 */
#include "Windows.h"
#include "options/OptionsForm.h"

namespace veltoweb {

void ShowOptionsQt(SessionState &s, Ui &ui)
{
    OptionsForm form(s, ui);
    form.exec();
}

}  // namespace veltoweb
