// The weather layer and the overlay layer.
#include "gfx/layers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/report.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/grp_files.h"
#include "gfx/image_file.h"
#include "gfx/images.h"
#include "gfx/transitions.h"
#include "platform/win.h"

// Advances and blends two layers onto an 800x600 view: a linked list of falling particles and one
// picture repeated by wrap-around. Both work alike: starting sets a state and a level, and each
// Update steps the fade, switches the layer off at level 0, and only then draws through
// BlendBlitLevel. The particle layer needs Init first, because starting it copies image sizes and
// start positions into the list that Init builds. State 2, the fade-out, is only tested here, not
// assigned. Both layers read the same kind of effect-cut flag through a pointer.
const WeatherImage g_WeatherImages[6] = {
    {0, 0, 16, 16, 1, "SNOW01"}, {0, 0, 24, 24, 1, "SNOW02"},  {0, 0, 16, 64, 1, "RAIN01"},
    {0, 0, 24, 128, 1, "RAIN02"}, {0, 0, 16, 16, 16, "HANA01"}, {0, 0, 24, 24, 16, "HANA02"},
};

namespace {

constexpr int kScreenW = 800, kScreenH = 600;

// A heap buffer holding a decoded .abm file, or null (*failed set when the
// buffer itself could not be made).
CBuffer* DecodeToBuffer(const BYTE* file, DWORD size, bool* failed) {
  // A null result without *failed means the data were absent or refused, which callers handle
  // without the warning box.
  ImageInfo info;
  if (!file || !ReadImageInfo(file, size, &info)) return nullptr;
  CBuffer* buffer = new (std::nothrow) CBuffer();
  if (!buffer || buffer->Create(1, info.width, info.height, &g_pGround->m_bMmx) != 0) {
    if (buffer) buffer->Destroy();
    delete buffer;
    *failed = true;
    return nullptr;
  }
  DecodeAbm(file, size, buffer);
  return buffer;
}

// Takes the pointer by reference and clears it, so releasing twice is harmless.
void DestroyBuffer(CBuffer*& buffer) {
  if (!buffer) return;
  buffer->Destroy();
  delete buffer;
  buffer = nullptr;
}

bool EffectCut(const int* flag) { return flag && *flag == 1; }

// Level after one fading-out step: a quarter less, 0 below 16.
int FadeOutStep(int level) {
  // The cut at 16 ends the fade: quarters in whole numbers would stall at 3, since 3 / 4 is 0.
  // From 255 the levels run 192, 144, 108, 81, 61, 46, 35, 27, 21, 16, then 12 becomes 0.
  level -= level / 4;
  return level < 16 ? 0 : level;
}

}  // namespace

// ---- weather ---------------------------------------------------------------------------

int CWeather::Init(const int* effectCut) {
  m_pEffectCut = effectCut;
  LoadImages();
  CreateParticles();
  return 1;
}

int CWeather::LoadImages() {
  ReleaseImages();
  for (int kind = 0; kind < 3; kind++) {
    for (int isNear = 0; isNear < 2; isNear++) {
      const WeatherImage& image = g_WeatherImages[2 * kind + isNear];
      HRSRC res = FindResourceA(nullptr, image.resource, "IMG");
      const BYTE* file = res ? static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res))) : nullptr;
      const DWORD size = res ? SizeofResource(nullptr, res) : 0;
      // This array is ordered by size first, unlike g_WeatherImages: near rain is entry 3 there
      // but slot 4 here.
      m_apResources[3 * isNear + kind] = file;
      bool failed = false;
      CBuffer* buffer = DecodeToBuffer(file, size, &failed);
      if (failed) {
        ShowWarning(isNear ? "m_pcPixBig の作成に失敗しました。" : "m_pcPix の作成に失敗しました。");
        // Images decoded before the failure stay in place and the later ones stay null;
        // DrawParticle skips a null image.
        return 0;
      }
      (isNear ? m_pcPixBig : m_pcPix)[kind] = buffer;
    }
  }
  return 1;
}

void CWeather::ReleaseImages() {
  for (int kind = 0; kind < 3; kind++) {
    DestroyBuffer(m_pcPix[kind]);
    DestroyBuffer(m_pcPixBig[kind]);
  }
  // The pointers are only cleared, as locked resource memory is not freed by the program.
  for (const void*& r : m_apResources) r = nullptr;
}

