// The reasons in words of the engine's codes, and which failures another site may not share.
#include "run/EngineErrors.h"

#include <gtest/gtest.h>

namespace veltoweb {
namespace {

TEST(EngineErrors, EveryKindOfCodeHasItsReason)
{
    const struct {
        int32_t code;
        ErrorDetail detail;
        const char *reason;
    } cases[] = {
        {12007, ErrorDetail::None, "connessione rifiutata dal server"},
        {12006, ErrorDetail::None, "server non trovato"},
        {404, ErrorDetail::None, "file non trovato sul server"},
        {28, ErrorDetail::None, "disco pieno"},
        {30, ErrorDetail::None, "cartella di sola lettura"},
        {12028, ErrorDetail::None, "nessuna risposta dal server per 60 secondi"},
        {12060, ErrorDetail::None, "certificato del server non valido"},
        {12060, ErrorDetail::CertExpired, "certificato del server scaduto"},
        {12060, ErrorDetail::CertName, "certificato del server rilasciato per un altro nome"},
        {12007, ErrorDetail::ProxyUnreachable, "proxy non raggiungibile"},
        {12056, ErrorDetail::ProxyAuth, "il proxy chiede l'autenticazione"},
        {12005, ErrorDetail::None, "indirizzo troppo lungo: ritentare non serve"},
        {12005, ErrorDetail::ProxyNotFound, "proxy non trovato"},
        {36, ErrorDetail::None, "percorso locale del file troppo lungo: ritentare non serve"},
        {40, ErrorDetail::None, "il file locale è un collegamento simbolico, non sicuro: ritentare non serve"},
        // A detail left from the engine's last failure never explains a system code.
        {28, ErrorDetail::CertExpired, "disco pieno"},
        {599, ErrorDetail::None, "errore del server"},
        {418, ErrorDetail::None, "richiesta rifiutata dal server"},
        {12099, ErrorDetail::None, "errore di rete"},
        {13004, ErrorDetail::None, "errore interno della libreria di rete"},
        {0, ErrorDetail::None, "errore sconosciuto"},
        {-2, ErrorDetail::None, "errore sconosciuto"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorReason(c.code, c.detail), QString::fromUtf8(c.reason)) << c.code;
}

}  // namespace
}  // namespace veltoweb
