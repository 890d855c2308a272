// GDI objects and device contexts: the handle registry, stock objects,
// brushes, selection and deletion, context attributes and device caps.
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/internal/desktop.h"
#include "platform/internal/surface.h"

namespace plat::gdi_impl {
namespace {

// Keeps GDI objects, contexts included, in one mutex-guarded table from handle to shared_ptr, and
// implements the calls that create, select, query and delete them. Read-style calls turn a handle
// into a shared_ptr through Lookup or LookupDc, while calls that change selections work on the
// table directly under its lock. selectCount and deletePending together decide when an object
// leaves the table. New contexts start with stock objects in their brush, pen, font and palette
// slots, so those slots are read without a null test. Where the surface lock and the registry lock
// are both held, the surface lock comes first.
constexpr int kStockCount = 18;

LOGFONTA StockLogFont(LONG height, LONG weight, BYTE charSet, BYTE pitch, const char* face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charSet;
  lf.lfPitchAndFamily = pitch;
  // lf was zeroed above, and at most LF_FACESIZE - 1 bytes are copied, so even a face name cut
  // short keeps its terminator.
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// Handles are never reused, so a stale handle is simply unknown.
struct Registry {
  // Guards the table, next and the selection counts; methods ending in Locked expect the caller to
  // hold it. The constructor calls them without it because no other thread can reach the registry
  // yet.
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  // Handles step by 4: the first object gets 0x10000, the second 0x10004.
  uintptr_t next = 0x10000;
  // Indexed by the GetStockObject number. It is written only during construction, which is why
  // GetStockObject reads it without the mutex; a number with no entry stays null.
  std::shared_ptr<Object> stock[kStockCount];
  std::shared_ptr<Bitmap> stockBitmap;

  // The handle is also stored in the object, so code that holds only a pointer can return it
  // (SelectObject) or find the table entry again (ReleaseLocked).
  HGDIOBJ AddLocked(std::shared_ptr<Object> o) {
    uintptr_t h = next;
    next += 4;
    o->handle = reinterpret_cast<HGDIOBJ>(h);
    objects.emplace(h, std::move(o));
    return reinterpret_cast<HGDIOBJ>(h);
  }

  // The table and the stock array both keep a reference. The stock flag takes the object out of
  // selection counting and makes DeleteObject leave it in place.
  void AddStock(int index, std::shared_ptr<Object> o) {
    o->stock = true;
    AddLocked(o);
    stock[index] = std::move(o);
  }

  Registry() {
    struct BrushDef {
      int index;
      COLORREF color;
      bool hollow;
    };
    const BrushDef brushes[] = {{WHITE_BRUSH, RGB(255, 255, 255), false}, {LTGRAY_BRUSH, RGB(192, 192, 192), false},
                                {GRAY_BRUSH, RGB(128, 128, 128), false},  {DKGRAY_BRUSH, RGB(64, 64, 64), false},
                                {BLACK_BRUSH, RGB(0, 0, 0), false},       {NULL_BRUSH, 0, true}};
    for (const BrushDef& d : brushes) {
      auto b = std::make_shared<Brush>();
      b->color = d.color;
      b->hollow = d.hollow;
      AddStock(d.index, b);
    }
    // Pens reuse BrushDef, as they need the same three values.
    const BrushDef pens[] = {{WHITE_PEN, RGB(255, 255, 255), false}, {BLACK_PEN, 0, false}, {NULL_PEN, 0, true}};
    for (const BrushDef& d : pens) {
      auto p = std::make_shared<Pen>();
      p->color = d.color;
      p->hollow = d.hollow;
      AddStock(d.index, p);
    }
    // "ＭＳ Ｐゴシック" in CP932.
    static const char kPGothic[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
    struct FontDef {
      int index;
      LOGFONTA lf;
    };
    const FontDef fonts[] = {
        {OEM_FIXED_FONT, StockLogFont(16, FW_NORMAL, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal")},
        {ANSI_FIXED_FONT, StockLogFont(16, FW_NORMAL, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "FixedSys")},
        {ANSI_VAR_FONT, StockLogFont(-12, FW_NORMAL, SHIFTJIS_CHARSET, VARIABLE_PITCH | FF_SWISS, kPGothic)},
        {SYSTEM_FONT, StockLogFont(16, FW_NORMAL, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "System")},
        {DEVICE_DEFAULT_FONT, StockLogFont(16, FW_NORMAL, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "System")},
        {SYSTEM_FIXED_FONT, StockLogFont(16, FW_NORMAL, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "FixedSys")},
        {DEFAULT_GUI_FONT, StockLogFont(-12, FW_NORMAL, SHIFTJIS_CHARSET, VARIABLE_PITCH | FF_SWISS, kPGothic)},
    };
    for (const FontDef& d : fonts) {
      auto f = std::make_shared<Font>();
      f->logFont = d.lf;
      AddStock(d.index, f);
    }
    AddStock(DEFAULT_PALETTE, std::make_shared<Palette>());

    // The 1x1 monochrome bitmap that a new memory context holds. It has a handle, so SelectObject
    // can return it as the previous bitmap, but no stock number, so GetStockObject does not give
    // it out.
    stockBitmap = NewBitmap(1, 1, 1, false);
    stockBitmap->colors[0] = RGBQUAD{0, 0, 0, 0};
    stockBitmap->colors[1] = RGBQUAD{255, 255, 255, 0};
    stockBitmap->colorCount = 2;
    stockBitmap->stock = true;
    AddLocked(stockBitmap);
  }

  // Treats an object that is pending deletion or inert as unknown, although its entry is still in
  // the table. DeleteDC and DeleteObject search the table themselves because they have to see such
  // entries.
  std::shared_ptr<Object> FindLocked(HGDIOBJ h) {
    auto it = objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == objects.end() || it->second->deletePending || it->second->inert) return nullptr;
    return it->second;
  }

  // Stock objects are not counted, so one can sit in many contexts at once.
  void AcquireLocked(Object* o) {
    if (!o->stock) o->selectCount++;
  }

  // Drops a context's hold; an object deleted while selected goes now. The
  // last reference is handed to *graveyard so that it dies outside the lock.
  void ReleaseLocked(Object* o, std::shared_ptr<Object>* graveyard) {
    // The pointer is null for the bitmap slot of a context that is not a memory context.
    if (!o || o->stock) return;
    if (o->selectCount > 0) o->selectCount--;
    // A brush selected into two contexts and then deleted has count 2 and is pending: the first
    // release leaves 1 and keeps it, the second reaches 0 and takes it out of the table.
    if (o->selectCount == 0 && o->deletePending) {
      auto it = objects.find(reinterpret_cast<uintptr_t>(o->handle));
      if (it != objects.end()) {
        *graveyard = std::move(it->second);
        objects.erase(it);
      }
    }
  }
};

Registry& Reg() {
  // Never destroyed: contexts and objects may be released by static
  // destructors of other code.
  static Registry* r = new Registry;
  return *r;
}

// Swaps the object in a context slot; the caller holds the registry lock. The new object is
// counted before the old one is released, so selecting the same brush again takes its count 1, 2,
// 1 instead of through 0.
template <class T>
void Select(Registry& r, std::shared_ptr<T>* slot, const std::shared_ptr<T>& next,
            std::shared_ptr<Object>* graveyard) {
  // Keeps the old object alive while ReleaseLocked reads its fields, since the slot no longer
  // refers to it.
  std::shared_ptr<T> old = std::move(*slot);
  r.AcquireLocked(next.get());
  *slot = next;
  r.ReleaseLocked(old.get(), graveyard);
}

std::shared_ptr<Dc> NewDc(DcKind kind) {
  Registry& r = Reg();
  auto dc = std::make_shared<Dc>(kind);
  std::lock_guard<std::mutex> lock(r.mutex);
  // These slots are filled without AcquireLocked because stock objects carry no count.
  dc->brush = std::static_pointer_cast<Brush>(r.stock[WHITE_BRUSH]);
  dc->pen = std::static_pointer_cast<Pen>(r.stock[BLACK_PEN]);
  dc->font = std::static_pointer_cast<Font>(r.stock[SYSTEM_FONT]);
  dc->palette = std::static_pointer_cast<Palette>(r.stock[DEFAULT_PALETTE]);
  // DcView dereferences the bitmap of a memory context, so such a context must have one from the
  // start. Other kinds leave the slot null.
  if (kind == DcKind::kMemory) dc->bitmap = r.stockBitmap;
  r.AddLocked(dc);
  return dc;
}

}  // namespace

HGDIOBJ Register(std::shared_ptr<Object> object) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.AddLocked(std::move(object));
}

// The returned reference keeps the object alive after the lock is dropped, even if another thread
// deletes the handle meanwhile.
std::shared_ptr<Object> Lookup(HGDIOBJ handle) {
  if (!handle) return nullptr;
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.FindLocked(handle);
}

std::shared_ptr<Dc> LookupDc(HDC dc) {
  std::shared_ptr<Object> o = Lookup(dc);
  // static_pointer_cast checks nothing, so the type has to be tested first.
  if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC)) return nullptr;
  return std::static_pointer_cast<Dc>(o);
}

std::shared_ptr<Bitmap> StockBitmap() { return Reg().stockBitmap; }

// Describes the pixels behind a context, or returns false when there are none to draw on. TextOutA
// and DrawTextA hold SurfaceLock from before this call until they finish with the view, because
// the view only points at the pixels.
bool DcView(const Dc& dc, View* view) {
  switch (dc.kind) {
    case DcKind::kMemory:
      *view = BitmapView(*dc.bitmap);
      return view->bits != nullptr;
    case DcKind::kSurface: {
      // The target is null once DetachSurfaceTarget has run, which a caller that looked the
      // context up earlier can still meet.
      if (!dc.target) return false;
      const Surface& s = dc.target->surface;
      // Pixels take 4 bytes, so a surface 640 wide needs a stride of at least 2560.
      if (!s.bits || s.width <= 0 || s.height <= 0 || s.stride < s.width * 4) return false;
      *view = View{};
      view->bits = s.bits;
      view->width = s.width;
      view->height = s.height;
      view->stride = s.stride;
      view->bitCount = 32;
      view->topDown = true;
      return true;
    }
    // A screen context has attributes and device caps but no pixels, so drawing on it has no
    // effect.
    case DcKind::kScreen:
      break;
  }
  return false;
}

// Only surface contexts have a target to tell; an empty rectangle means nothing changed and is not
// reported.
void NotifyDrawn(const Dc& dc, const RECT& rect) {
  if (dc.kind == DcKind::kSurface && dc.target && !IsEmpty(rect)) dc.target->OnDrawn(rect);
}

}  // namespace plat::gdi_impl

