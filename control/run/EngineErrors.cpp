/*
 * Turns an engine failure code, with an optional detail, into an Italian reason for the user, and
 * tells which failures SiteMayDiffer reports as true. Codes are read by range: 13000–13999 are
 * libcurl multi codes, 12000–12999 libcurl transfer codes, 400–999 HTTP statuses and 1–399 system
 * errno values. Each range has its own reason table in the anonymous namespace. Reasons for
 * failures where retrying cannot help end with kNoUse.
 */
#include "run/EngineErrors.h"

#include <cerrno>

namespace veltoweb {

namespace {

// Each base opens a 1000-wide range, as ErrorReason checks it; for example 12006 maps back to
// transfer code 6.
constexpr int32_t kTransferBase = 12000;  // 12000 + libcurl's CURLcode
constexpr int32_t kMultiBase = 13000;     // 13000 + libcurl's CURLMcode
// Suffix added after the reason text, so the user reads that a retry is pointless for that
// failure.
const char *const kNoUse = ": ritentare non serve";

// Returns an empty string for None, which makes ErrorReason fall back to the reason for the code.
QString detailReason(ErrorDetail detail)
{
    switch (detail) {
    case ErrorDetail::ProxyUnreachable: return QStringLiteral("proxy non raggiungibile");
    case ErrorDetail::ProxyNotFound: return QStringLiteral("proxy non trovato");
    case ErrorDetail::ProxyAuth: return QStringLiteral("il proxy chiede l'autenticazione");
    case ErrorDetail::ProxyRefused: return QStringLiteral("il proxy ha rifiutato la connessione al server");
    case ErrorDetail::CertExpired: return QStringLiteral("certificato del server scaduto");
    case ErrorDetail::CertNotYetValid: return QStringLiteral("certificato del server non ancora valido");
    case ErrorDetail::CertName: return QStringLiteral("certificato del server rilasciato per un altro nome");
    case ErrorDetail::CertUnknownIssuer:
        return QStringLiteral("certificato del server emesso da un'autorità non riconosciuta");
    case ErrorDetail::CertSelfSigned: return QStringLiteral("certificato del server autofirmato");
    case ErrorDetail::None: break;
    }
    return {};
}

// Only reached for codes 1–399, which are read as errno values. Codes with no case of their own
// share a generic system error, and several codes share one text, such as EACCES and EPERM.
QString systemReason(int32_t code)
{
    switch (code) {
    case ENOENT: return QStringLiteral("cartella di scaricamento non trovata");
    case ENOTDIR: return QStringLiteral("un elemento del percorso locale non è una cartella");
    case EACCES:
    case EPERM: return QStringLiteral("permesso negato nella cartella di scaricamento");
    case EROFS: return QStringLiteral("cartella di sola lettura");
    case ENOSPC: return QStringLiteral("disco pieno");
    case EDQUOT: return QStringLiteral("spazio del disco concesso esaurito");
    case EFBIG: return QStringLiteral("file troppo grande per il disco");
    case EIO: return QStringLiteral("errore del disco");
    case ENAMETOOLONG: return QStringLiteral("percorso locale del file troppo lungo") + QLatin1String(kNoUse);
    case ELOOP:
        return QStringLiteral("il file locale è un collegamento simbolico, non sicuro") + QLatin1String(kNoUse);
    case EISDIR: return QStringLiteral("al posto del file locale c'è una cartella") + QLatin1String(kNoUse);
    case ENXIO: return QStringLiteral("il file locale non è un file normale") + QLatin1String(kNoUse);
    case EMLINK: return QStringLiteral("il file locale ha anche un altro nome, non sicuro") + QLatin1String(kNoUse);
    case ENOMEM:
    case EAGAIN: return QStringLiteral("risorse del sistema esaurite");
    case EMFILE:
    case ENFILE: return QStringLiteral("troppi file aperti");
    case ECANCELED: return QStringLiteral("scaricamento fermato");
    case EBUSY:
    case EBADF:
    case EINVAL: return QStringLiteral("errore interno del motore di scaricamento");
    default: return QStringLiteral("errore del sistema");
    }
}

// Any status with no case of its own is split at 500. For example, 418 gives "richiesta rifiutata
// dal server" and 507 gives "errore del server".
QString httpReason(int32_t status)
{
    switch (status) {
    case 401: return QStringLiteral("il server chiede l'autenticazione");
    case 403: return QStringLiteral("accesso negato dal server");
    case 404: return QStringLiteral("file non trovato sul server");
    case 407: return QStringLiteral("il proxy chiede l'autenticazione");
    case 410: return QStringLiteral("file non più disponibile sul server");
    case 429: return QStringLiteral("server sovraccarico (troppe richieste)");
    case 500: return QStringLiteral("errore interno del server");
    case 502: return QStringLiteral("il server intermedio (proxy o gateway) non ha avuto risposta valida");
    case 503: return QStringLiteral("server temporaneamente non disponibile");
    case 504: return QStringLiteral("il server intermedio (proxy o gateway) non ha avuto risposta in tempo");
    default: break;
    }
    return status >= 500 ? QStringLiteral("errore del server") : QStringLiteral("richiesta rifiutata dal server");
}

// Takes the code with kTransferBase already removed. Unlisted libcurl codes give a generic network
// error.
QString transferReason(int32_t curlCode)
{
    switch (curlCode) {
    case 1: return QStringLiteral("indirizzo non http o https, o rinvio non permesso");
    case 2: return QStringLiteral("sessione Internet non aperta");
    case 3: return QStringLiteral("indirizzo del sito non valido");
    case 5: return QStringLiteral("indirizzo troppo lungo") + QLatin1String(kNoUse);
    case 6: return QStringLiteral("server non trovato");
    case 7: return QStringLiteral("connessione rifiutata dal server");
    case 8: return QStringLiteral("risposta del server non valida");
    case 16:
    case 92: return QStringLiteral("errore del protocollo HTTP/2");
    case 18: return QStringLiteral("il server ha interrotto il file prima della fine");
    case 23: return QStringLiteral("errore di scrittura del file locale");
    case 27: return QStringLiteral("memoria esaurita");
    case 28: return QStringLiteral("nessuna risposta dal server per 60 secondi");
    case 35: return QStringLiteral("connessione sicura (TLS) non riuscita");
    case 47: return QStringLiteral("troppi rinvii (più di 10)");
    case 52: return QStringLiteral("il server ha chiuso la connessione senza rispondere");
    case 55: return QStringLiteral("invio al server non riuscito");
    case 56: return QStringLiteral("connessione interrotta dal server");
    case 58: return QStringLiteral("certificato locale non valido");
    case 60: return QStringLiteral("certificato del server non valido");
    case 77: return QStringLiteral("file dei certificati delle autorità non leggibile");
    case 97: return QStringLiteral("errore del proxy");
    default: return QStringLiteral("errore di rete");
    }
}

}  // namespace

// Checks in a fixed order: the detail first, then the multi, transfer, HTTP and system ranges; 0
// or a negative code is unknown. For example, 12060 with CertExpired gives the expired-certificate
// text, while 12060 with None gives transfer 60, "certificato del server non valido".
QString ErrorReason(int32_t code, ErrorDetail detail)
{
    // The engine's own and system codes have no detail (one left over from
    // an earlier failure of the engine must not explain them).
    const QString refined = code >= 400 ? detailReason(detail) : QString();
    // An empty detail reason means no refinement, so the code decides.
    if (!refined.isEmpty())
        return refined;
    // The ranges do not overlap, so only the detail check depends on the order.
    if (code >= kMultiBase && code < kMultiBase + 1000)
        return QStringLiteral("errore interno della libreria di rete");
    if (code >= kTransferBase && code < kTransferBase + 1000)
        return transferReason(code - kTransferBase);
    if (code >= 400 && code <= 999)
        return httpReason(code);
    // The upper bound 400 keeps system codes clear of HTTP statuses, which start at 400.
    if (code > 0 && code < 400)
        return systemReason(code);
    return QStringLiteral("errore sconosciuto");
}

// Returns true only for 404, 410, any 5xx status and the transfer codes listed below. System
// codes, multi codes and other HTTP statuses give false.
bool SiteMayDiffer(int32_t code)
{
    if (code == 404 || code == 410 || (code >= 500 && code <= 599))
        return true;
    // Subtracting the base means only codes in the 12000 range can match a case. A system code
    // such as 6 becomes -11994 and falls to false, so it is never taken for libcurl's
    // host-not-found.
    switch (code - kTransferBase) {
    case 1:   // a redirect to another scheme, or a site URL that is not http
    case 3:   // a site URL libcurl cannot read
    case 6:   // host not found
    case 7:   // connection refused
    case 8:   // a reply that is not HTTP
    case 16:  // HTTP/2 framing
    case 18:  // body shorter than announced
    case 28:  // connect or idle time-out, or the opening's limit
    case 35:  // TLS handshake
    case 47:  // too many redirects
    case 52:  // nothing came back
    case 55:  // send failed
    case 56:  // connection reset
    case 60:  // certificate not trusted
    case 92:  // HTTP/2 stream
        return true;
    default:
        return false;
    }
}

}  // namespace veltoweb