void CWeather::Release() {
  for (Particle* p = m_pParticles; p;) {
    Particle* next = p->next;
    delete p;
    p = next;
  }
  m_pParticles = nullptr;
  ReleaseImages();
}

void CWeather::CreateParticles() {
  for (Particle* p = m_pParticles; p;) {
    Particle* next = p->next;
    delete p;
    p = next;
  }
  // The head node carries no particle, so the loops that move or set up particles begin at its
  // next.
  m_pParticles = new Particle{};
  const auto& T = g_WaveTable;
  Particle* last = m_pParticles;
  for (int i = 0; i < kParticles; i++) {
    Particle* p = new Particle{};
    p->isNear = i < kNearParticles ? 1 : 0;
    // Near particles start at x = 25 to 775, 50 apart; far ones (i = 16 to 63) at 8 to 760, 16
    // apart.
    p->startX = i < kNearParticles ? 25 + 50 * i : -248 + 16 * i;
    p->startY = -(T[130 - i] % 600);
    p->phase = T[66 + i] % 65;
    p->x = p->startX;
    p->y = p->startY;
    // Appending keeps the near particles first in the list, so Update draws the far ones after
    // them.
    last->next = p;
    last = p;
  }
}

void CWeather::Start(int kind) {
  // A later request during the fade replaces the queued one; Update starts it once the level
  // reaches 0.
  if (m_nState == 2) {
    m_nQueuedKind = kind;
    return;
  }
  m_nQueuedKind = kNoKind;
  m_nState = 1;
  m_nKind = kind < 0 ? 2 : kind > 2 ? 0 : kind;
  m_nLevel = 255;
  SetParticleSizes();
  if (m_nState != 0) SetParticleFrames();
}

void CWeather::SwitchOff() {
  m_nState = 0;
  m_nLevel = 0;
  m_nQueuedKind = kNoKind;
}

void CWeather::SetParticleSizes() {
  for (Particle* p = m_pParticles ? m_pParticles->next : nullptr; p; p = p->next) {
    const CBuffer* image = (p->isNear ? m_pcPixBig : m_pcPix)[m_nKind];
    p->width = image ? image->Width() : 0;
    p->height = image ? image->Height() : 0;
  }
}

void CWeather::SetParticleFrames() {
  // At least 1, because the count is used as a divisor below.
  const int farFrames = std::max(g_WeatherImages[2 * m_nKind].frames, 1);
  const int nearFrames = std::max(g_WeatherImages[2 * m_nKind + 1].frames, 1);
  int farFrame = 0, nearFrame = 0;
  for (Particle* p = m_pParticles ? m_pParticles->next : nullptr; p; p = p->next) {
    p->x = p->startX;
    p->y = p->startY;
    // Near and far particles count separately, so their animations are staggered: with 16 frames
    // the 16 near petals get frames 0 to 15 and the 48 far ones go round three times.
    int& counter = p->isNear ? nearFrame : farFrame;
    p->frame = counter;
    counter = (counter + 1) % (p->isNear ? nearFrames : farFrames);
  }
}

void CWeather::Update(CBuffer* view, int advance) {
  if (m_nState == 2 && advance == 1) m_nLevel = FadeOutStep(m_nLevel);
  if (m_nLevel == 0) {
    // The state must leave 2 before Start is called, or Start would queue the kind again. The
    // queued kind begins at full level within this same call.
    m_nState = 0;
    if (m_nQueuedKind != kNoKind) Start(m_nQueuedKind);
  }
  // Tested after the fade, so fading and the queue go on while the effect cut hides the particles.
  if (m_nState == 0 || EffectCut(m_pEffectCut) || !view) return;
  for (Particle* p = m_pParticles ? m_pParticles->next : nullptr; p; p = p->next) {
    const int index = 2 * m_nKind + p->isNear;
    CBuffer* pixels = (p->isNear ? m_pcPixBig : m_pcPix)[m_nKind];
    StepParticle(g_WeatherImages[index], p, pixels, advance, view, m_nLevel);
  }
}

void CWeather::StepParticle(const WeatherImage& image, Particle* p, CBuffer* pixels, int advance, CBuffer* view,
                            int level) {
  // With any other advance value the particle is drawn again where it stands.
  if (advance == 1) {
    const int visible = m_nKind == 1 ? MoveRain(image, p) : MoveSway(image, p);
    if (!visible) return;
  }
  if (p->x >= -image.cellWidth && p->y >= -image.cellHeight) DrawParticle(image, p, pixels, view, level);
}