namespace plat {

// Recursive, so a thread that already holds it can still call DetachSurfaceTarget, which takes it
// again.
std::recursive_mutex& SurfaceLock() {
  // Never destroyed: surfaces that outlive main (windows freed by static
  // destructors) still take it as they let their contexts go.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

}  // namespace plat

namespace plat::gdi {

HDC CreateSurfaceDC(SurfaceTarget* target) {
  if (!target) return nullptr;
  auto dc = gdi_impl::NewDc(gdi_impl::DcKind::kSurface);
  // The context does not own the target. Whoever does must call DetachSurfaceTarget before the
  // target goes away.
  dc->target = target;
  return static_cast<HDC>(dc->handle);
}

HDC CreateScreenDC() { return static_cast<HDC>(gdi_impl::NewDc(gdi_impl::DcKind::kScreen)->handle); }

void DetachSurfaceTarget(SurfaceTarget* target) {
  if (!target) return;
  // The surface lock first, as drawing calls take it: none of them is
  // between finding such a context and touching its pixels meanwhile.
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  gdi_impl::Registry& r = gdi_impl::Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& [handle, object] : r.objects) {
    // The table mixes object types, so this test must come before the cast to Dc.
    if (object->type != OBJ_DC) continue;
    auto* dc = static_cast<gdi_impl::Dc*>(object.get());
    if (dc->kind != gdi_impl::DcKind::kSurface || dc->target != target) continue;
    dc->target = nullptr;
    // Makes FindLocked refuse the handle from now on. The entry stays in the table until DeleteDC
    // removes it.
    dc->inert = true;
  }
}

SurfaceTarget* SurfaceDCTarget(HDC dc) {
  auto d = gdi_impl::LookupDc(dc);
  return d && d->kind == gdi_impl::DcKind::kSurface ? d->target : nullptr;
}

}  // namespace plat::gdi

