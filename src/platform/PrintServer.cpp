// The print server through libcups: a connection test and one document streamed to a
// destination as a job (create job, send the document, close it), never through a
// command line.
#include "platform/PrintServer.h"

#include <cups/cups.h>

#include <memory>

namespace platform {
namespace {

constexpr int kConnectTimeoutMs = 5000;

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;

Connection Connect()
{
    // The server is looked up anew for each connection: a changed CUPS_SERVER or client
    // configuration applies to the next job.
    cupsSetServer(nullptr);
    return Connection(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
}

CString LastCupsError()
{
    const char* text = cupsLastErrorString();
    return CString::FromUtf8(text != nullptr ? text : "print server error");
}

}  // namespace

bool PrintServerAvailable()
{
    return Connect() != nullptr;
}

int SubmitPdfJob(const CString& queue, const CString& title, const std::vector<uint8_t>& document, CString& error)
{
    Connection http = Connect();
    if (http == nullptr) {
        error = u"The print server does not answer";
        return 0;
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    const std::string name = queue.ToUtf8();
    cups_dest_t* dest = cupsGetDest(name.empty() ? nullptr : name.c_str(), nullptr, count, dests);
    if (dest == nullptr) {
        cupsFreeDests(count, dests);
        error = queue.IsEmpty() ? CString(u"The print server has no default printer") : u"No printer " + queue;
        return 0;
    }
    const std::string destName = dest->name;
    cupsFreeDests(count, dests);

    const std::string jobTitle = title.ToUtf8();
    const int job = cupsCreateJob(http.get(), destName.c_str(), jobTitle.c_str(), 0, nullptr);
    if (job <= 0) {
        error = LastCupsError();
        return 0;
    }
    if (cupsStartDocument(http.get(), destName.c_str(), job, jobTitle.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        error = LastCupsError();
        cupsCancelJob2(http.get(), destName.c_str(), job, 0);
        return 0;
    }
    if (!document.empty() &&
        cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(document.data()), document.size()) !=
            HTTP_STATUS_CONTINUE) {
        error = LastCupsError();
        cupsFinishDocument(http.get(), destName.c_str());
        cupsCancelJob2(http.get(), destName.c_str(), job, 0);
        return 0;
    }
    if (cupsFinishDocument(http.get(), destName.c_str()) != IPP_STATUS_OK) {
        error = LastCupsError();
        return 0;
    }
    return job;
}

}  // namespace platform
