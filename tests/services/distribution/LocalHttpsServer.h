#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmor::test
{

/** A self-signed certificate and its private key in PEM, made at run time. */
struct TestCertificate
{
    std::string certificatePem;
    std::string privateKeyPem;
};

/** A new P-256 certificate for the given subject alternative names ("IP:127.0.0.1,DNS:localhost"),
    valid from an hour ago for a day, usable as its own trust anchor. */
TestCertificate makeTestCertificate (const std::string& subjectAltNames);

/** What the server answers on one path. */
struct ServedResponse
{
    enum class Length
    {
        announced,   ///< Content-Length of the whole body
        unannounced, ///< no length; the body ends when the connection closes
        custom       ///< Content-Length of announcedLength, whatever is sent
    };

    int status = 200;
    std::string body;
    std::vector<std::string> headers; ///< extra header lines, "Name: value"
    Length length = Length::announced;
    long long announcedLength = 0;
    /** Body bytes sent before the connection closes; all of them when larger than the body. */
    size_t sentBytes = std::string::npos;
    /** After the sent bytes, keep the connection open (for at most 20 s) until the client leaves. */
    bool holdOpen = false;
    /** Served as the ETag; a request naming it in If-None-Match gets 304 without a body. */
    std::string eTag;
};

/** A response of that status and body, everything else at its default. */
ServedResponse makeResponse (int status, std::string body);

/** An HTTPS server on 127.0.0.1 (a free port) over libssl, for tests of clients.

    Answers GET requests from a table of paths (404 elsewhere), one connection
    at a time on its own thread, and records every request. Every wait is
    bounded: socket reads and writes time out after 5 s and a held connection
    is dropped after 20 s, so a client fault cannot hang a test. Stopped and
    joined by the destructor. */
class LocalHttpsServer
{
public:
    struct Request
    {
        std::string path;
        /** Header names in lower case. */
        std::map<std::string, std::string> headers;
    };

    explicit LocalHttpsServer (const TestCertificate& certificate);
    ~LocalHttpsServer();

    bool isRunning() const noexcept { return listening >= 0; }
    int getPort() const noexcept { return port; }
    /** "https://127.0.0.1:<port>". */
    std::string getBaseUrl() const;

    void serve (const std::string& path, ServedResponse response);

    /** Connections accepted, TLS handshakes that failed included. */
    int getConnectionCount() const noexcept { return connections.load(); }
    int getRequestCount (const std::string& path) const;
    std::vector<Request> getRequests() const;

private:
    void acceptLoop();
    void handle (int client);

    struct Tls;
    std::unique_ptr<Tls> tls;
    int listening = -1;
    int port = 0;
    std::atomic<bool> stopping{ false };
    std::atomic<int> connections{ 0 };

    mutable std::mutex lock;
    std::map<std::string, ServedResponse> routes;
    std::vector<Request> requests;

    std::thread worker;
};

} // namespace velmor::test
