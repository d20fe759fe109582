#pragma once
// TLS to a broker with no CA file given: the system's own trusted
// certificates. Debian keeps them in /etc/ssl/certs (SystemTrustPosix.cpp);
// Windows in its ROOT store, which OpenSSL cannot read by itself, so its
// certificates are copied into a TLS context of our own (SystemTrustWin32.cpp).
#ifdef ZR_HAVE_MOSQUITTO
#include <string>

#include "publish/MosquittoApi.h"

namespace zr {

// Sets up TLS on `mosq` trusting the system's certificates and checking that
// the broker's certificate names `host`; false with why.
bool TrustSystemCertificates(const MosquittoApi& api, mosquitto* mosq, const std::string& host, std::string& error);

} // namespace zr
#endif
