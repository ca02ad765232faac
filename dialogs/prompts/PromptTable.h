// A prompt window as data: its caption, size, picture, texts and buttons,
// with the place of every control in twips and what every button answers.
// One Qt form (PromptForm) and one terminal runner (RunPromptTty) show any
// table; the four tables of the session's prompts are in Prompts.cpp.
#pragma once

#include "Records.h"

#include <span>

namespace veltoweb {

// A control's place in twips, relative to the window's inner area.
struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

enum class PromptIcon { StopSign, Warning };

// What a button does when it is pressed.
enum class ButtonAction {
    Answer,             // answers `answer` and unloads the prompt
    OpenOptions,        // shows the configuration dialog; the prompt stays open
    AnswerWithOptions,  // answers `answer`, hides the prompt, shows the configuration
                        // dialog and unloads with what that dialog answered
};

struct PromptButton {
    const char *name;     // control name, e.g. "cmdRetry"
    const char *caption;
    ButtonAction action;
    Choice answer;        // the answer of Answer and AnswerWithOptions
    TwipsRect place;
};

// One text of the window; the texts are listed top to bottom.
struct PromptItem {
    enum class Kind {
        Title,    // bold label
        Label,    // plain label
        Text,     // read-only multi-line text written with CR LF breaks, looking like a label
        NameBox,  // bordered label showing the prompt's name (the update of frmPart)
    };
    // How the terminal shows the text.
    enum class Tty {
        Line,          // a line of its own
        LineAndBlank,  // a line of its own and an empty line after it
        Prefix,        // in front of the next text, a blank between them
    };
    Kind kind;
    const char *name;     // control name, e.g. "Text1"
    const char *text;     // the text (empty for a NameBox)
    TwipsRect place;
    bool sizeToText;      // the label takes the size of its text
    Tty tty;
};

struct PromptTable {
    const char *caption;
    int width;                          // window size in twips
    int height;
    bool sizable;                       // sizable border instead of a fixed one
    PromptIcon icon;
    const char *iconName;               // control name of the picture
    TwipsRect iconPlace;
    std::span<const PromptItem> items;
    std::span<const PromptButton> buttons;  // left to right on the window
    const char *defaultButton;          // Enter (an empty line in a terminal)
    const char *giveUpButton;           // end of input in a terminal
    bool beepOnLoad;                    // the beep sounds once when the prompt is loaded
};

// frmStatErr: status.inf cannot be read. "Riprova" Again, "Abbandona" GiveUp,
// "Configurazione" opens the configuration dialog and keeps the prompt open.
const PromptTable &StatErrPrompt();
// frmPathErr: the download folder does not exist. "Abbandona" GiveUp;
// "Configurazione" hides the prompt and answers what the configuration dialog answered.
const PromptTable &PathErrPrompt();
// frmLowSpeed: the download is too slow. "Si" Again, "No" GiveUp.
const PromptTable &LowSpeedPrompt();
// frmPart: an update was partly downloaded before; beeps when loaded.
// "Completarlo" GoAhead, "Riscaricarlo tutto" Again, "Non scaricarlo" GiveUp.
const PromptTable &PartPrompt();

}  // namespace veltoweb
