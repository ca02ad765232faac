// What the engine's error codes mean to a user and to the run: a short
// Italian reason for each code, and whether another site may not share the
// failure. Nothing here throws.
#pragma once

#include <QString>
#include <cstdint>

namespace veltoweb {

// What the engine's last-error detail adds to its code (the engine's
// VELTOWEB_DETAIL_* values; 0 nothing more).
enum class ErrorDetail : int32_t {
    None = 0,
    ProxyUnreachable = 1,   // the connection failed at the proxy, not at the server
    ProxyNotFound = 2,      // the proxy's name does not resolve
    ProxyAuth = 3,          // the proxy wants a login (407)
    ProxyRefused = 4,       // the proxy refused the tunnel to the server
    CertExpired = 5,
    CertNotYetValid = 6,
    CertName = 7,           // the certificate is for another host name
    CertUnknownIssuer = 8,  // signed by an authority that is not trusted
    CertSelfSigned = 9,
};

// The reason of an engine code (errno, HTTP status, 12000 + libcurl code,
// 13000 + multi code), refined by detail; never empty.
QString ErrorReason(int32_t code, ErrorDetail detail = ErrorDetail::None);

// True when the failure of an opening belongs to the site it was made to
// (refused, unknown host, time-out, TLS, 404, 410, 5xx and the like), so the
// next site of the list may serve the file; false for local faults.
bool SiteMayDiffer(int32_t code);

}  // namespace veltoweb
