// A stand-in for the remote-controller program in the tests: started as
// QRV_Remote_Controller.exe, it adds a line to standin-starts.txt beside itself (so a
// test can count the starts), writes its arguments (one a line) to
// standin-arguments.txt, copies the QRV_Remote_Controller.ini it finds
// there to standin-settings.ini, and last writes standin-done, which the test waits for.
#include <filesystem>
#include <fstream>
#include <system_error>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(argv[0]).parent_path();
    std::ofstream(folder / "standin-starts.txt", std::ios::app) << "started\n";
    {
        std::ofstream arguments(folder / "standin-arguments.txt", std::ios::binary);
        for (int i = 1; i < argc; ++i)
            arguments << argv[i] << "\n";
    }
    std::error_code error;
    fs::copy_file(folder / "QRV_Remote_Controller.ini", folder / "standin-settings.ini",
                  fs::copy_options::overwrite_existing, error);
    // The mark appears in one rename, so the test never sees it before the copies.
    std::ofstream(folder / "standin-done.tmp") << (error ? "no settings" : "settings copied");
    fs::rename(folder / "standin-done.tmp", folder / "standin-done", error);
    return 0;
}