namespace {

// The phase and the animation frame move on one step.
void NextPhaseAndFrame(const WeatherImage& image, Particle* p) {
  if (++p->phase > 64) p->phase = 0;
  if (++p->frame >= image.frames) p->frame = 0;
}

}  // namespace

int CWeather::MoveSway(const WeatherImage& image, Particle* p) {
  const int n = p->isNear;
  // A sideways drift of -1, 0 or +1 pixel along the sine (only once on screen).
  if (p->y > 0) p->x += (int)(g_WaveTable[p->phase] / 32.0 + 0.5) - 1;
  NextPhaseAndFrame(image, p);
  p->y += n + 2;
  // Re-enters just outside the left edge: with a 16-pixel cell, x = 800 becomes -16.
  if (p->x >= kScreenW) p->x -= image.cellWidth + kScreenW;
  if (p->y < kScreenH) return 1;
  // The limit is the screen height plus one step (2 far, 3 near). A particle that has just left is
  // below it, so it waits one undrawn step before returning to its start.
  if (p->y >= n + 602) {
    p->x = p->startX;
    p->y = p->startY;
  }
  return 0;
}

int CWeather::MoveRain(const WeatherImage& image, Particle* p) {
  const int n = p->isNear;
  // Rain slants 24 pixels left a step once below the top edge, so it mostly leaves at the left:
  // with a 16-pixel cell, x = -20 comes back as 796.
  if (p->y > 0) p->x -= 24;
  NextPhaseAndFrame(image, p);
  p->y += 64 * n + 64;
  if (p->x < kScreenW && p->x <= -image.cellWidth) {
    p->x += image.cellWidth + kScreenW;
  } else if (p->x >= kScreenW) {
    p->x -= image.cellWidth + kScreenW;
  }
  if (p->y < kScreenH) return 1;
  // Again the screen height plus one step, here 64 far or 128 near.
  if (p->y >= 64 * n + 664) {
    p->x = p->startX;
    p->y = p->startY;
  }
  return 0;
}

