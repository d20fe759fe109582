#pragma once
// TLS to the broker: trusting the CA file given, or else the system's own
// certificates. On Linux the library does both (the CA file, or Debian's
// /etc/ssl/certs). On Windows, whose certificates are in its store and whose
// file names may be in any language, the certificates are read here (the
// file through the tool's own UTF-8 paths) into a TLS context of our own
// that checks the broker's name (BrokerTlsWin32.cpp).
#ifdef ZR_HAVE_MOSQUITTO
#include <string>

#include "publish/MosquittoApi.h"

namespace zr {

// Sets up TLS on `mosq` for the broker `host`, trusting `caFile` ("" : the
// system's certificates); false with why.
bool SetUpBrokerTls(const MosquittoApi& api, mosquitto* mosq, const std::string& host, const std::string& caFile, std::string& error);

} // namespace zr
#endif
