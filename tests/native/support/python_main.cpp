// The test program's main: the interpreter runs for the whole program, as it
// does around the extension module.
#include <Python.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    Py_InitializeEx(0);
    const int result = RUN_ALL_TESTS();
    Py_FinalizeEx();
    return result;
}
