/*
 * Serves prepared responses over HTTPS on the loopback address, with a certificate made in memory.
 * One worker thread accepts clients and handles them one after another: handshake, request head,
 * route lookup, reply, close. Tests change the routes and read the recorded requests from their
 * own threads, so both are guarded by one mutex. An atomic flag stops the worker, which checks it
 * between short polls. Each connection carries one request.
 */
#include "services/distribution/LocalHttpsServer.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor::test
{

namespace
{
// Bounds each blocking read or write on a client socket, so a silent client cannot hold the only
// worker thread for good.
constexpr int socketTimeoutSeconds = 5;
constexpr auto longestHold = std::chrono::seconds (20);
// Also the longest an idle worker takes to notice that the server is stopping.
constexpr int pollSliceMs = 50;
// Tested before each read, so the head can pass it by up to one buffer of 4096 bytes.
constexpr size_t maximumRequestBytes = 16384;
constexpr long certificateBackdateSeconds = 3600;
constexpr long certificateLifetimeSeconds = 86400;

// The pointer refers to memory owned by the BIO. The returned string is a copy and stays valid
// after the BIO is freed.
std::string readBio (BIO* bio)
{
    char* data = nullptr;
    const auto size = BIO_get_mem_data (bio, &data);
    return std::string (data, (size_t) size);
}

void addExtension (X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb (&context);
    // Issuer and subject are the same certificate because it signs itself.
    X509V3_set_ctx (&context, certificate, certificate, nullptr, nullptr, 0);

    if (auto* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value))
    {
        // Adds a copy at the end of the list, which is why the extension is freed right after.
        X509_add_ext (certificate, extension, -1);
        X509_EXTENSION_free (extension);
    }
}

const char* reasonOf (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

std::string toLower (std::string text)
{
    for (auto& c : text)
        c = (char) std::tolower ((unsigned char) c);

    return text;
}

/** Parses "GET /path HTTP/1.1" and its header lines. */
LocalHttpsServer::Request parseRequest (const std::string& head)
{
    LocalHttpsServer::Request request;
    size_t lineStart = 0;
    bool first = true;

    while (lineStart < head.size())
    {
        auto lineEnd = head.find ("\r\n", lineStart);
        // The caller cuts the head off before the blank line, so the last line has no CR LF and
        // runs to the end of the text. Adding 2 then moves past the end and stops the loop.
        if (lineEnd == std::string::npos)
            lineEnd = head.size();

        const auto line = head.substr (lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;

        if (first)
        {
            // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from
            // position 4. A line without two spaces leaves the path empty.
            const auto pathStart = line.find (' ');
            const auto pathEnd = line.find (' ', pathStart + 1);
            if (pathStart != std::string::npos && pathEnd != std::string::npos)
                request.path = line.substr (pathStart + 1, pathEnd - pathStart - 1);
            first = false;
            continue;
        }

        const auto colon = line.find (':');
        if (colon == std::string::npos)
            continue;

        auto value = line.substr (colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase (value.begin());

        // HTTP header names ignore case, so they are stored in lower case and must be looked up
        // that way. A repeated header keeps its last value.
        request.headers[toLower (line.substr (0, colon))] = value;
    }

    return request;
}

// SSL_write may take fewer bytes than offered, so the loop advances by what was really written. It
// returns false when the client has gone or the send times out.
bool writeAll (SSL* ssl, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = SSL_write (ssl, data, (int) std::min (size, (size_t) 16384));
        if (written <= 0)
            return false;

        data += written;
        size -= (size_t) written;
    }

    return true;
}

/** Waits until the client closes its side, the server stops or the hold ends. */
void holdUntilClientLeaves (int client, const std::atomic<bool>& stopping)
{
    const auto deadline = std::chrono::steady_clock::now() + longestHold;

    while (!stopping.load() && std::chrono::steady_clock::now() < deadline)
    {
        pollfd watched{ client, POLLIN, 0 };
        if (poll (&watched, 1, pollSliceMs) > 0)
        {
            char probe = 0;
            // Peeking leaves any data in place and does not block. Zero means the client closed
            // the connection, and a negative value means an error.
            if (recv (client, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return; // closed (or reset) by the client
        }
    }
}
} // namespace

// Owns the OpenSSL context. As a member it is destroyed after the server's destructor body, which
// has joined the worker by then, so no connection still uses it.
struct LocalHttpsServer::Tls
{
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free (context); }
};

ServedResponse makeResponse (int status, std::string body)
{
    ServedResponse response;
    response.status = status;
    response.body = std::move (body);
    return response;
}

TestCertificate makeTestCertificate (const std::string& subjectAltNames)
{
    EVP_PKEY* key = EVP_EC_gen ("P-256");
    X509* certificate = X509_new();

    X509_set_version (certificate, 2); // version 3
    // The mask keeps 31 bits of the clock value, so the serial number is not negative.
    ASN1_INTEGER_set (X509_get_serialNumber (certificate),
                      (long) std::chrono::system_clock::now().time_since_epoch().count() & 0x7fffffff);
    X509_gmtime_adj (X509_getm_notBefore (certificate), -certificateBackdateSeconds);
    X509_gmtime_adj (X509_getm_notAfter (certificate), certificateLifetimeSeconds);
    // The key has to be set before the extensions, because the subject key identifier "hash" is
    // computed from it.
    X509_set_pubkey (certificate, key);

    auto* name = X509_get_subject_name (certificate);
    X509_NAME_add_entry_by_txt (
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("Velmora test server"), -1, -1, 0);
    X509_set_issuer_name (certificate, name);

    addExtension (certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension (certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension (certificate, NID_ext_key_usage, "serverAuth");
    addExtension (certificate, NID_subject_key_identifier, "hash");
    addExtension (certificate, NID_subject_alt_name, subjectAltNames.c_str());
    // Signing comes last, since the signature covers everything set above.
    X509_sign (certificate, key, EVP_sha256());

    TestCertificate result;
    BIO* certificateText = BIO_new (BIO_s_mem());
    BIO* keyText = BIO_new (BIO_s_mem());
    PEM_write_bio_X509 (certificateText, certificate);
    PEM_write_bio_PrivateKey (keyText, key, nullptr, nullptr, 0, nullptr, nullptr);
    result.certificatePem = readBio (certificateText);
    result.privateKeyPem = readBio (keyText);

    BIO_free (certificateText);
    BIO_free (keyText);
    X509_free (certificate);
    EVP_PKEY_free (key);
    return result;
}

LocalHttpsServer::LocalHttpsServer (const TestCertificate& certificate)
    : tls (std::make_unique<Tls>())
{
    // libssl writes through write(): a client that hangs up (a refused certificate, a cancel)
    // must end that write with an error, not end the test program.
    std::signal (SIGPIPE, SIG_IGN);

    tls->context = SSL_CTX_new (TLS_server_method());

    // These BIOs read the caller's strings in place without copying, and are freed before the
    // constructor returns.
    BIO* certificateText = BIO_new_mem_buf (certificate.certificatePem.data(), (int) certificate.certificatePem.size());
    BIO* keyText = BIO_new_mem_buf (certificate.privateKeyPem.data(), (int) certificate.privateKeyPem.size());
    X509* x509 = PEM_read_bio_X509 (certificateText, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey (keyText, nullptr, nullptr, nullptr);
    // The certificate goes in first, so that loading the key also checks that the two belong
    // together. The context keeps its own references, so the local objects can be freed on either
    // outcome.
    const bool loaded =
        SSL_CTX_use_certificate (tls->context, x509) == 1 && SSL_CTX_use_PrivateKey (tls->context, key) == 1;
    X509_free (x509);
    EVP_PKEY_free (key);
    BIO_free (certificateText);
    BIO_free (keyText);

    if (!loaded)
        return;

    listening = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0; // any free port

    socklen_t length = sizeof (address);
    // Port 0 lets the system choose, and getsockname then reports the port it picked.
    if (bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || listen (listening, 8) != 0 ||
        getsockname (listening, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        close (listening);
        listening = -1;
        return;
    }

    port = ntohs (address.sin_port);
    // Started last, once the context, socket and port that it and the tests rely on are set. After
    // a failure above there is no worker.
    worker = std::thread ([this] { acceptLoop(); });
}

LocalHttpsServer::~LocalHttpsServer()
{
    stopping.store (true);

    // The socket is closed only after the worker has ended. Closing it earlier could let its
    // number be reused while the worker still polls it.
    if (worker.joinable())
        worker.join();

    if (listening >= 0)
        close (listening);
}

std::string LocalHttpsServer::getBaseUrl() const
{
    return "https://127.0.0.1:" + std::to_string (port);
}

// Replaces any earlier response for the path and applies from the next request on, so a test can
// change a route while the server runs.
void LocalHttpsServer::serve (const std::string& path, ServedResponse response)
{
    const std::lock_guard<std::mutex> scope (lock);
    routes[path] = std::move (response);
}

// Counts requests for paths without a route too, since they are recorded before the lookup.
int LocalHttpsServer::getRequestCount (const std::string& path) const
{
    const std::lock_guard<std::mutex> scope (lock);
    int count = 0;

    for (const auto& request : requests)
        count += request.path == path ? 1 : 0;

    return count;
}

std::vector<LocalHttpsServer::Request> LocalHttpsServer::getRequests() const
{
    const std::lock_guard<std::mutex> scope (lock);
    // Returns a copy made under the lock, so the caller can read it while the worker adds more.
    return requests;
}

// Clients are served strictly in turn: while one response is held open, others wait in the listen
// queue.
void LocalHttpsServer::acceptLoop()
{
    while (!stopping.load())
    {
        pollfd watched{ listening, POLLIN, 0 };
        if (poll (&watched, 1, pollSliceMs) <= 0)
            continue;

        const int client = accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;

        // Counted before the handshake, so a client that refuses the certificate raises this
        // number but leaves no request.
        connections.fetch_add (1);
        const timeval timeout{ socketTimeoutSeconds, 0 };
        setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        setsockopt (client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
        handle (client);
        // SSL_set_fd does not hand over ownership of the socket, so it is closed here after handle
        // returns by any path.
        close (client);
    }
}

void LocalHttpsServer::handle (int client)
{
    SSL* ssl = SSL_new (tls->context);
    SSL_set_fd (ssl, client);

    if (SSL_accept (ssl) != 1)
    {
        SSL_free (ssl);
        return; // the client refused the certificate, or spoke no TLS
    }

    std::string head;
    char buffer[4096];

    // The head can arrive in several pieces, so the whole text so far is searched for the blank
    // line each time.
    while (head.find ("\r\n\r\n") == std::string::npos && head.size() < maximumRequestBytes)
    {
        const auto count = SSL_read (ssl, buffer, (int) sizeof (buffer));
        if (count <= 0)
            break;

        head.append (buffer, (size_t) count);
    }

    const auto headEnd = head.find ("\r\n\r\n");

    if (headEnd == std::string::npos)
    {
        SSL_free (ssl);
        return; // the client left without asking (a refused host name is checked after the handshake)
    }

    const auto request = parseRequest (head.substr (0, headEnd));
    // The response is copied inside the block, so the lock is not held during a slow or held reply
    // and this request's changes do not alter the route.
    ServedResponse response;
    {
        const std::lock_guard<std::mutex> scope (lock);
        requests.push_back (request);
        const auto route = routes.find (request.path);
        response = route != routes.end() ? route->second : makeResponse (404, "not here");
    }

    const auto ifNoneMatch = request.headers.find ("if-none-match");
    // Only an exact match of the whole header value counts as unchanged. Lists of tags and "*" are
    // not interpreted.
    const bool notModified =
        !response.eTag.empty() && ifNoneMatch != request.headers.end() && ifNoneMatch->second == response.eTag;

    if (notModified)
    {
        response.status = 304;
        response.body.clear();
    }

    std::string reply = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonOf (response.status) + "\r\n";
    reply += "Connection: close\r\n";

    if (!response.eTag.empty())
        reply += "ETag: " + response.eTag + "\r\n";

    // Each entry is a complete "Name: value" line without its line end.
    for (const auto& header : response.headers)
        reply += header + "\r\n";

    // With neither choice no length is sent, and the client can tell the end of the body only from
    // the connection closing.
    if (response.length == ServedResponse::Length::announced)
        reply += "Content-Length: " + std::to_string (response.body.size()) + "\r\n";
    else if (response.length == ServedResponse::Length::custom)
        reply += "Content-Length: " + std::to_string (response.announcedLength) + "\r\n";

    reply += "\r\n";

    // For a 1000-byte body, sentBytes of 500 sends half while an announced length still says 1000.
    // A value above the body size sends it all.
    const auto sent = std::min (response.sentBytes, response.body.size());

    if (writeAll (ssl, reply.data(), reply.size()) && writeAll (ssl, response.body.data(), sent))
    {
        if (response.holdOpen)
            holdUntilClientLeaves (client, stopping);
        else if (sent == response.body.size())
            SSL_shutdown (ssl); // a clean end; a cut-short body just loses its connection
    }

    SSL_free (ssl);
}

} // namespace velmor::test
