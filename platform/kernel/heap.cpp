// Heaps: each keeps its blocks, so that HeapDestroy frees what is left and
// HeapSize knows a block's size. Blocks are always zero-filled. Allocation
// failures return null (HEAP_GENERATE_EXCEPTIONS included: there are no
// exceptions here).
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

constexpr DWORD kReallocInPlaceOnly = 0x00000010u;
constexpr SIZE_T kMaxBlock = (SIZE_T)1 << 40;

struct HeapObj : Object {
  HeapObj() : Object(Kind::Heap) {}
  ~HeapObj() override {
    for (auto& block : blocks) free(block.first);
  }
  std::mutex mutex;
  std::unordered_map<void*, SIZE_T> blocks;
  SIZE_T total = 0;
  SIZE_T maximum = 0;  // 0: growable
  bool process = false;

  bool Fits(SIZE_T more) const { return maximum == 0 || (more <= maximum && total <= maximum - more); }
};

std::shared_ptr<HeapObj> GetHeap(HANDLE h) {
  auto heap = Lookup<HeapObj>(h, Kind::Heap);
  if (!heap) SetLastError(ERROR_INVALID_HANDLE);
  return heap;
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

HANDLE HeapCreate(DWORD, SIZE_T initialSize, SIZE_T maximumSize) {
  if (maximumSize != 0 && initialSize > maximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto heap = std::make_shared<HeapObj>();
  heap->maximum = maximumSize;
  return InsertHandle(std::move(heap));
}

HANDLE GetProcessHeap() {
  static HANDLE heap = [] {
    auto h = std::make_shared<HeapObj>();
    h->process = true;
    return InsertHandle(std::move(h));
  }();
  return heap;
}

BOOL HeapDestroy(HANDLE h) {
  auto heap = GetHeap(h);
  if (!heap) return FALSE;
  if (heap->process) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the process heap lives as long as the process
    return FALSE;
  }
  RemoveHandle(h, KindBit(Kind::Heap));  // the blocks go with the last reference
  return TRUE;
}

LPVOID HeapAlloc(HANDLE h, DWORD, SIZE_T bytes) {
  auto heap = GetHeap(h);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> lock(heap->mutex);
  if (bytes > kMaxBlock || !heap->Fits(bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = calloc(1, bytes ? bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->blocks.emplace(p, bytes);
  heap->total += bytes;
  return p;
}

LPVOID HeapReAlloc(HANDLE h, DWORD flags, LPVOID block, SIZE_T bytes) {
  auto heap = GetHeap(h);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> lock(heap->mutex);
  auto it = block ? heap->blocks.find(block) : heap->blocks.end();
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old = it->second;
  if (bytes > kMaxBlock || (bytes > old && !heap->Fits(bytes - old))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & kReallocInPlaceOnly) {
    if (bytes > old) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    it->second = bytes;
    heap->total -= old - bytes;
    return block;
  }
  void* p = realloc(block, bytes ? bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;  // the old block stays valid
  }
  if (bytes > old) memset((char*)p + old, 0, bytes - old);
  heap->blocks.erase(it);
  heap->blocks.emplace(p, bytes);
  heap->total = heap->total - old + bytes;
  return p;
}

BOOL HeapFree(HANDLE h, DWORD, LPVOID block) {
  auto heap = GetHeap(h);
  if (!heap) return FALSE;
  if (!block) return TRUE;
  std::lock_guard<std::mutex> lock(heap->mutex);
  auto it = heap->blocks.find(block);
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // not a block of this heap
    return FALSE;
  }
  heap->total -= it->second;
  heap->blocks.erase(it);
  free(block);
  return TRUE;
}

SIZE_T HeapSize(HANDLE h, DWORD, LPCVOID block) {
  auto heap = GetHeap(h);
  if (!heap) return (SIZE_T)-1;
  std::lock_guard<std::mutex> lock(heap->mutex);
  auto it = heap->blocks.find(const_cast<void*>(block));
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return (SIZE_T)-1;
  }
  return it->second;
}