void CWeather::DrawParticle(const WeatherImage& image, const Particle* p, CBuffer* pixels, CBuffer* view, int level) {
  if (!pixels || !view) return;
  int dx = p->x, dy = p->y, w = image.cellWidth, h = image.cellHeight;
  int sx = image.x0, sy = p->frame * image.cellHeight + image.y0;
  // Cut against the screen: an overhang at the left or top moves the source
  // on; one at the right or bottom shortens the cell, the frame's row kept.
  if (dx < 0) {
    // For example, x = -5 with a 16-pixel cell draws 11 pixels from source column 5 at screen
    // column 0.
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  w = std::min(w, kScreenW - dx);
  h = std::min(h, kScreenH - dy);
  if (w <= 0 || h <= 0) return;
  BlendBlitLevel(pixels, view, dx, dy, w, h, sx, sy, level);
}

// ---- overlay ---------------------------------------------------------------------------

int COverlay::Start(const char* name) {
  // The layer keeps the name whole (a saved game holds it): a longer one is
  // refused, as a picture record refuses it, without a box.
  if (name && strlen(name) >= sizeof m_szName) {
    char expected[160];
    snprintf(expected, sizeof expected, "an overlay picture's name of at most %zu bytes (this one has %zu)",
             sizeof m_szName - 1, strlen(name));
    ReportGraphicNotFound(name, expected, {});
    // A refused name takes the failure path below without reaching Reload, so the old picture
    // stays loaded; a failed load has already released it.
    name = nullptr;
  }
  if (!name || !Reload(name)) {
    m_nState = 0;
    m_nLevel = 0;
    return 0;
  }
  m_nState = 1;
  // An offset equal to the picture's size leaves the first tile empty and shows the picture from
  // its origin.
  m_nOffsetX = m_pcPixFr->Width();
  m_nOffsetY = m_pcPixFr->Height();
  // Not 0, because Update switches the layer off at level 0.
  m_nLevel = 1;
  snprintf(m_szName, sizeof m_szName, "%s", name);
  return 1;
}

int COverlay::Reload(const char* name) {
  Release();
  return LoadImage(name);
}

int COverlay::LoadImage(const char* name) {
  // A missing picture leaves the layer off without a box; the author is
  // told, as for a picture that draws nothing.
  static const char kExpected[] =
      "the overlay's picture NAME.abm, of at least 800x600 (it repeats across the screen), in GRP/ or the graphics "
      "archive";
  DWORD size = 0;
  std::vector<std::string> tried;
  BYTE* file = name ? ReadGrpAbmFile(name, &size, &tried) : nullptr;
  if (!file) {
    ReportGraphicNotFound(name ? name : "", kExpected, tried);
    return 0;
  }
  bool failed = false;
  m_pcPixFr = DecodeToBuffer(file, size, &failed);
  // The decoded buffer holds its own pixels, so the file block can go whether or not decoding
  // worked.
  EngineFree(file);
  if (failed) ShowWarning("m_pcPixFr の作成に失敗しました。");
  if (!m_pcPixFr) {
    if (!failed) ReportGraphicNotFound(name, "an ABM picture: the file found is none the program reads", tried);
    return 0;
  }
  // A picture too small is reported but still counts as loaded; Update then returns before drawing
  // or scrolling.
  if (m_pcPixFr->Width() < kScreenW || m_pcPixFr->Height() < kScreenH) {
    char text[200];
    snprintf(text, sizeof text, "the overlay's picture %.40s is %dx%d, smaller than the screen, so it is not drawn",
             name, m_pcPixFr->Width(), m_pcPixFr->Height());
    ReportFault(FaultTopic::kFile, text, kExpected);
  }
  return 1;
}

void COverlay::Release() { DestroyBuffer(m_pcPixFr); }

void COverlay::SwitchOff() {
  m_nState = 0;
  m_nLevel = 0;
}

namespace {

// One run of a tile along one axis: picture start, length, screen start.
struct Span {
  int src, length, dst;
};

// The two tiles that cover `screen` pixels of a picture of `size` pixels
// scrolled to `offset`.
void Tiles(int offset, int size, int screen, Span* first, Span* second) {
  // Needs an offset from -screen to size and a size of at least screen. With size 1000 and screen
  // 800, offset 300 gives 700 pixels from column 300, then 100 from column 0 placed at 700.
  if (offset >= 0) {
    const int rest = size - offset;
    *first = {offset, std::min(rest, screen), 0};
    *second = rest < screen ? Span{0, screen - rest, rest} : Span{0, 0, 0};
  } else {
    // A negative offset shows the picture's end first: -200 with size 1000 gives 200 pixels from
    // column 800, then 600 from column 0 placed at 200.
    const int cut = -offset;
    *first = {size - cut, cut, 0};
    *second = {0, screen - cut, cut};
  }
}

}  // namespace

void COverlay::Update(CBuffer* view, int advance) {
  if (m_nState == 1 && advance == 1) {
    // Adds a quarter of what is left: 1, 64, 111, 147 and so on. Whole-number division makes it
    // settle at 252, where 3 / 4 adds nothing.
    m_nLevel = std::clamp(m_nLevel + (255 - m_nLevel) / 4, 0, 255);
  } else if (m_nState == 2 && advance == 1) {
    m_nLevel = FadeOutStep(m_nLevel);
  }
  if (m_nLevel == 0) m_nState = 0;
  if (m_nState == 0 || EffectCut(m_pEffectCut) || !m_pcPixFr || !view) return;
  const int W = m_pcPixFr->Width(), H = m_pcPixFr->Height();
  // Tiles relies on this: two tiles an axis cover the screen only if the picture is no smaller
  // than it.
  if (W < kScreenW || H < kScreenH) return;

  Span cols[2], rows[2];
  Tiles(m_nOffsetX, W, kScreenW, &cols[0], &cols[1]);
  Tiles(m_nOffsetY, H, kScreenH, &rows[0], &rows[1]);
  for (const Span& r : rows)
    for (const Span& c : cols)
      if (c.length > 0 && r.length > 0)
        BlendBlitLevel(m_pcPixFr, view, c.dst, r.dst, c.length, r.length, c.src, r.src, m_nLevel);

  // Wide arithmetic: the speeds are the script's and may be any value.
  const int64_t ox = (int64_t)m_nOffsetX + m_nSpeedX, oy = (int64_t)m_nOffsetY + m_nSpeedY;
  // Keeps the offset in the range Tiles needs. With W = 1000 and speed 30, 990 would become 1020
  // and so restarts at -800. The scroll moves whatever advance is.
  m_nOffsetX = ox < -kScreenW ? W : ox > W ? -kScreenW : (int)ox;
  m_nOffsetY = oy < -kScreenH ? H : oy > H ? -kScreenH : (int)oy;
}
