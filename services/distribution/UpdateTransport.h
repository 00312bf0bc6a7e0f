#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmor::services::distribution
{

/** One GET request of the update service. */
struct UpdateRequest
{
    juce::String url;
    /** Request headers, each "Name: value". */
    juce::StringArray headers;
    int connectTimeoutMs = 8000;
    /** A PEM file of trusted certificates; empty: the system's store. */
    juce::File trustedCertificates;
};

/** The response to one request, read as it arrives.

    Made by the update thread, which alone calls connect, read and the
    queries; cancel may come from any thread while another holds a shared
    pointer to the stream, and makes a blocking connect or read return at once. */
class UpdateStream
{
public:
    virtual ~UpdateStream() = default;

    /** Sends the request and waits for the response's status and headers. False when no response
        arrived: refused address, failed certificate or host check, timeout, cancel. */
    virtual bool connect() = 0;

    /** The response's HTTP status; 0 before a response. */
    virtual int getStatusCode() const = 0;

    /** The response's headers by case-insensitive name. */
    virtual juce::StringPairArray getResponseHeaders() const = 0;

    /** The body length the response announced, or -1 when it announced none. */
    virtual juce::int64 getTotalLength() const = 0;

    /** Reads up to maxBytes of the body, waiting until some arrive. 0 at the end of the body, after
        an error and after cancel. */
    virtual int read (void* destination, int maxBytes) = 0;

    /** True once the whole body has been read. */
    virtual bool isExhausted() const = 0;

    /** True when the transfer failed after connecting (cut short, broken connection, stalled). */
    virtual bool isError() const = 0;

    /** Aborts the transfer; any thread. */
    virtual void cancel() = 0;
};

/** Makes the stream of a request, unconnected. The service's own opener is makeHttpsStream; tests
    may wrap it. */
using StreamOpener = std::function<std::shared_ptr<UpdateStream> (const UpdateRequest&)>;

/** A stream over HTTPS (libcurl): only "https://" addresses, the peer's certificate and host name
    verified (against `trustedCertificates` when given, else the system's store), no redirects
    followed, the request's connection timeout, and a transfer that moves no byte for 30 s ends as
    an error. */
std::shared_ptr<UpdateStream> makeHttpsStream (const UpdateRequest& request);

} // namespace velmor::services::distribution
