// The ground on its own: this program links the ground and the platform
// layer only. Without an application object the defaults serve; a ground in
// use gives its heap until it is put away.
#include <gtest/gtest.h>

#include <vector>

#include "base/base.h"

namespace {

bool ZeroFilled(const void* block, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < bytes; i++)
    if (p[i]) return false;
  return true;
}

TEST(Ground, WithoutAnApplicationObjectBlocksComeFromTheProcessHeap) {
  ASSERT_EQ(g_pGround->m_hHeap, nullptr);
  void* block = EngineAlloc(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), 64u);
  EXPECT_TRUE(ZeroFilled(block, 64));
  EngineFree(block);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), (SIZE_T)-1);
  EngineFree(nullptr);
}

TEST(Ground, TheGroundInUseGivesItsHeapUntilItIsPutAway) {
  CAppGround ground;
  ground.m_hHeap = HeapCreate(0, 0, 0);
  ASSERT_NE(ground.m_hHeap, nullptr);
  SetGround(&ground);
  std::vector<void*> blocks;
  for (size_t bytes : {1u, 48u, 4096u}) {
    void* block = EngineAlloc(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapSize(ground.m_hHeap, 0, block), bytes);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), (SIZE_T)-1);
    EXPECT_TRUE(ZeroFilled(block, bytes));
    blocks.push_back(block);
  }
  for (void* block : blocks) {
    EngineFree(block);
    EXPECT_EQ(HeapSize(ground.m_hHeap, 0, block), (SIZE_T)-1);
  }
  SetGround(nullptr);
  EXPECT_NE(g_pGround, &ground);
  EXPECT_EQ(g_pGround->m_hHeap, nullptr);
  void* block = EngineAlloc(8);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), 8u);
  EngineFree(block);
  HeapDestroy(ground.m_hHeap);
}

}  // namespace
