// The program's compiled-in resources: look-up, bitmaps and icons.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/internal/resource.h"
#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

using namespace plat;

namespace {

// Looks up resources in the table from KivResourceTable and turns bitmap and icon entries into
// bitmaps. HRSRC and HGLOBAL are both plain pointers to table entries, so LoadResource only casts
// and FreeResource has nothing to free. DibOf gives LockResource, SizeofResource and the loaders
// the same view of an image, without its file header; DibToBitmap checks that view before copying
// from it.
bool NameMatches(LPCSTR want, WORD id, const char* text) {
  if (IS_INTRESOURCE(want)) return !text && id == (WORD)(ULONG_PTR)want;
  if (want[0] == '#') return !text && id == (WORD)atoi(want + 1);
  return text && EqualsNoCase(want, text);
}

// Bitmap resources are packed DIBs; a file's header is skipped. What
// follows the 14-byte header is only 2-byte aligned, so the DIB is handed
// out from an aligned copy, made once per resource.
const uint8_t* DibOf(const ResourceEntry* e, size_t* size) {
  const uint8_t* p = (const uint8_t*)e->data;
  size_t n = e->size;
  if (n < 14 || p[0] != 'B' || p[1] != 'M') {
    *size = n;
    return p;
  }
  static std::mutex mutex;
  static std::map<const ResourceEntry*, std::vector<uint64_t>> copies;
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<uint64_t>& copy = copies[e];
  // Map nodes do not move, so a returned pointer stays good while copies for other entries are
  // added.
  if (copy.empty()) {
    // Rounded up to 8-byte units plus one: n = 100 leaves 86 bytes, so 11 + 1 units. The extra
    // unit keeps the copy non-empty even at n = 14, because empty means not made yet.
    copy.resize((n - 14 + 7) / 8 + 1);
    memcpy(copy.data(), p + 14, n - 14);
  }
  *size = n - 14;
  return (const uint8_t*)copy.data();
}

bool IsBitmapType(const ResourceEntry* e) {
  return !e->typeName && (e->typeId == (WORD)(ULONG_PTR)RT_BITMAP || e->typeId == (WORD)(ULONG_PTR)RT_ICON);
}

HBITMAP DibToBitmap(const uint8_t* dib, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  memcpy(&h, dib, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biWidth > 8192 || h.biHeight > 8192 || h.biHeight < -8192 || h.biCompression != BI_RGB)
    return nullptr;
  // An 8-bit image with biClrUsed 0 has 256 colours; above 8 bits no table is counted.
  int colors = h.biBitCount <= 8 ? (h.biClrUsed ? (int)h.biClrUsed : 1 << h.biBitCount) : 0;
  if (colors > 256) return nullptr;
  size_t tableBytes = (size_t)colors * 4;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which makes 16 bytes.
  size_t stride = (((size_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
  size_t need = h.biSize + tableBytes + stride * height;
  // Header, colour table and rows must fit in the resource before any of them is copied.
  if (need > size) return nullptr;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
  memcpy(info.data(), dib, sizeof(BITMAPINFOHEADER));
  ((BITMAPINFOHEADER*)info.data())->biSize = sizeof(BITMAPINFOHEADER);
  // biSize locates the table behind a longer header, while the copy has a plain header with the
  // table right after it. Unused entries stay zero.
  memcpy(info.data() + sizeof(BITMAPINFOHEADER), dib + h.biSize, tableBytes);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, (const BITMAPINFO*)info.data(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return bmp;
  memcpy(bits, dib + h.biSize + tableBytes, stride * height);
  return bmp;
}

}  // namespace

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  // A program without a resource table gets the type error, as does a null name or type.
  if (!KivResourceTable || !name || !type) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  size_t count = 0;
  const ResourceEntry* table = KivResourceTable(&count);
  for (size_t i = 0; i < count; i++) {
    const ResourceEntry* e = &table[i];
    // Type and name must both match; with duplicates the first entry wins.
    if (NameMatches(type, e->typeId, e->typeName) && NameMatches(name, e->nameId, e->nameText)) return (HRSRC)e;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC res) { return (HGLOBAL)res; }

LPVOID LockResource(HGLOBAL data) {
  if (!data) return nullptr;
  const ResourceEntry* e = (const ResourceEntry*)data;
  if (IsBitmapType(e)) {
    size_t n;
    return (LPVOID)DibOf(e, &n);
  }
  return (LPVOID)e->data;
}

DWORD SizeofResource(HMODULE, HRSRC res) {
  if (!res) return 0;
  const ResourceEntry* e = (const ResourceEntry*)res;
  if (IsBitmapType(e)) {
    size_t n;
    DibOf(e, &n);
    return (DWORD)n;
  }
  return (DWORD)e->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResourceA(instance, name, RT_BITMAP);
  if (!res) return nullptr;
  size_t n;
  const uint8_t* dib = DibOf((const ResourceEntry*)res, &n);
  return DibToBitmap(dib, n);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!instance) return nullptr;  // the system's icons are not drawn by this layer
  HRSRC res = FindResourceA(instance, name, RT_ICON);
  if (!res) return nullptr;
  size_t n;
  const uint8_t* dib = DibOf((const ResourceEntry*)res, &n);
  // An icon is a bitmap handle under another type.
  return (HICON)DibToBitmap(dib, n);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // One pointer shape: the desktop's arrow.
  static int arrow;
  // The static's address serves as a non-null handle, the same for every name.
  return name ? (HCURSOR)&arrow : nullptr;
}
