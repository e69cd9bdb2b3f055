// A program the process command tests start: "--sleep ms" sleeps, "--exit n" ends with
// that code, "--write file args..." writes each following argument on a line of its own
// (then exits 0), "--hold parent" runs until it is ended or the process `parent` (the one
// that started it) ends. Options combine in order.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--sleep") == 0 && index + 1 < argc) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++index])));
        } else if (std::strcmp(argv[index], "--hold") == 0 && index + 1 < argc) {
            // Held until ended, or until the thread that started it ends: a test's program
            // never ends by itself while the test runs, and a test that dies leaves none.
            const pid_t parent = static_cast<pid_t>(std::atol(argv[++index]));
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                return 1;
            for (;;)
                ::pause();
        } else if (std::strcmp(argv[index], "--exit") == 0 && index + 1 < argc) {
            return std::atoi(argv[++index]);
        } else if (std::strcmp(argv[index], "--write") == 0 && index + 1 < argc) {
            const std::string file = argv[++index];
            const std::string partial = file + ".part";
            {
                std::ofstream out(partial, std::ios::binary);
                for (++index; index < argc; ++index)
                    out << argv[index] << "\n";
            }
            std::rename(partial.c_str(), file.c_str());  // the reader sees it whole
            return 0;
        }
    }
    return 0;
}
