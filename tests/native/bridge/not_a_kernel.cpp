// A library under the kernel's file name that has no boot entry: the search
// must unload it and go on.
extern "C" __attribute__((visibility("default"))) int notAKernel() { return 0; }
