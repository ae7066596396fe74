// A small outside application of the flat interface, driven by its arguments; the interface
// tests run it in a folder of their own and read what it printed and logged.
//
//   create | destroy | version | get | locate | result2d
//   set:<json>             QZPL_SetParameters
//   frame:<w>x<h>:<z>      a frame of w x h points (0, 0, z)
//   exists:<path>          whether a file is there

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "palletscan/qzpl_api.h"

// Arguments run left to right on one handle that persists between them; a malformed frame argument
// or an unknown command ends the program with status 2.
int main(int argc, char** argv)
{
    QzplHandle handle = nullptr;
    std::vector<float> frame;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "create") {
            handle = QZPL_CreateLocator();
            std::printf("probe: handle %s\n", handle ? "ok" : "null");
        } else if (command == "destroy") {
            // "yes" means destroy set the handle variable to null.
            QZPL_DestroyLocator(&handle);
            std::printf("probe: destroyed %s\n", handle ? "no" : "yes");
        } else if (command == "version") {
            std::printf("probe: version [%s]\n", QZPL_GetVersion(nullptr));
        } else if (command == "get") {
            char* text = nullptr;
            // With no handle created, or a refused one, the text stays null and "(null)" is
            // printed.
            QZPL_GetParameters(&text, handle);
            std::printf("probe: parameters<<%s>>\n", text ? text : "(null)");
        } else if (command.rfind("set:", 0) == 0) {
            QZPL_SetParameters(command.c_str() + 4, nullptr, handle);
        } else if (command.rfind("frame:", 0) == 0) {
            int w = 0, h = 0;
            float z = 0.f;
            // The argument after "frame:" must give width, height and z, e.g. "640x480:1200";
            // anything short of three fields stops the run.
            if (std::sscanf(command.c_str() + 6, "%dx%d:%f", &w, &h, &z) != 3)
                return 2;
            // frame lives outside the loop, so its buffer stays valid for later commands; w and h
            // are not checked here, the library decides whether the size is valid.
            frame.assign(static_cast<std::size_t>(w) * h * 3, 0.f);
            for (std::size_t p = 2; p < frame.size(); p += 3)
                frame[p] = z;
            QZPL_SetInputCloud(frame.data(), w, h, handle);
        } else if (command.rfind("exists:", 0) == 0) {
            const char* path = command.c_str() + 7;
            std::FILE* file = std::fopen(path, "rb");
            std::printf("probe: %s %s\n", path, file ? "present" : "absent");
            if (file)
                std::fclose(file);
        } else if (command == "locate") {
            // Static, so the same record is reused across repeated locate commands.
            static QzPalletPose pose;
            std::printf("probe: status %d\n", QZPL_LocatePallet(&pose, handle));
        } else if (command == "result2d") {
            QzPalletImage image{};
            const int result = QZPL_GetResult2D(&image, handle);
            std::printf("probe: result2d %d %dx%d channels %d\n", result, image.width, image.height, image.channels);
            // Pixels are counted per three-byte colour and printed in sorted key order, one line
            // per distinct colour, so a test can compare colour tallies.
            std::map<std::tuple<int, int, int>, long> colours;
            for (long p = 0; image.data && p < static_cast<long>(image.width) * image.height; ++p)
                ++colours[{image.data[3 * p], image.data[3 * p + 1], image.data[3 * p + 2]}];
            for (const auto& [bgr, count] : colours)
                std::printf("probe: colour %d,%d,%d x %ld\n", std::get<0>(bgr), std::get<1>(bgr), std::get<2>(bgr),
                            count);
        } else {
            std::fprintf(stderr, "probe: unknown command %s\n", command.c_str());
            return 2;
        }
        // Flushing after every command keeps printed lines in step with the library's own output
        // when the tests read them.
        std::fflush(stdout);
    }
    return 0;
}
