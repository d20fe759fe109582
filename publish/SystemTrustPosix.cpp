#include "publish/SystemTrust.h"

#ifdef ZR_HAVE_MOSQUITTO
namespace zr {

bool TrustSystemCertificates(const MosquittoApi& api, mosquitto* mosq, const std::string&, std::string& error)
{
    // The library checks the host name itself when it is given a CA path.
    const int rc = api.mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
        error = api.mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

} // namespace zr
#endif
