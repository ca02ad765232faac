// The four prompts of a session, one table each. Texts are shown exactly as
// they stand; a Text's line breaks are CR LF and it ends with one.
#include "prompts/PromptTable.h"

namespace veltoweb {

namespace {

using Kind = PromptItem::Kind;
using Tty = PromptItem::Tty;

// Label2 is a Prefix, so a terminal prints "NB:" in front of Text2. In the window both sit at top
// 3210, with the label at left 720 and the text at 1080.
constexpr PromptItem kStatErrItems[] = {
    {Kind::Title, "Label1", "Non e' possibile aprire il file 'status.inf' !", {1080, 240, 4035, 315}, false,
     Tty::LineAndBlank},
    {Kind::Text, "Text1",
     "Se e' la prima volta che si utilizza questa procedura\r\n"
     "occorre aggiornare il file 'status.inf'.\r\n"
     "\r\n"
     "Altrimenti verificare che:\r\n"
     "\r\n"
     "   -  il file 'status.inf' esista e sia accessibile\r\n"
     "\r\n"
     "   -  il path name specificato in configurazione sia corretto\r\n"
     "      (premere 'Configurazione')\r\n"
     "\r\n"
     "quindi premere 'Riprova'  (oppure 'Abbandona' per\r\n"
     "rinunciare).\r\n",
     {1080, 600, 4335, 2565}, false, Tty::Line},
    {Kind::Label, "Label2", "NB:", {720, 3210, 375, 255}, false, Tty::Prefix},
    {Kind::Text, "Text2",
     "se il sistema su cui e' installato il prodotto da aggiornare\r\n"
     "non e' accessibile direttamente da questo computer\r\n"
     "occorre trasferire manualmente il file status.inf.\r\n"
     "(Es.: sistemi  Xenix/Unix).\r\n",
     {1080, 3210, 4155, 915}, false, Tty::Line},
};

// Configurazione is the one button here that keeps the prompt open. Its GoAhead is never answered,
// because press sets the answer from the configuration dialog instead.
constexpr PromptButton kStatErrButtons[] = {
    {"cmdOptions", "Configurazione", ButtonAction::OpenOptions, Choice::GoAhead, {173, 4290, 1455, 375}},
    {"cmdRetry", "Riprova", ButtonAction::Answer, Choice::Again, {2273, 4290, 1455, 375}},
    {"cmdCancel", "Abbandona", ButtonAction::Answer, Choice::GiveUp, {3893, 4290, 1455, 375}},
};

// Enter presses Configurazione and end of input takes Abbandona. When folders are given, the Qt
// form adds 360 units for the tried file's line, so the inner height becomes 5175 and the buttons
// move from top 4290 to 4650.
constexpr PromptTable kStatErr = {
    "Errore in status.inf", 5520, 4815, false, PromptIcon::StopSign, "Image1", {300, 300, 480, 480},
    kStatErrItems, kStatErrButtons, "cmdOptions", "cmdCancel", false,
};

// The title takes the size of its text.
constexpr PromptItem kPathErrItems[] = {
    {Kind::Title, "Label1", "Attenzione !", {1020, 240, 1035, 195}, true, Tty::Line},
    {Kind::Text, "Text1",
     "Il path name di scaricamento  non e' valido !\r\n"
     "Premere 'Configurazione' per impostarlo correttamente\r\n"
     "oppure 'Abbandona' per rinunciare.\r\n",
     {1020, 540, 4095, 735}, false, Tty::Line},
};

// Configurazione first answers GoAhead, hides the prompt, then takes whatever the configuration
// dialog answers, so this table needs folders.
constexpr PromptButton kPathErrButtons[] = {
    {"cmdCancel", "Abbandona", ButtonAction::Answer, Choice::GiveUp, {1620, 1380, 1395, 375}},
    {"cmdOptions", "Configurazione", ButtonAction::AnswerWithOptions, Choice::GoAhead, {3300, 1380, 1515, 375}},
};

constexpr PromptTable kPathErr = {
    "Errore path name", 5130, 1920, false, PromptIcon::StopSign, "Image1", {180, 240, 480, 480},
    kPathErrItems, kPathErrButtons, "cmdOptions", "cmdCancel", false,
};

constexpr PromptItem kLowSpeedItems[] = {
    {Kind::Title, "Label1", "Attenzione !", {900, 300, 1755, 255}, false, Tty::Line},
    {Kind::Text, "Text1",
     "La velocita' di scaricamento risulta molto bassa:\r\n"
     "procedere ugualmente ?\r\n",
     {900, 600, 3495, 555}, false, Tty::Line},
};

// No is the leftmost button, and Si answers Again.
constexpr PromptButton kLowSpeedButtons[] = {
    {"cmdNo", "No", ButtonAction::Answer, Choice::GiveUp, {1260, 1260, 1395, 375}},
    {"cmdYes", "Si", ButtonAction::Answer, Choice::Again, {2940, 1260, 1395, 375}},
};

// Enter picks Si and end of input takes No. The picture is the warning icon.
constexpr PromptTable kLowSpeed = {
    "Velocita' di scaricamento !", 4545, 1800, false, PromptIcon::Warning, "Image1", {180, 180, 480, 480},
    kLowSpeedItems, kLowSpeedButtons, "cmdYes", "cmdNo", false,
};

// The NameBox shows the aggName given to the prompt, and a terminal prints it as "[aggName]".
constexpr PromptItem kPartItems[] = {
    {Kind::Title, "Label1", "Attenzione !", {840, 240, 1755, 255}, false, Tty::Line},
    {Kind::Label, "Label2", "L'aggiornamento:", {840, 600, 1215, 195}, true, Tty::Line},
    {Kind::NameBox, "lblAgg", "", {840, 840, 5895, 315}, false, Tty::Line},
    {Kind::Text, "Text1",
     "risulta gia' parzialmente scaricato.\r\n"
     "\r\n"
     "Come si intende procedere ?\r\n",
     {840, 1200, 4635, 735}, false, Tty::Line},
};

// All three buttons answer directly, so this prompt needs no folders.
constexpr PromptButton kPartButtons[] = {
    {"cmdCancel", "Non scaricarlo", ButtonAction::Answer, Choice::GiveUp, {840, 1920, 1575, 375}},
    {"cmdAll", "Riscaricarlo tutto", ButtonAction::Answer, Choice::Again, {2970, 1920, 1575, 375}},
    {"cmdComplete", "Completarlo", ButtonAction::Answer, Choice::GoAhead, {5100, 1920, 1575, 375}},
};

// Of the four tables, this is the only sizable one and the only one that beeps on load. Its size
// of 6885 by 2475 units is also the form's minimum size, so the controls never get hidden.
constexpr PromptTable kPart = {
    "Completa aggiornamento", 6885, 2475, true, PromptIcon::Warning, "Image2", {120, 120, 480, 480},
    kPartItems, kPartButtons, "cmdComplete", "cmdCancel", true,
};

}  // namespace

// Each accessor returns the same static table, which is why callers can compare addresses with
// StatErrPrompt() to recognise the status-file prompt.
const PromptTable &StatErrPrompt() { return kStatErr; }
const PromptTable &PathErrPrompt() { return kPathErr; }
const PromptTable &LowSpeedPrompt() { return kLowSpeed; }
const PromptTable &PartPrompt() { return kPart; }

}  // namespace veltoweb
