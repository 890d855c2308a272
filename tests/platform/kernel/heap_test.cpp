// Heaps: zero-filled blocks, sizes, foreign blocks, limits and destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "kernel_test_util.h"

namespace {

bool AllZero(const void* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (static_cast<const unsigned char*>(p)[i]) return false;
  return true;
}

TEST(HeapTest, BlocksAreZeroFilledAlsoWhenTheyGrow) {
  HANDLE heap = HeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 0);
  ASSERT_NE(heap, nullptr);
  for (int round = 0; round < 2; round++) {  // the second round may reuse the first's memory
    auto* p = static_cast<unsigned char*>(HeapAlloc(heap, 0, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 4096));
    EXPECT_EQ(HeapSize(heap, 0, p), 4096u);
    memset(p, 0xAB, 4096);
    p = static_cast<unsigned char*>(HeapReAlloc(heap, 0, p, 100));
    p = static_cast<unsigned char*>(HeapReAlloc(heap, 0, p, 8192));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[99], 0xAB);
    EXPECT_TRUE(AllZero(p + 100, 8192 - 100));  // shrunk, then grown: the new part is zero
    EXPECT_EQ(HeapSize(heap, 0, p), 8192u);
    EXPECT_TRUE(HeapFree(heap, 0, p));
  }
  void* empty = HeapAlloc(heap, 0, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, empty), 0u);
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(HeapTest, ForeignBlocksLimitsAndDestruction) {
  HANDLE a = HeapCreate(0, 0, 0);
  HANDLE b = HeapCreate(0, 0, 100);
  void* pa = HeapAlloc(a, 0, 16);
  int local = 0;
  EXPECT_FALSE(HeapFree(b, 0, pa));  // not a block of b
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(HeapFree(a, 0, &local));
  EXPECT_EQ(HeapSize(b, 0, pa), (SIZE_T)-1);
  EXPECT_EQ(HeapReAlloc(b, 0, pa, 32), nullptr);

  void* pb = HeapAlloc(b, 0, 60);
  EXPECT_NE(pb, nullptr);
  EXPECT_EQ(HeapAlloc(b, HEAP_GENERATE_EXCEPTIONS, 60), nullptr);  // over the maximum: null, no exception
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(HeapReAlloc(b, 0, pb, 200), nullptr);
  EXPECT_EQ(HeapSize(b, 0, pb), 60u);  // the old block stays

  // Destroying a heap frees every block still in it (the leak checker
  // would report them otherwise); the handle is gone.
  for (int i = 0; i < 100; i++) ASSERT_NE(HeapAlloc(a, 0, 1000), nullptr);
  EXPECT_TRUE(HeapDestroy(a));
  EXPECT_FALSE(HeapDestroy(a));
  EXPECT_EQ(HeapAlloc(a, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(b));  // a heap is no kernel object to close
  EXPECT_TRUE(HeapDestroy(b));
  EXPECT_EQ(HeapCreate(0, 200, 100), nullptr);
}

// Like a 32-bit process's, the heaps together hold at most 2 GiB: a larger
// request fails at once, whichever heap it is made of, and a freed or
// destroyed block gives its room back.
TEST(HeapTest, TheHeapsTogetherHoldNoMoreThanTwoGigabytes) {
  constexpr SIZE_T kGiB = (SIZE_T)1 << 30;
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 3 * kGiB), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
#if !defined(__SANITIZE_THREAD__)  // that sanitizer clears what it gives: a gigabyte touched
  HANDLE a = HeapCreate(0, 0, 0);
  void* big = HeapAlloc(a, 0, kGiB);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, kGiB + kGiB / 2), nullptr);
  EXPECT_EQ(HeapReAlloc(a, 0, big, 2 * kGiB + 1), nullptr);
  EXPECT_EQ(HeapSize(a, 0, big), kGiB);
  EXPECT_TRUE(HeapDestroy(a));
  void* again = HeapAlloc(GetProcessHeap(), 0, kGiB + kGiB / 2);
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, again));
#endif
}

