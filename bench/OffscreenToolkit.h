#pragma once
// The toolkit off screen, on a 1920 x 1080 screen at 96 dpi, for benchmarks
// that draw on the programs' canvases (as wide as the screen).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/Forms.h"

inline void StartOffscreenToolkit(int& argc, char** argv)
{
    const std::string config = "/tmp/bench-screen-" + std::to_string(getpid()) + ".json";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
        std::fputs(R"({"screens":[{"name":"bench","x":0,"y":0,"width":1920,"height":1080,)"
                   R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})",
                   f);
        std::fclose(f);
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    static platform::TApplication app(argc, argv);
    std::remove(config.c_str());
}
