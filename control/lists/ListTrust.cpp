/*
 * Combines the signature check with the replay guard. CheckListTrust verifies the list with the
 * configured keys and RequireSignature flag, then compares the list's serial with the highest one
 * recorded under the same public key. AcceptListSerial writes the serial later, so a list refused
 * after the check leaves the record unchanged.
 */
#include "lists/ListTrust.h"

#include "Failure.h"
#include "lists/ListSerials.h"
#include "Log.h"
#include "Settings.h"

namespace veltoweb {

ListKeys ConfiguredListKeys()
{
    return ReadListKeys(ReadListSetting(SettingKey::ListKeys));
}

ListSignature CheckListTrust(const QString &uList, const QDateTime &now, const QString &stateFolder)
{
    const ListKeys keys = ConfiguredListKeys();
    const bool required = ReadFlagSetting(SettingKey::RequireSignature);
    const ListSignature signature = VerifyListSignature(uList, keys, required, now);
    // An unsigned list carries no serial, so there is nothing to compare.
    if (!signature.present)
        return signature;
    const std::optional<quint64> highest = RecordedSerial(stateFolder, signature.publicKey);
    // An equal serial passes, so the same list can be read again. With 12 recorded, serial 12
    // passes and 11 fails. With no record, any serial passes.
    if (highest && signature.serial < *highest)
        Fail(FailureNumber::ListReplayed,
             QStringLiteral("update list: replayed (serial %1 below %2, the highest accepted under key %3)")
                 .arg(signature.serial)
                 .arg(*highest)
                 .arg(signature.keyId));
    return signature;
}

void AcceptListSerial(const ListSignature &signature, const QString &stateFolder)
{
    if (!signature.present)
        return;
    const QString error = RecordSerial(stateFolder, signature.publicKey, signature.serial);
    if (!error.isEmpty())
        qCWarning(lcLists, "serial %llu of key %s not recorded: %s", static_cast<unsigned long long>(signature.serial),
                  qPrintable(signature.keyId), qPrintable(error));
}

}  // namespace veltoweb
