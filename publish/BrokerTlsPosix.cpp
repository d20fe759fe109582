/*
 * Sets up TLS for the broker through libmosquitto's own certificate handling: the given CA file,
 * or else the certificate directory /etc/ssl/certs, with any failure returned as the library's
 * error text.
 */
#include "publish/BrokerTls.h"

#ifdef ZR_HAVE_MOSQUITTO
namespace zr {

bool SetUpBrokerTls(const MosquittoApi& api, mosquitto* mosq, const std::string&, const std::string& caFile, std::string& error)
{
    // The library checks the host name itself.
    const int rc = caFile.empty() ? api.mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                                  : api.mosquitto_tls_set(mosq, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
        error = api.mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

} // namespace zr
#endif
