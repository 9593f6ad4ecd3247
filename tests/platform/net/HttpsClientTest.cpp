/*
 * Checks how HttpClient handles TLS, using an HTTPS server in the same process that presents a
 * freshly made self-signed certificate, with a plain HTTP server beside it. The client accepts
 * that certificate when the request carries its PEM text, which is how the tests switch trust on
 * and off. Both servers count the requests that reach their target pages, so a refusal is checked
 * from the server's side as well as in the response. The last test is separate and looks up a
 * function that gnutls consults in the running program.
 */
#include "platform/net/HttpClient.h"
#include "platform/system/WorkerPool.h"

#include "harness/LoopbackServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

namespace {

// A key and a self-signed certificate for 127.0.0.1, made for this run only.
struct SelfSignedCertificate {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), &X509_free};
    std::string pem;

    SelfSignedCertificate()
    {
        // The initialisers above give null on failure, so this check has to come before either
        // pointer is used.
        if (!key || !cert)
            throw std::runtime_error("cannot make a key");
        X509* x = cert.get();
        // The field counts from zero, so 2 means version 3, the version that allows extensions.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from an hour ago until a day ahead (86400 seconds), so it is already in force when
        // the first handshake takes place.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key.get());
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, as self-signing requires.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            if (!ext)
                throw std::runtime_error("cannot make an extension");
            // Adds a copy at the end of the list, so the extension made here still has to be
            // freed.
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers the fields set above; changing one
        // afterwards would make it invalid. The result is the signature's size, or 0 on failure.
        if (X509_sign(x, key.get(), EVP_sha256()) == 0)
            throw std::runtime_error("cannot sign");
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(bio.get(), x);
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, so the text is copied into pem before the
        // BIO is freed.
        long size = BIO_get_mem_data(bio.get(), &data);
        pem.assign(data, static_cast<size_t>(size));
    }
};

class HttpsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If this assertion fails, the test body is skipped but TearDown still runs, with no
        // server thread started.
        ASSERT_TRUE(tls.is_valid());
        tls.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++tlsRequests;
            res.set_content("secure", "text/plain");
        });
        tls.Get("/to-hello", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(TlsUrl("/hello"));
        });
        tls.Get("/down", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain.Url("/seen"));
        });
        plain.Server().Get("/seen", [this](const httplib::Request&, httplib::Response& res) {
            ++plainRequests;
            res.set_content("plain", "text/plain");
        });
        plain.Start();
        // Binding is separate from listening so that the port is known before the thread starts.
        // Listening blocks, which is why it gets a thread.
        tlsPort = tls.bind_to_any_port("127.0.0.1");
        tlsThread = std::thread([this] { tls.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The server comes up on the other thread, so set-up polls for it, for at most 20 seconds.
        while (!tls.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(tls.is_running());
    }
    void TearDown() override
    {
        tls.stop();
        // Not joinable when SetUp ended before it started the thread; joining then would throw.
        if (tlsThread.joinable())
            tlsThread.join();
        plain.Stop();
    }
    std::string TlsUrl(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(tlsPort) + path;
    }
    HttpRequest Request(const std::string& path, bool trusted)
    {
        HttpRequest r;
        r.Url = TlsUrl(path);
        r.ConnectTimeout = 30s; // the handshake too, on a loaded machine
        r.TotalTimeout = 30s;
        if (trusted)
            r.TrustedCertificatesPem = certificate.pem;
        return r;
    }

    // Declared before the server, whose constructor takes pointers to this certificate and key.
    SelfSignedCertificate certificate;
    httplib::SSLServer tls{certificate.cert.get(), certificate.key.get()};
    testsupport::LoopbackServer plain;
    int tlsPort = -1;
    std::thread tlsThread;
    std::atomic<int> tlsRequests{0};
    std::atomic<int> plainRequests{0};
    platform::WorkerPool pool{1, "https test"};
    HttpClient client{pool};
};

TEST_F(HttpsClientTest, AnUntrustedCertificateEndsTheExchangeBeforeAnyRequest)
{
    HttpResponse res = client.Send(Request("/hello", false));
    EXPECT_FALSE(res.Ok);
    EXPECT_EQ(res.Status, 0);
    EXPECT_TRUE(res.Body.empty());
    EXPECT_FALSE(res.Error.empty());
    // The handler was not reached: the handshake failed first, so neither path nor headers were
    // sent.
    EXPECT_EQ(tlsRequests.load(), 0);
}

TEST_F(HttpsClientTest, ATrustedCertificateGivesTheAnswerAndHttpsRedirectsAreFollowed)
{
    HttpResponse res = client.Send(Request("/hello", true));
    EXPECT_TRUE(res.Ok) << res.Error;
    EXPECT_EQ(res.Body, "secure");
    res = client.Send(Request("/to-hello", true));
    EXPECT_TRUE(res.Ok) << res.Error;
    EXPECT_EQ(res.Body, "secure");
    // One request went straight to /hello and one arrived through the redirect; /to-hello does not
    // count itself.
    EXPECT_EQ(tlsRequests.load(), 2);
}

TEST_F(HttpsClientTest, ARedirectDownToHttpIsRefusedAndNothingReachesItsTarget)
{
    HttpResponse res = client.Send(Request("/down", true));
    EXPECT_FALSE(res.Ok);
    EXPECT_TRUE(res.RedirectRefused) << res.Error;
    // The status is that of the redirect answer, the last one received before the client stopped.
    EXPECT_EQ(res.Status, 302);
    EXPECT_TRUE(res.Body.empty());
    EXPECT_EQ(plainRequests.load(), 0);
    // The same target straight away is reachable: the refusal is the client's.
    HttpRequest direct;
    direct.Url = plain.Url("/seen");
    EXPECT_TRUE(client.Send(direct).Ok);
    // Going from 0 to 1 also shows that the counter works, which gives the earlier 0 its meaning.
    EXPECT_EQ(plainRequests.load(), 1);
}

} // namespace

// curl brings gnutls, which looks its hook up in the program's global scope (as
// dlsym does) to skip its own set-up; TLS above still goes through OpenSSL.
TEST(HttpsClientGnutls, FindsTheProgramsHookForSkippingItsInitialisation)
{
    // Searches the global scope, so the function is found just when the program exports it in its
    // dynamic symbol table.
    const auto hook = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "_gnutls_global_init_skip"));
    ASSERT_NE(hook, nullptr) << "not exported: gnutls sets itself up whenever curl loads";
    EXPECT_EQ(hook(), 1);
}
