// The processor probe, the reported version and COM start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel_test_util.h"
#include "platform/cpu.h"

namespace {

// Checks three things a program asks at start-up: the CPUID instruction, the version from
// GetVersionExA and the counting of CoInitialize. The tests share no fixture. The COM test needs a
// thread whose count is zero when it begins, and it gives back what it takes.
TEST(CpuTest, IdentificationInstructionAndFlag) {
#if defined(__x86_64__)
  EXPECT_EQ(CpuCanToggleIdFlag(), 1);
  int info[4] = {};
  __cpuid(info, 0);
  EXPECT_GE(info[0], 1);  // the highest leaf
  char vendor[13] = {};
  // Leaf 0 returns the vendor text in EBX, EDX, ECX order, hence indices 1, 3, 2; the thirteenth
  // byte stays NUL for strlen.
  memcpy(vendor, &info[1], 4);
  memcpy(vendor + 4, &info[3], 4);
  memcpy(vendor + 8, &info[2], 4);
  EXPECT_EQ(strlen(vendor), 12u);
  __cpuid(info, 1);
  EXPECT_TRUE(info[3] & (1 << 23));  // MMX
  EXPECT_TRUE(info[3] & (1 << 15));  // CMOV
#else
  GTEST_SKIP() << "not an x86 processor";
#endif
}

TEST(VersionTest, ReportsWindows7ServicePack1AndChecksTheSize) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 7601u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 1");
  info.dwOSVersionInfoSize = 0;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST(ComTest, InitialisationIsCountedPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        HRESULT r = CoInitialize(nullptr);
        CoUninitialize();
        return (DWORD)r;
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 9;
  GetExitCodeThread(t, &code);
  // S_OK, not S_FALSE: the two initialisations still open on the first thread do not count here.
  EXPECT_EQ(code, (DWORD)S_OK);
  CloseHandle(t);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: ignored
  // S_OK shows that the count stopped at zero.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace
