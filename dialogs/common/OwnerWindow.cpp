/*
 * Holds one process-wide owner window that nested scopes set and restore, and makes dialogs modal
 * to their parent or the application.
 */
#include "OwnerWindow.h"

#include <QDialog>
#include <QPointer>

namespace veltoweb {

namespace {

QPointer<QWidget> &Owner()
{
    // QPointer turns null once the window is deleted.
    static QPointer<QWidget> owner;
    return owner;
}

}  // namespace

QWidget *OwnerWindow() { return Owner().data(); }

OwnerWindowScope::OwnerWindowScope(QWidget *window) : previous_(Owner().data()) { Owner() = window; }

OwnerWindowScope::~OwnerWindowScope() { Owner() = previous_; }

void SetModality(QDialog &dialog)
{
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
}

}  // namespace veltoweb
