// VeltoWeb control: the one class a host application sees.
//
// A host creates a VeltoWebCtrl, sets or reads the three folder/text
// properties and calls the six members, by C++ or by name through Qt's
// meta-object system (every member is Q_INVOKABLE, every property a
// Q_PROPERTY). All members run on the caller's (GUI) thread; all instances
// share one control state (folders, extra parameter, the status query's codes)
// that lives as long as the library is loaded; each DownloadUpdates runs a new session.
//
// A member that fails throws VeltoWebError carrying a failure number (the
// enum FailureNumber below) and a text a person can act on. ShowReport never
// throws.
//
// The host's own windows stay live while a member runs (a session's progress
// window blocks none of them), so its handlers may call CancelUpdate, ShowReport
// and the properties meanwhile. GetStatusInf, GetCli, DownloadUpdates and
// GetSetOptions called while one of these four runs fail at once with 17.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

#if defined(VELTOWEB_BUILDING_LIBRARY)
#define VELTOWEB_EXPORT __attribute__((visibility("default")))
#else
#define VELTOWEB_EXPORT
#endif

class QWidget;

namespace veltoweb {

// The number a VeltoWebError carries: the classic numbers, and those of the
// update list's signature (80 to 84).
enum class FailureNumber : int {
    InvalidArgument = 5,    // a malformed or unsafe list, an invalid argument
    Overflow = 6,           // a number of a list out of range
    OutOfMemory = 7,
    Busy = 17,              // a member called while a window or session of another one is open
    LibraryNotLoaded = 48,  // the engine library cannot be loaded
    Internal = 51,          // internal error (also: no front end registered)
    DeviceIoError = 57,     // device I/O error (rep.log cannot be written)
    DiskFull = 61,
    FolderInUse = 70,       // another session holds the download folder
    ListUnsigned = 80,      // Parametri/RequireSignature is on and the update list carries no signature
    ListKeyUnknown = 81,    // the update list is signed by a key Parametri/ListKeys does not hold
    ListSignatureBad = 82,  // the update list's signature trailer is malformed or does not verify
    ListExpired = 83,       // the update list's signature has expired
    ListReplayed = 84,      // the update list's serial is below one already accepted under its key
    NoWindows = 429,        // Qt windows asked for (FrontEnd::Gui) without a QApplication
};

// A failure towards the host: number and text.
class VELTOWEB_EXPORT VeltoWebError : public std::runtime_error {
public:
    VeltoWebError(int number, const QString &text);
    // The failure's number (a value of FailureNumber).
    int number() const noexcept { return number_; }
    // The same number as a FailureNumber, to compare with its names.
    FailureNumber failure() const noexcept { return static_cast<FailureNumber>(number_); }
    // The failure's description.
    QString text() const { return text_; }

private:
    int number_;
    QString text_;
};

// Which front end shows the windows: Qt windows or terminal prompts. Auto
// takes the Qt windows when the program runs a QApplication, else the
// terminal; Gui without a QApplication makes the members that show windows
// fail with 429 (a widget without one would end the process).
enum class FrontEnd { Auto, Gui, Tty };

}  // namespace veltoweb

class VELTOWEB_EXPORT VeltoWebCtrl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stp READ stp WRITE setStp)
    Q_PROPERTY(QString dwp READ dwp WRITE setDwp)
    Q_PROPERTY(QString ext READ ext WRITE setExt)

public:
    explicit VeltoWebCtrl(QObject *parent = nullptr);
    ~VeltoWebCtrl() override;

    // Folder that holds status.inf ("/" and "\" normalised); never throws.
    QString stp() const;
    void setStp(const QString &value);
    // Download folder (normalised like stp); never throws.
    QString dwp() const;
    void setDwp(const QString &value);
    // Extra parameter appended to the status query as "&ext=..."; never throws.
    QString ext() const;
    void setExt(const QString &value);

    // The "Status" section of status.inf as key=value pairs joined by "&";
    // "" when the user cancelled the configuration dialog. Throws VeltoWebError.
    Q_INVOKABLE QString GetStatusInf();
    // Runs a whole update session; returns result text, "$!$", history text.
    // Throws VeltoWebError (malformed or unsafe lists, an update list whose
    // signature is missing, unknown, bad, expired or replayed, engine library
    // missing, download folder in use by another session, ...).
    Q_INVOKABLE QString DownloadUpdates(const QString &uListStr, const QString &sListStr);
    // Shows the configuration dialog modally. Throws VeltoWebError.
    Q_INVOKABLE void GetSetOptions();
    // Asks a running session to stop at its next check, as the progress
    // window's stop button does (the host's handlers may call it while
    // DownloadUpdates runs); never throws.
    Q_INVOKABLE void CancelUpdate();
    // Opens rep.log of the download folder in a viewer; never throws.
    Q_INVOKABLE void ShowReport();
    // Runs the status query and returns the client code ("cc"). Throws VeltoWebError.
    Q_INVOKABLE QString GetCli();

    // The control's look in a container: a disabled 56x56 yellow square with
    // no children; the caller owns the widget. nullptr when the program runs
    // no QApplication. Never throws.
    QWidget *createWidget(QWidget *parent = nullptr) const;

    // Chooses the front end for all windows of the process (default Auto:
    // Qt windows when the program runs a QApplication, else the terminal);
    // never throws.
    static void setFrontEnd(veltoweb::FrontEnd frontEnd);
};
