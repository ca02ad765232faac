// One language in both front ends: the answers of the message boxes as both
// show them, and Qt's own texts (context menus, the print dialog) in Italian
// while a window of the control that shows them is open.
#pragma once

#include <QString>

namespace veltoweb {

// The message boxes' buttons ("&" marks the Qt form's access key; the
// terminal shows the caption without it and takes it typed without the accent).
inline QString YesCaption() { return QStringLiteral("&S\u00ec"); }
inline QString NoCaption() { return QStringLiteral("&No"); }
inline QString OkCaption() { return QStringLiteral("OK"); }

// Qt's Italian translation (qtbase_it, from the system's Qt translations) is
// installed in the application while at least one of these lives, and taken
// out again after the last, so the host's own windows keep their language
// otherwise. Nothing happens without a translation file. Never throws.
class ItalianQtTexts {
public:
    ItalianQtTexts();
    ~ItalianQtTexts();
    ItalianQtTexts(const ItalianQtTexts &) = delete;
    ItalianQtTexts &operator=(const ItalianQtTexts &) = delete;

    // True while Qt's Italian translation is installed.
    static bool installed();
};

}  // namespace veltoweb