using namespace plat::gdi_impl;

// The given context is only checked, nothing is copied from it, and null is accepted. The new
// context holds the 1x1 stock bitmap until a real one is selected.
HDC CreateCompatibleDC(HDC dc) {
  if (dc && !LookupDc(dc)) return nullptr;
  return static_cast<HDC>(NewDc(DcKind::kMemory)->handle);
}

BOOL DeleteDC(HDC dc) {
  Registry& r = Reg();
  // Locals are destroyed in reverse order, so whatever is parked here or in self, both declared
  // before the lock, dies after the mutex is released. There is one slot for each ReleaseLocked
  // call below, as each can hand over one object.
  std::shared_ptr<Object> graveyard[5];
  std::shared_ptr<Object> self;
  std::lock_guard<std::mutex> lock(r.mutex);
  // Searches the table instead of calling FindLocked, so that a context made inert by
  // DetachSurfaceTarget can still be deleted.
  auto it = r.objects.find(reinterpret_cast<uintptr_t>(dc));
  if (it == r.objects.end() || (it->second->type != OBJ_DC && it->second->type != OBJ_MEMDC)) return FALSE;
  auto d = std::static_pointer_cast<Dc>(it->second);
  self = std::move(it->second);
  r.objects.erase(it);
  // Giving up the holds lets DeleteObject accept the bitmap afterwards and removes objects whose
  // deletion was waiting for this context.
  r.ReleaseLocked(d->bitmap.get(), &graveyard[0]);
  r.ReleaseLocked(d->brush.get(), &graveyard[1]);
  r.ReleaseLocked(d->pen.get(), &graveyard[2]);
  r.ReleaseLocked(d->font.get(), &graveyard[3]);
  r.ReleaseLocked(d->palette.get(), &graveyard[4]);
  return TRUE;
}

