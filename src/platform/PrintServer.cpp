// The print server through libcups: a connection test and one document streamed to a
// destination as a job (create job, send the document, close it), never through a
// command line. libcups is bound at the first use, so the program starts without it.
#include "platform/PrintServer.h"

#include "platform/SystemLibrary.h"

#include <cups/cups.h>

#include <memory>

namespace platform {
namespace {

// Printing here is a chain of libcups calls over one short-lived connection. Both public functions
// begin with Connect, which goes through Cups for the bound function table and returns a handle
// that closes itself on every return path. SubmitPdfJob then resolves the queue to a destination
// name, creates the job, and starts, writes and finishes its single document in that order. The
// function table is the only state kept between calls.
constexpr int kConnectTimeoutMs = 5000;

// libcups's functions, bound once at the first use; null when the library or one of
// them is missing.
struct CupsLibrary {
    // Each pointer takes its type from the CUPS header's declaration, so a call through the table
    // is checked like a direct one.
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::cupsSetServer) cupsSetServer = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
    decltype(&::cupsGetDest) cupsGetDest = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
};

const CupsLibrary* Cups()
{
    // The static's initialiser runs once even when several threads arrive together. A failed
    // binding is remembered too: later calls get null without another attempt.
    static const CupsLibrary* const bound = []() -> const CupsLibrary* {
        static CupsLibrary library;
        void* handle = OpenSystemLibrary("libcups.so.2");
        // The chain stops at the first function that cannot be bound, and the partly filled table
        // is then withheld, so callers need only test the one pointer.
        const bool complete = BindSystemFunction(handle, "httpClose", library.httpClose) &&
                              BindSystemFunction(handle, "httpConnect2", library.httpConnect2) &&
                              BindSystemFunction(handle, "cupsSetServer", library.cupsSetServer) &&
                              BindSystemFunction(handle, "cupsServer", library.cupsServer) &&
                              BindSystemFunction(handle, "ippPort", library.ippPort) &&
                              BindSystemFunction(handle, "cupsEncryption", library.cupsEncryption) &&
                              BindSystemFunction(handle, "cupsLastErrorString", library.cupsLastErrorString) &&
                              BindSystemFunction(handle, "cupsGetDests2", library.cupsGetDests2) &&
                              BindSystemFunction(handle, "cupsGetDest", library.cupsGetDest) &&
                              BindSystemFunction(handle, "cupsFreeDests", library.cupsFreeDests) &&
                              BindSystemFunction(handle, "cupsCreateJob", library.cupsCreateJob) &&
                              BindSystemFunction(handle, "cupsStartDocument", library.cupsStartDocument) &&
                              BindSystemFunction(handle, "cupsCancelJob2", library.cupsCancelJob2) &&
                              BindSystemFunction(handle, "cupsWriteRequestData", library.cupsWriteRequestData) &&
                              BindSystemFunction(handle, "cupsFinishDocument", library.cupsFinishDocument);
        return complete ? &library : nullptr;
    }();
    return bound;
}

struct HttpCloser {
    // Cups() is not tested here because a non-null connection can only have come from the bound
    // library, and unique_ptr skips the deleter for null.
    void operator()(http_t* http) const { Cups()->httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;

// Null when the print server does not answer or libcups is missing.
Connection Connect()
{
    const CupsLibrary* library = Cups();
    if (library == nullptr)
        return Connection();
    const CupsLibrary& cups = *library;
    // The server is looked up anew for each connection: a changed CUPS_SERVER or client
    // configuration applies to the next job.
    cups.cupsSetServer(nullptr);
    // AF_UNSPEC allows any address family, and the 1 asks for a blocking connection. The timeout
    // bounds the connection attempt, not the requests made over it later.
    return Connection(cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                        kConnectTimeoutMs, nullptr));
}

// Only after a connection was made (libcups is bound).
CString LastCupsError()
{
    const char* text = Cups()->cupsLastErrorString();
    return CString::FromUtf8(text != nullptr ? text : "print server error");
}

}  // namespace

bool PrintServerAvailable()
{
    // The temporary connection is closed again as soon as it has been compared.
    return Connect() != nullptr;
}

int SubmitPdfJob(const CString& queue, const CString& title, const std::vector<uint8_t>& document, CString& error)
{
    Connection http = Connect();
    if (http == nullptr) {
        error = u"The print server does not answer";
        return 0;
    }
    const CupsLibrary& cups = *Cups();
    cups_dest_t* dests = nullptr;
    const int count = cups.cupsGetDests2(http.get(), &dests);
    const std::string name = queue.ToUtf8();
    // A null name asks libcups for the default destination, so an empty queue has to become
    // nullptr rather than "".
    cups_dest_t* dest = cups.cupsGetDest(name.empty() ? nullptr : name.c_str(), nullptr, count, dests);
    if (dest == nullptr) {
        cups.cupsFreeDests(count, dests);
        error = queue.IsEmpty() ? CString(u"The print server has no default printer") : u"No printer " + queue;
        return 0;
    }
    // dest points into the array that cupsFreeDests releases, so the name is copied first; the job
    // calls below use the copy.
    const std::string destName = dest->name;
    cups.cupsFreeDests(count, dests);

    const std::string jobTitle = title.ToUtf8();
    const int job = cups.cupsCreateJob(http.get(), destName.c_str(), jobTitle.c_str(), 0, nullptr);
    if (job <= 0) {
        error = LastCupsError();
        return 0;
    }
    // HTTP_STATUS_CONTINUE means the server is ready for the data. The final 1 marks this as the
    // job's last document.
    if (cups.cupsStartDocument(http.get(), destName.c_str(), job, jobTitle.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        // The reason is read before the cancel, since that request sets libcups's last error anew.
        error = LastCupsError();
        cups.cupsCancelJob2(http.get(), destName.c_str(), job, 0);
        return 0;
    }
    // An empty document skips the write but is still started and finished.
    if (!document.empty() &&
        cups.cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(document.data()), document.size()) !=
            HTTP_STATUS_CONTINUE) {
        error = LastCupsError();
        // The request under way is ended first, so that the cancel can use the same connection.
        cups.cupsFinishDocument(http.get(), destName.c_str());
        cups.cupsCancelJob2(http.get(), destName.c_str(), job, 0);
        return 0;
    }
    // The server's verdict on the document arrives only here, so successful writes alone do not
    // yield a job id.
    if (cups.cupsFinishDocument(http.get(), destName.c_str()) != IPP_STATUS_OK) {
        error = LastCupsError();
        return 0;
    }
    return job;
}

}  // namespace platform
