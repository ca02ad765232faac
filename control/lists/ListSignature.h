// Signed update lists. The vendor signs a list with an Ed25519 key and puts
// the signature in a trailer after the list's last "@", which the list's
// grammar (and so every older control) ignores:
//
//   <list, ending with its last "@">\nVWSIG1 <key id> <serial> <expiry> <signature>
//
// key id: 16 lowercase hexadecimal digits, the start of the SHA-256 of the
// 32-byte public key; serial: a decimal whole number (no leading zero) the
// vendor raises with every list; expiry: a UTC date and time
// YYYY-MM-DDTHH:MM:SSZ; signature: the canonical base64 of the 64-byte
// Ed25519 signature. One line end ("\n" or "\r\n") may follow it.
//
// What is signed: the UTF-8 bytes of the list's text from its first
// character up to the signature field, i.e. every character of the list up to
// its last "@" (the three the grammar skips included), the line break and the
// trailer's first four fields with the blanks after each. No field holds a
// blank or an "@", so the body and each field are cut from the signed bytes in
// one way only. A list without "@" (no updates) is signed after its first
// three characters.
#pragma once

#include <veltoweb/VeltoWebCtrl.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace veltoweb {

// A new signing key: its private half as the text of a PEM file (PKCS #8),
// its public half as Parametri/ListKeys holds it, and its key id.
struct ListSigningKey {
    QByteArray privatePem;
    QString publicKey;  // base64 of the 32-byte public key
    QString keyId;
};

// The public keys a host trusts: the 32-byte keys, and the texts given that
// are no key (named in the refusal of a list signed by an unknown key).
struct ListKeys {
    QList<QByteArray> keys;
    QStringList faults;
};

// What a list's trailer says once it verified; present is false for a list
// without one (or when nothing was checked).
struct ListSignature {
    bool present = false;
    QString keyId;
    QString publicKey;  // base64, as Parametri/ListKeys holds it
    quint64 serial = 0;
    QDateTime expires;  // UTC
};

// Makes a new Ed25519 key pair. Throws VeltoWebError 51 when libcrypto fails.
VELTOWEB_EXPORT ListSigningKey GenerateListKey();

// Reads public keys from their base64 texts (blanks around ignored); never throws.
VELTOWEB_EXPORT ListKeys ReadListKeys(const QStringList &texts);

// The key id of a 32-byte public key: 16 lowercase hexadecimal digits. Never throws.
VELTOWEB_EXPORT QString ListKeyId(const QByteArray &publicKey);

// The list with its signature trailer appended (no line end after it).
// privatePem: the private key file's text. The expiry is taken in UTC to the
// whole second. Throws VeltoWebError 5 (not an Ed25519 private key; text after
// the list's last "@", e.g. a list already signed; a text that is not valid
// Unicode) or 51 (libcrypto failed).
VELTOWEB_EXPORT QString SignUpdateList(const QString &list, const QByteArray &privatePem, quint64 serial,
                                       const QDateTime &expires);

// Checks the list's trailer against the keys at the time now. With no key
// (not even a faulty one) and required off nothing is checked. A list with nothing but blanks after
// its last "@" is unsigned: accepted unless required. Anything else after its
// last "@" must be one trailer that verifies. Throws VeltoWebError
// 80 (no signature, required), 81 (unknown key), 82 (bad signature: a
// malformed or misplaced trailer, a signature that does not verify) or
// 83 (expired). The serial is not checked here (see ListTrust.h).
VELTOWEB_EXPORT ListSignature VerifyListSignature(const QString &list, const ListKeys &keys, bool required,
                                                  const QDateTime &now);

}  // namespace veltoweb