// Both handles are resolved under one lock together with the swap, so neither object can be
// deleted in between. Returns the handle of the object that was replaced, or null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Registry& r = Reg();
  std::shared_ptr<Object> graveyard;
  std::lock_guard<std::mutex> lock(r.mutex);
  std::shared_ptr<Object> d = r.FindLocked(dc);
  std::shared_ptr<Object> o = r.FindLocked(object);
  if (!d || !o || (d->type != OBJ_DC && d->type != OBJ_MEMDC)) return nullptr;
  Dc* c = static_cast<Dc*>(d.get());
  HGDIOBJ previous = nullptr;
  switch (o->type) {
    case OBJ_BITMAP: {
      // Only memory contexts hold bitmaps, and a bitmap sits in one context.
      if (c->kind != DcKind::kMemory) return nullptr;
      // Must come before the count test, which would refuse the bitmap because this very context
      // holds it.
      if (c->bitmap == o) return o->handle;
      // The stock bitmap is exempt, since it may sit in many memory contexts at once.
      if (!o->stock && o->selectCount > 0) return nullptr;
      previous = c->bitmap->handle;
      Select(r, &c->bitmap, std::static_pointer_cast<Bitmap>(o), &graveyard);
      break;
    }
    case OBJ_BRUSH:
      // Read before Select overwrites the slot. If the old brush was pending deletion and this was
      // its last context, the returned handle is already unknown to the table.
      previous = c->brush->handle;
      Select(r, &c->brush, std::static_pointer_cast<Brush>(o), &graveyard);
      break;
    case OBJ_PEN:
      previous = c->pen->handle;
      Select(r, &c->pen, std::static_pointer_cast<Pen>(o), &graveyard);
      break;
    case OBJ_FONT:
      previous = c->font->handle;
      Select(r, &c->font, std::static_pointer_cast<Font>(o), &graveyard);
      break;
    default:
      return nullptr;  // palettes go through SelectPalette on Windows; contexts are not selectable
  }
  return previous;
}

