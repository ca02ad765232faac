// The vendor's side of signed update lists: `veltoweb keygen KEYFILE`,
// `veltoweb verify [--keys K1,K2] LISTFILE`, and the signing of
// `veltoweb list --sign KEYFILE --serial N --expires DAYS`.
#pragma once

#include <QString>

// How `list` signs what it prints.
struct ListSigningOptions {
    QString keyFile;
    quint64 serial = 0;
    int days = 0;  // the list expires this many days from now
};

// Writes a new private key to keyFile (created 0600, never over an existing
// file) and prints the public key for Parametri/ListKeys. Returns the exit status.
int RunKeygenCommand(const QString &keyFile);
// Checks the signature of the list in listFile (UTF-8, as `download
// --ulist-file` reads it) against keys ("" for Parametri/ListKeys): prints
// what the trailer says and returns 0, or says why on standard error and returns 2.
int RunVerifyCommand(const QString &listFile, const QString &keys, bool keysGiven);
// Appends the signature trailer to list; false with the reason in error.
bool SignListText(QString &list, const ListSigningOptions &opts, QString &error);
// The checks of the options' words: "" or the usage error.
QString CheckSerialWord(const QString &word);
QString CheckDaysWord(const QString &word);