// Many blocks made, grown, shrunk and freed in a mixed order: every live
// block keeps its size and stays a block of its heap alone, every freed one
// is no block of it any more, and the heap's maximum counts what is live.
TEST(HeapTest, SizesAndOwnershipHoldOverManyBlocks) {
  for (HANDLE heap : {GetProcessHeap(), HeapCreate(0, 0, 0)}) {
    HANDLE other = HeapCreate(0, 0, 0);
    std::mt19937 rng(7);
    std::map<void*, SIZE_T> live;
    std::vector<void*> freed;
    for (int step = 0; step < 20000; step++) {
      unsigned r = rng() % 10;
      if (live.size() < 50 || r < 5) {
        SIZE_T n = rng() % 300;
        void* p = HeapAlloc(heap, 0, n);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(live.count(p), 0u);
        live[p] = n;
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        if (r < 8) {
          ASSERT_TRUE(HeapFree(heap, 0, it->first));
          freed.push_back(it->first);
          live.erase(it);
        } else {
          SIZE_T n = rng() % 600;
          void* p = HeapReAlloc(heap, r == 8 ? 0x10u /* in place */ : 0, it->first, n);
          if (r == 8 && n > it->second) {
            ASSERT_EQ(p, nullptr);  // growing in place is refused
            continue;
          }
          ASSERT_NE(p, nullptr);
          if (p != it->first) freed.push_back(it->first);
          live.erase(it);
          live[p] = n;
        }
      }
    }
    for (const auto& [p, n] : live) {
      ASSERT_EQ(HeapSize(heap, 0, p), n);
      ASSERT_EQ(HeapSize(other, 0, p), (SIZE_T)-1);
    }
    for (void* p : freed) {
      if (!live.count(p)) {
        ASSERT_EQ(HeapSize(heap, 0, p), (SIZE_T)-1);
      }
    }
    for (const auto& [p, n] : live) ASSERT_TRUE(HeapFree(heap, 0, p));
    for (const auto& [p, n] : live) ASSERT_FALSE(HeapFree(heap, 0, p));

    // What was freed no longer counts against a maximum.
    HANDLE small = HeapCreate(0, 0, 1000);
    for (int round = 0; round < 50; round++) {
      std::vector<void*> blocks;
      for (int i = 0; i < 10; i++) blocks.push_back(HeapAlloc(small, 0, 100));
      for (void* p : blocks) ASSERT_NE(p, nullptr);
      ASSERT_EQ(HeapAlloc(small, 0, 1), nullptr);
      for (void* p : blocks) ASSERT_TRUE(HeapFree(small, 0, p));
    }
    EXPECT_TRUE(HeapDestroy(small));
    EXPECT_TRUE(HeapDestroy(other));
    if (heap != GetProcessHeap()) {
      EXPECT_TRUE(HeapDestroy(heap));
    }
  }
}

TEST(HeapTest, TheProcessHeapStaysAndIsSharedByThreads) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  EXPECT_FALSE(HeapDestroy(heap));
  std::vector<HANDLE> threads;
  for (int t = 0; t < 4; t++) {
    threads.push_back(CreateThread(
        nullptr, 0,
        [](LPVOID h) -> DWORD {
          DWORD bad = 0;
          for (int i = 0; i < 500; i++) {
            auto* p = static_cast<unsigned char*>(HeapAlloc(h, 0, 64 + i));
            if (!p || !AllZero(p, 64 + i)) bad++;
            memset(p, 1, 64 + i);
            if (!HeapFree(h, 0, p)) bad++;
          }
          return bad;
        },
        heap, 0, nullptr));
  }
  for (HANDLE t : threads) {
    WaitForSingleObject(t, INFINITE);
    DWORD bad = 1;
    GetExitCodeThread(t, &bad);
    EXPECT_EQ(bad, 0u);
    CloseHandle(t);
  }
}

}  // namespace
