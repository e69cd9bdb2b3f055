// Python peers as child processes: started with a pipe for their first line, stopped by
// their own process id.
#include "support/PythonPeer.h"

#include "support/BuildPaths.h"
#include "support/LoopbackListener.h"
#include "support/Tools.h"

#include <openssl/pem.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Runs a server program as a child process and keeps its process id and port. Start learns the
// port from the first line the script prints, while StartProgram is given it and probes until a
// connection succeeds. Both stop an earlier child first, so an object has one at a time.
PythonPeer::~PythonPeer()
{
    Stop();
}

std::string PythonPeer::Python()
{
    return SystemPython();
}

// Lets the interpreter try the import; a missing module makes it exit with a code other than 0.
bool PythonPeer::HasModule(const std::string& module)
{
    return RunTool({Python(), "-c", "import " + module}).exitCode == 0;
}

void PythonPeer::WriteIdentity(const TlsIdentity& identity, const std::filesystem::path& folder,
                               const std::string& name)
{
    FILE* certificate = std::fopen((folder / (name + ".crt")).c_str(), "w");
    PEM_write_X509(certificate, identity.certificate.get());
    std::fclose(certificate);
    FILE* key = std::fopen((folder / (name + ".key")).c_str(), "w");
    // Written without a cipher or passphrase, so that a peer can load the key unprompted.
    PEM_write_PrivateKey(key, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(key);
}

bool PythonPeer::Start(const std::string& script, const std::vector<std::string>& arguments)
{
    Stop();
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const std::string python = Python();
    const std::string path = std::string(build_paths::qclient_web_peers_dir) + "/" + script;
    std::vector<std::string> words{python, path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(channel[1], 1);
        // The peers' own logs only when asked for (QCLIENT_PEER_LOG=1).
        if (std::getenv("QCLIENT_PEER_LOG") == nullptr) {
            const int nothing = ::open("/dev/null", O_WRONLY);
            ::dup2(nothing, 2);
            ::close(nothing);
        }
        ::close(channel[0]);
        ::close(channel[1]);
        // The pointers refer into words, which must not change before execv; the array has to end
        // with null.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(python.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    if (pid < 0) {
        ::close(channel[0]);
        return false;
    }
    m_pid = pid;
    std::string line;
    char character = 0;
    // Ends at the newline or when the child closes its output. The parent closed its own write end
    // above, or a child that died early would leave this read waiting. No line gives port 0 and so
    // a failure.
    while (::read(channel[0], &character, 1) == 1 && character != '\n')
        line += character;
    ::close(channel[0]);
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        Stop();
        return false;
    }
    return true;
}

int PythonPeer::FreePort()
{
    return FreeLoopbackPort();
}

bool PythonPeer::StartProgram(const std::vector<std::string>& argv, int port)
{
    Stop();
    std::vector<std::string> words = argv;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::getenv("QCLIENT_PEER_LOG") == nullptr) {
            const int nothing = ::open("/dev/null", O_WRONLY);
            ::dup2(nothing, 1);
            ::dup2(nothing, 2);
            ::close(nothing);
        }
        std::vector<char*> pointers;
        for (std::string& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    m_pid = pid;
    // Ready once a connection is accepted; a program that ended will never be.
    for (int attempt = 0; attempt < 500; ++attempt) {
        int status = 0;
        // WNOHANG returns at once while the child runs. An ended child is reaped here, so m_pid is
        // reset to keep Stop from signalling an id that is no longer its own.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ready = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (ready) {
            m_port = port;
            return true;
        }
        ::poll(nullptr, 0, 10);
    }
    // Reached after 500 attempts with 10 ms pauses, about 5 s, with the child still running.
    Stop();
    return false;
}

void PythonPeer::Stop()
{
    // The check matters because kill with -1 would signal every process it may reach. Waiting
    // afterwards reaps the child, and blocks until it has ended.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    m_port = 0;
}

}  // namespace testing_support
