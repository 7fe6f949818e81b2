#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Test output goes to a pipe under ctest; keep the C runtime from adding
  // carriage returns to the UTF-8 bytes.
  SetConsoleOutputCP(CP_UTF8);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
