// The camera program of the camera command's tests. It writes its arguments, one per
// line, to "camera-args.txt" beside itself, then acts as its seventh argument says:
// "ok" writes the eighth argument as UTF-16 without mark into "CameraCaptureR.txt",
// "bom" with the mark, "long" writes 1,500 units, "none" writes no answer file;
// "cancel" exits 1, "exists" 183, "other" 2, "nomemory" 14 and "badargument" 87 (the
// error numbers a host camera program ends with for those failures).
#include <fstream>
#include <string>

namespace {

void WriteAnswer(const std::string& folder, const std::string& text, bool mark)
{
    std::ofstream out(folder + "CameraCaptureR.txt", std::ios::binary);
    if (mark)
        out.write("\xFF\xFE", 2);
    for (char character : text) {
        out.put(character);
        out.put('\0');
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    {
        std::ofstream arguments(folder + "camera-args.txt", std::ios::binary);
        for (int index = 1; index < argc; ++index)
            arguments << argv[index] << "\n";
    }
    if (argc != 10)
        return 87;
    const std::string mode = argv[7];
    const std::string answer = argv[8];
    std::remove((folder + "CameraCaptureR.txt").c_str());
    if (mode == "ok")
        WriteAnswer(folder, answer, false);
    else if (mode == "bom")
        WriteAnswer(folder, answer, true);
    else if (mode == "long")
        WriteAnswer(folder, std::string(1500, 'x'), true);
    else if (mode == "cancel")
        return 1;
    else if (mode == "exists")
        return 183;
    else if (mode == "other")
        return 2;
    else if (mode == "nomemory")
        return 14;
    else if (mode == "badargument")
        return 87;
    return 0;
}
