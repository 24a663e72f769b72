// Raw print jobs on CUPS: each job has a connection of its own, so the
// document can be streamed while other requests use the default one.
#include "platform/RawPrintJob.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A connection to the server libcups is pointed at; null when it cannot be
// reached.
http_t* Connect()
{
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
}

} // namespace

std::vector<std::string> GetPrintDestinations()
{
    std::vector<std::string> names;
    http_t* http = Connect();
    if (http == nullptr)
        return names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    for (int i = 0; i < count; ++i) {
        // Instances (saved option sets) print on the same queue.
        if (dests[i].instance == nullptr && dests[i].name != nullptr)
            names.emplace_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    httpClose(http);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string GetDefaultPrintDestination()
{
    http_t* http = Connect();
    if (http == nullptr)
        return {};
    std::string name;
    if (cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr)) {
        if (dest->name != nullptr)
            name = dest->name;
        cupsFreeDests(1, dest);
    }
    httpClose(http);
    return name;
}

RawPrintJob::~RawPrintJob()
{
    if (IsOpen())
        Abandon();
}

void RawPrintJob::KeepLastError()
{
    m_ErrorCode = static_cast<long>(cupsLastError());
    const char* text = cupsLastErrorString();
    m_ErrorText = text != nullptr ? text : ippErrorString(cupsLastError());
}

void RawPrintJob::Abandon()
{
    httpClose(m_Http);
    m_Http = nullptr;
    if (m_JobId != 0)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, m_Destination.c_str(), m_JobId, 0);
}

bool RawPrintJob::Open(const std::string& destination, const std::string& title)
{
    if (IsOpen())
        return false;
    m_ErrorCode = 0;
    m_ErrorText.clear();
    m_JobId = 0;
    m_Destination = destination;
    m_Http = Connect();
    if (m_Http == nullptr) {
        m_ErrorCode = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        m_ErrorText = std::string("cannot reach the print server ") + cupsServer() + ": " + std::strerror(errno);
        return false;
    }
    const int job = cupsCreateJob(m_Http, destination.c_str(), title.c_str(), 0, nullptr);
    if (job == 0) {
        KeepLastError();
        httpClose(m_Http);
        m_Http = nullptr;
        return false;
    }
    m_JobId = job;
    if (cupsStartDocument(m_Http, destination.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        KeepLastError();
        Abandon();
        return false;
    }
    return true;
}

bool RawPrintJob::Write(const void* data, std::size_t size)
{
    if (!IsOpen())
        return false;
    if (size == 0)
        return true;
    // Sent on at once rather than held in the connection's buffer: the
    // queue sees each piece as it is written.
    if (cupsWriteRequestData(m_Http, static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE ||
        httpFlushWrite(m_Http) < 0) {
        KeepLastError();
        return false;
    }
    return true;
}

bool RawPrintJob::Close()
{
    if (!IsOpen())
        return false;
    const ipp_status_t status = cupsFinishDocument(m_Http, m_Destination.c_str());
    const bool taken = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!taken)
        KeepLastError();
    httpClose(m_Http);
    m_Http = nullptr;
    return taken;
}

} // namespace platform
