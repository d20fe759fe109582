#include "publish/BrokerTls.h"

#ifdef ZR_HAVE_MOSQUITTO
#include <windows.h>
#include <wincrypt.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/Utf8Path.h"

namespace zr {

namespace {

// Copies every certificate of one system store ("ROOT", "CA") into `store`;
// how many were taken.
int CopySystemStore(const wchar_t* name, X509_STORE* store)
{
    HCERTSTORE system = ::CertOpenSystemStoreW(0, name);
    if (!system)
        return 0;
    int taken = 0;
    for (PCCERT_CONTEXT c = nullptr; (c = ::CertEnumCertificatesInStore(system, c)) != nullptr;) {
        const unsigned char* der = c->pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded));
        if (!x509)
            continue;
        if (X509_STORE_add_cert(store, x509) == 1)
            ++taken;
        X509_free(x509);
    }
    ::CertCloseStore(system, 0);
    return taken;
}

// Every certificate of a PEM file into `store`; how many were taken.
int CopyPemFile(const std::string& path, X509_STORE* store)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    int taken = 0;
    for (X509* x509; bio && (x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr;) {
        if (X509_STORE_add_cert(store, x509) == 1)
            ++taken;
        X509_free(x509);
    }
    BIO_free(bio);
    return taken;
}

bool IsAddressLiteral(const std::string& host)
{
    return host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos;
}

} // namespace

bool SetUpBrokerTls(const MosquittoApi& api, mosquitto* mosq, const std::string& host, const std::string& caFile, std::string& error)
{
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context) {
        error = "cannot make a TLS context";
        return false;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    X509_STORE* store = SSL_CTX_get_cert_store(context.get());
    if (caFile.empty() ? CopySystemStore(L"ROOT", store) == 0 : CopyPemFile(caFile, store) == 0) {
        error = caFile.empty() ? "the Windows certificate store has no trusted root certificate; give the broker's CA with --ca-file"
                               : "no certificate in the CA file " + caFile;
        return false;
    }
    // The intermediates too, so a broker that sends only its own certificate
    // still reaches a root (OpenSSL trusts a chain only when it ends in one).
    if (caFile.empty())
        CopySystemStore(L"CA", store);
    // Our own context is used as it is: the certificate and its name are checked here.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* check = SSL_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if ((IsAddressLiteral(host) ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) : X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0)) != 1) {
        error = "cannot check certificates for the host " + host;
        return false;
    }
    int rc = api.mosquitto_int_option(mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = api.mosquitto_void_option(mosq, MOSQ_OPT_SSL_CTX, context.get()); // the library takes its own reference
    if (rc != MOSQ_ERR_SUCCESS)
        error = api.mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

} // namespace zr
#endif