// Returns TRUE when the object is gone, will go later, or is a stock object, which stays. A second
// call on a pending object returns FALSE.
BOOL DeleteObject(HGDIOBJ object) {
  Registry& r = Reg();
  std::shared_ptr<Object> graveyard;
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.objects.find(reinterpret_cast<uintptr_t>(object));
  if (it == r.objects.end() || it->second->deletePending) return FALSE;
  Object* o = it->second.get();
  if (o->stock) return TRUE;
  // Contexts hold counted objects that only DeleteDC releases.
  if (o->type == OBJ_DC || o->type == OBJ_MEMDC) return FALSE;
  if (o->selectCount > 0) {
    // A bitmap in a context cannot be deleted; other objects go when their
    // last context lets them go.
    if (o->type == OBJ_BITMAP) return FALSE;
    // The handle stops resolving at once, while contexts that hold the object go on using it until
    // ReleaseLocked brings the count to 0.
    o->deletePending = true;
    return TRUE;
  }
  graveyard = std::move(it->second);
  r.objects.erase(it);
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  auto d = LookupDc(dc);
  if (!d) return nullptr;
  Registry& r = Reg();
  // Taken only after LookupDc has returned, because that call locks the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(r.mutex);
  switch (type) {
    case OBJ_BITMAP:
      return d->bitmap ? d->bitmap->handle : nullptr;
    case OBJ_BRUSH:
      return d->brush->handle;
    case OBJ_PEN:
      return d->pen->handle;
    case OBJ_FONT:
      return d->font->handle;
    case OBJ_PAL:
      return d->palette->handle;
    default:
      return nullptr;
  }
}

HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object >= kStockCount) return nullptr;
  Registry& r = Reg();
  return r.stock[object] ? r.stock[object]->handle : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  // Drops the top byte: 0x02FF8040 is stored as 0x00FF8040.
  b->color = color & 0x00FFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

