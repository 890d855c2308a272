// Heaps: each keeps its blocks, so that HeapDestroy frees what is left and
// HeapSize knows a block's size. Blocks are always zero-filled. Allocation
// failures return null (HEAP_GENERATE_EXCEPTIONS included: there are no
// exceptions here).
//
// The heaps together give out no more than a 32-bit process's 2 GiB of
// address space. The engine sizes its records by what scripts and files say
// and counts on an absurd size failing; without the bound a count of a
// billion would be granted (the pages come lazily) and then filled until the
// machine ran out of memory.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

constexpr DWORD kReallocInPlaceOnly = 0x00000010u;
constexpr SIZE_T kAddressSpace = (SIZE_T)2 << 30;

// The bytes of every heap's live blocks, at most kAddressSpace.
std::atomic<SIZE_T> g_given{0};

// False when `more` bytes would take the heaps past the address space.
bool Take(SIZE_T more) {
  SIZE_T now = g_given.load(std::memory_order_relaxed);
  do {
    if (more > kAddressSpace - now) return false;
  } while (!g_given.compare_exchange_weak(now, now + more, std::memory_order_relaxed));
  return true;
}

void GiveBack(SIZE_T less) { g_given.fetch_sub(less, std::memory_order_relaxed); }

// The blocks of a heap and their sizes: open addressing with linear probing
// in a table at most half full, so that recording a block allocates nothing
// of its own (the script lists make many small blocks).
class BlockTable {
 public:
  struct Slot {
    void* block;  // null: a free slot
    SIZE_T size;
  };

  BlockTable() = default;
  BlockTable(const BlockTable&) = delete;
  BlockTable& operator=(const BlockTable&) = delete;
  ~BlockTable() { free(slots_); }

  // The slot of `block`, or null when it is no block of the table.
  Slot* Find(const void* block) {
    if (!block || !count_) return nullptr;
    for (size_t i = Home(block);; i = (i + 1) & mask_) {
      if (slots_[i].block == block) return &slots_[i];
      if (!slots_[i].block) return nullptr;
    }
  }
  // False when the table cannot grow.
  bool Insert(void* block, SIZE_T size) {
    if ((count_ + 1) * 2 > mask_ + 1 && !Grow()) return false;
    size_t i = Home(block);
    while (slots_[i].block) i = (i + 1) & mask_;
    slots_[i] = {block, size};
    count_++;
    return true;
  }
  // `slot` is what Find returned; other slots may move.
  void Erase(Slot* slot) {
    size_t hole = static_cast<size_t>(slot - slots_);
    count_--;
    // The blocks after the hole that probed past it move back into it.
    for (size_t j = (hole + 1) & mask_; slots_[j].block; j = (j + 1) & mask_) {
      size_t home = Home(slots_[j].block);
      if (((j - home) & mask_) >= ((j - hole) & mask_)) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = {nullptr, 0};
  }
  template <class F>
  void ForEach(F f) const {
    for (size_t i = 0; slots_ && i <= mask_; i++)
      if (slots_[i].block) f(slots_[i].block);
  }

 private:
  size_t Home(const void* block) const {
    uint64_t x = reinterpret_cast<uintptr_t>(block);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x) & mask_;
  }
  bool Grow() {
    size_t capacity = slots_ ? (mask_ + 1) * 2 : 64;
    Slot* old = slots_;
    size_t oldCapacity = slots_ ? mask_ + 1 : 0;
    Slot* fresh = static_cast<Slot*>(calloc(capacity, sizeof(Slot)));
    if (!fresh) return false;
    slots_ = fresh;
    mask_ = capacity - 1;
    for (size_t i = 0; i < oldCapacity; i++) {
      if (!old[i].block) continue;
      size_t j = Home(old[i].block);
      while (slots_[j].block) j = (j + 1) & mask_;
      slots_[j] = old[i];
    }
    free(old);
    return true;
  }

  Slot* slots_ = nullptr;
  size_t mask_ = 0;  // the table's size less one
  size_t count_ = 0;
};

struct HeapObj : Object {
  HeapObj() : Object(Kind::Heap) {}
  ~HeapObj() override {
    blocks.ForEach([](void* block) { free(block); });
    GiveBack(total);
  }
  std::mutex mutex;
  BlockTable blocks;
  SIZE_T total = 0;
  SIZE_T maximum = 0;  // 0: growable
  bool process = false;

