// Raw printing through the CUPS print server: the destinations it offers,
// the default one, and a job that hands the bytes written to it to the
// queue unchanged (no filters, no fonts), document by document.
// The server is the one libcups finds (CUPS_SERVER, client.conf, the local
// socket).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

typedef struct _http_s http_t;

namespace platform {

// The names of the destinations (queues and classes) the server offers,
// sorted; empty when there are none or the server cannot be reached.
std::vector<std::string> GetPrintDestinations();

// The user's default destination (LPDEST or PRINTER, the lpoptions files,
// the server's default); empty when there is none.
std::string GetDefaultPrintDestination();

// One job of one document in the raw format. Open makes the job and starts
// its document; every Write is streamed to the server at once; Close ends
// the document, after which the server prints it. A job dropped while open
// is cancelled.
class RawPrintJob {
public:
    RawPrintJob() = default;
    ~RawPrintJob();
    RawPrintJob(const RawPrintJob&) = delete;
    RawPrintJob& operator=(const RawPrintJob&) = delete;

    // A job named `title` on `destination`, its document named `title` too.
    // False when a job is open already or the server refuses (the error
    // code and text say why).
    bool Open(const std::string& destination, const std::string& title);
    // True only when every byte went to the server.
    bool Write(const void* data, std::size_t size);
    // Ends the document and the job; true when the server took it.
    bool Close();

    bool IsOpen() const { return m_Http != nullptr; }
    int GetJobId() const { return m_JobId; }
    // The IPP status of the last failure (0 when none), and its text.
    long GetErrorCode() const { return m_ErrorCode; }
    const std::string& GetErrorText() const { return m_ErrorText; }

private:
    void KeepLastError();
    void Abandon();

    http_t* m_Http = nullptr;
    std::string m_Destination;
    int m_JobId = 0;
    long m_ErrorCode = 0;
    std::string m_ErrorText;
};

} // namespace platform
