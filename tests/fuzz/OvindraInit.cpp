// The start of every Ovindra target: the toolkit, then the main window, once
// before the first input.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartToolkit(argc, argv);
    fuzzsupport::Ovindra();
    return 0;
}