  bool Fits(SIZE_T more) const { return maximum == 0 || (more <= maximum && total <= maximum - more); }
};

struct ProcessHeap {
  HANDLE handle;
  HeapObj* heap;  // kept by its handle, which no call removes
};

const ProcessHeap& TheProcessHeap() {
  static const ProcessHeap process = [] {
    auto heap = std::make_shared<HeapObj>();
    heap->process = true;
    HeapObj* raw = heap.get();
    return ProcessHeap{InsertHandle(std::move(heap)), raw};
  }();
  return process;
}

// The heap behind h, or null with ERROR_INVALID_HANDLE. `hold` keeps a
// created heap while the call runs (another thread may destroy it); the
// process heap, which stays, is found without the handle table.
HeapObj* GetHeap(HANDLE h, std::shared_ptr<HeapObj>* hold) {
  const ProcessHeap& process = TheProcessHeap();
  if (h == process.handle) return process.heap;
  *hold = Lookup<HeapObj>(h, Kind::Heap);
  if (!*hold) SetLastError(ERROR_INVALID_HANDLE);
  return hold->get();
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

HANDLE GetProcessHeap() { return TheProcessHeap().handle; }

BOOL HeapDestroy(HANDLE h) {
  std::shared_ptr<HeapObj> hold;
  HeapObj* heap = GetHeap(h, &hold);
  if (!heap) return FALSE;
  if (heap->process) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the process heap lives as long as the process
    return FALSE;
  }
  RemoveHandle(h, KindBit(Kind::Heap));  // the blocks go with the last reference
  return TRUE;
}

LPVOID HeapAlloc(HANDLE h, DWORD, SIZE_T bytes) {
  std::shared_ptr<HeapObj> hold;
  HeapObj* heap = GetHeap(h, &hold);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> lock(heap->mutex);
  if (!heap->Fits(bytes) || !Take(bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = calloc(1, bytes ? bytes : 1);
  if (p && !heap->blocks.Insert(p, bytes)) {
    free(p);
    p = nullptr;
  }
  if (!p) {
    GiveBack(bytes);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->total += bytes;
  return p;
}

LPVOID HeapReAlloc(HANDLE h, DWORD flags, LPVOID block, SIZE_T bytes) {
  std::shared_ptr<HeapObj> hold;
  HeapObj* heap = GetHeap(h, &hold);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> lock(heap->mutex);
  BlockTable::Slot* slot = heap->blocks.Find(block);
  if (!slot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old = slot->size;
  if (bytes > old && (!heap->Fits(bytes - old) || (flags & kReallocInPlaceOnly) || !Take(bytes - old))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & kReallocInPlaceOnly) {
    slot->size = bytes;
    heap->total -= old - bytes;
    GiveBack(old - bytes);
    return block;
  }
  void* p = realloc(block, bytes ? bytes : 1);
  if (!p) {
    if (bytes > old) GiveBack(bytes - old);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;  // the old block stays valid
  }
  if (bytes < old) GiveBack(old - bytes);
  if (bytes > old) memset((char*)p + old, 0, bytes - old);
  // The entry is freed before the new one is made, so the table does not grow.
  heap->blocks.Erase(slot);
  heap->blocks.Insert(p, bytes);
  heap->total = heap->total - old + bytes;
  return p;
}

BOOL HeapFree(HANDLE h, DWORD, LPVOID block) {
  std::shared_ptr<HeapObj> hold;
  HeapObj* heap = GetHeap(h, &hold);
  if (!heap) return FALSE;
  if (!block) return TRUE;
  std::lock_guard<std::mutex> lock(heap->mutex);
  BlockTable::Slot* slot = heap->blocks.Find(block);
  if (!slot) {
    SetLastError(ERROR_INVALID_PARAMETER);  // not a block of this heap
    return FALSE;
  }
  heap->total -= slot->size;
  GiveBack(slot->size);
  heap->blocks.Erase(slot);
  free(block);
  return TRUE;
}

SIZE_T HeapSize(HANDLE h, DWORD, LPCVOID block) {
  std::shared_ptr<HeapObj> hold;
  HeapObj* heap = GetHeap(h, &hold);
  if (!heap) return (SIZE_T)-1;
  std::lock_guard<std::mutex> lock(heap->mutex);
  BlockTable::Slot* slot = heap->blocks.Find(block);
  if (!slot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return (SIZE_T)-1;
  }
  return slot->size;
}
