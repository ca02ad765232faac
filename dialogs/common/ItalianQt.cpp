#include "ItalianQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace veltoweb {

namespace {

int scopes = 0;
bool inApplication = false;

// Loaded once, at the first window that needs it; nullptr without a file.
QTranslator *Translation()
{
    static QTranslator *const translation = [] {
        auto *t = new QTranslator;  // lives as long as the process: the application may hold it
        if (!t->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete t;
            return static_cast<QTranslator *>(nullptr);
        }
        return t;
    }();
    return translation;
}

}  // namespace

ItalianQtTexts::ItalianQtTexts()
{
    if (scopes++ > 0 || !QCoreApplication::instance())
        return;
    if (QTranslator *t = Translation())
        inApplication = QCoreApplication::installTranslator(t);
}

ItalianQtTexts::~ItalianQtTexts()
{
    if (--scopes > 0 || !inApplication)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(Translation());
    inApplication = false;
}

bool ItalianQtTexts::installed() { return inApplication; }

}  // namespace veltoweb