// Returns the number of bytes written, or the size needed when out is null. Bitmaps, brushes and
// palettes refuse a buffer that is too small with 0, while fonts fill as much as fits.
int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  std::shared_ptr<Object> o = Lookup(object);
  if (!o || size < 0) return 0;
  switch (o->type) {
    case OBJ_BITMAP: {
      const Bitmap& b = static_cast<const Bitmap&>(*o);
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = b.width;
      bm.bmHeight = b.height;
      bm.bmWidthBytes = b.stride;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = (WORD)b.bitCount;
      bm.bmBits = b.isDib ? b.bits : nullptr;
      if (!out) return (int)sizeof(BITMAP);
      // The caller's size picks the structure: a DIB gives the full DIBSECTION if there is room,
      // otherwise just the BITMAP part.
      if (b.isDib && size >= (int)sizeof(DIBSECTION)) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b.header;
        if (b.bitCount == 16) {
          // Masks of the 5-5-5 layout: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
          ds.dsBitfields[0] = 0x7C00;
          ds.dsBitfields[1] = 0x03E0;
          ds.dsBitfields[2] = 0x001F;
        } else if (b.bitCount == 32) {
          ds.dsBitfields[0] = 0xFF0000;
          ds.dsBitfields[1] = 0x00FF00;
          ds.dsBitfields[2] = 0x0000FF;
        }
        std::memcpy(out, &ds, sizeof(ds));
        return (int)sizeof(DIBSECTION);
      }
      if (size < (int)sizeof(BITMAP)) return 0;
      std::memcpy(out, &bm, sizeof(bm));
      return (int)sizeof(BITMAP);
    }
    case OBJ_BRUSH: {
      const Brush& b = static_cast<const Brush&>(*o);
      LOGBRUSH lb{};
      lb.lbStyle = b.hollow ? BS_NULL : BS_SOLID;
      lb.lbColor = b.color;
      if (!out) return (int)sizeof(LOGBRUSH);
      if (size < (int)sizeof(LOGBRUSH)) return 0;
      std::memcpy(out, &lb, sizeof(lb));
      return (int)sizeof(LOGBRUSH);
    }
    case OBJ_FONT: {
      const Font& f = static_cast<const Font&>(*o);
      if (!out) return (int)sizeof(LOGFONTA);
      // A size of 28 copies the first 28 bytes of the LOGFONTA and returns 28.
      int n = size < (int)sizeof(LOGFONTA) ? size : (int)sizeof(LOGFONTA);
      std::memcpy(out, &f.logFont, (size_t)n);
      return n;
    }
    case OBJ_PAL: {
      if (!out) return (int)sizeof(WORD);
      if (size < (int)sizeof(WORD)) return 0;
      // A palette answers with its entry count only, not its colours.
      WORD n = (WORD) static_cast<const Palette&>(*o).entries;
      std::memcpy(out, &n, sizeof(n));
      return (int)sizeof(WORD);
    }
    // Pens and contexts end up here.
    default:
      return 0;
  }
}

// TextOutA and DrawTextA write their pixels before they return, so they leave no batch to flush.
BOOL GdiFlush() { return TRUE; }

// Returns the previous colour. Stored colours have a zero top byte, so they cannot be confused
// with CLR_INVALID.
COLORREF SetTextColor(HDC dc, COLORREF color) {
  auto d = LookupDc(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->textColor, color & 0x00FFFFFF);
}

COLORREF GetTextColor(HDC dc) {
  auto d = LookupDc(dc);
  return d ? d->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  auto d = LookupDc(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->bkColor, color & 0x00FFFFFF);
}

int SetBkMode(HDC dc, int mode) {
  auto d = LookupDc(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(d->bkMode, mode);
}

// The flags are stored unchecked; TextOutA picks out the bits it knows, and DrawTextA ignores them
// in favour of its format argument.
UINT SetTextAlign(HDC dc, UINT align) {
  auto d = LookupDc(dc);
  if (!d) return GDI_ERROR;
  return std::exchange(d->textAlign, align);
}

int SetStretchBltMode(HDC dc, int mode) {
  auto d = LookupDc(dc);
  if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(d->stretchMode, mode);
}

int SetGraphicsMode(HDC dc, int mode) {
  auto d = LookupDc(dc);
  if (!d || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  return std::exchange(d->graphicsMode, mode);
}

int GetDeviceCaps(HDC dc, int index) {
  if (!LookupDc(dc)) return 0;
  // Every context describes the screen, as a memory context does on Windows.
  plat::DesktopInfo info = plat::GetDesktopInfo();
  switch (index) {
    case HORZRES:
      return info.width;
    case VERTRES:
      return info.height;
    case BITSPIXEL:
      return info.bits;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // Above 8 bits a pixel there is no colour table to count, which is reported as -1.
      return info.bits > 8 ? -1 : 20;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case VREFRESH:
      return info.refresh;
    default:
      return 0;
  }
}
