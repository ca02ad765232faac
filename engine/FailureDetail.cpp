// What a failed opening's code alone does not tell an administrator: whether
// the proxy failed rather than the server, and what is wrong with a
// certificate; and the authorities a certificate is checked against.
#include "EngineState.h"
#include "veltowebeng.h"

#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace veltowebeng {

namespace {

// A variable of the environment, nullptr when unset or empty.
const char *nonEmptyEnv(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// True when libcurl's words say the connection failed at a host or port other
// than the URL's: the proxy's ("Failed to connect to <host> port <n> ...").
bool connectFailedElsewhere(EngineState &s)
{
    char host[256] = {};
    unsigned port = 0;
    if (std::sscanf(s.errorText, "Failed to connect to %255s port %u", host, &port) != 2)
        return false;
    char *url = nullptr;
    if (curl_easy_getinfo(s.easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        url = s.urlText;
    CURLU *u = curl_url();
    if (!u)
        return false;
    char *urlHost = nullptr, *urlPort = nullptr;
    bool elsewhere = false;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_HOST, &urlHost, 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_PORT, &urlPort, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string bare = urlHost;  // an IPv6 address comes in brackets
        if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
            bare = bare.substr(1, bare.size() - 2);
        elsewhere = ::strcasecmp(bare.c_str(), host) != 0 || std::strtoul(urlPort, nullptr, 10) != port;
    }
    curl_free(urlHost);
    curl_free(urlPort);
    curl_url_cleanup(u);
    return elsewhere;
}

int32_t certificateDetail(EngineState &s)
{
    // libcurl checks the name itself, after the chain was accepted.
    if (std::strstr(s.errorText, "target host name"))
        return VELTOWEB_DETAIL_CERT_NAME;
    long verify = 0;
    if (curl_easy_getinfo(s.easy, CURLINFO_SSL_VERIFYRESULT, &verify) != CURLE_OK)
        return VELTOWEB_DETAIL_NONE;
    switch (verify) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return VELTOWEB_DETAIL_CERT_EXPIRED;
    case X509_V_ERR_CERT_NOT_YET_VALID: return VELTOWEB_DETAIL_CERT_NOT_YET_VALID;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return VELTOWEB_DETAIL_CERT_SELF_SIGNED;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return VELTOWEB_DETAIL_CERT_UNKNOWN_ISSUER;
    default: return VELTOWEB_DETAIL_NONE;
    }
}

}  // namespace

int32_t failureDetail(EngineState &s, int32_t code)
{
    if (code < kTransferBase || code >= kMultiBase || !s.easy)
        return VELTOWEB_DETAIL_NONE;
    const auto rc = static_cast<CURLcode>(code - kTransferBase);
    if (rc == CURLE_COULDNT_RESOLVE_PROXY)
        return VELTOWEB_DETAIL_PROXY_NOT_FOUND;
    // The answer of a proxy to CONNECT (https through a proxy).
    long tunnel = 0;
    if (curl_easy_getinfo(s.easy, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK && tunnel >= 300)
        return tunnel == 407 ? VELTOWEB_DETAIL_PROXY_AUTH : VELTOWEB_DETAIL_PROXY_REFUSED;
    if ((rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT) && connectFailedElsewhere(s))
        return VELTOWEB_DETAIL_PROXY_UNREACHABLE;
    if (rc == CURLE_PEER_FAILED_VERIFICATION)
        return certificateDetail(s);
    return VELTOWEB_DETAIL_NONE;
}

CURLcode setTrustedAuthorities(CURL *easy)
{
    CURLcode rc = CURLE_OK;
    const char *file = nonEmptyEnv("CURL_CA_BUNDLE");
    if (!file)
        file = nonEmptyEnv("SSL_CERT_FILE");
    if (file)
        rc = curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char *dir = nonEmptyEnv("SSL_CERT_DIR"); dir && rc == CURLE_OK)
        rc = curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
    return rc;
}

}  // namespace veltowebeng
