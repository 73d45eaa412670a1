// setup: the package launcher shipped beside the installers.
#include <exception>

#include "platform/Forms.h"
#include "setup/Setup.h"

int main(int argc, char** argv)
{
    platform::TApplication app(argc, argv);
    try {
        launcher::StartLauncher();
        platform::Application->Run();
    } catch (const std::exception& e) {
        platform::Application->ShowException(e.what());
        return 1;
    }
    return 0;
}
