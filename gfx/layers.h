// The weather layer and the overlay layer: two animated layers over the
// composed scene, under the message windows. The weather is 64 falling
// particles (16 near and large, 48 far and small) of snow, rain or petals;
// the overlay is one picture of at least screen size that scrolls with
// wrap-around in four tiles. Both fade by quarter steps and stand still
// while the effect-cut setting is 1.
#pragma once

class CBuffer;

// Where a particle image lies in its decoded picture: cell k starts at row
// k x cellHeight + y0.
struct WeatherImage {
  int x0, y0;
  int cellWidth, cellHeight;
  int frames;
  const char* resource;  // the "IMG" resource holding the .abm file
};
// Index 2 x kind for the far image of a kind, 2 x kind + 1 for the near one.
extern const WeatherImage g_WeatherImages[6];

struct Particle {
  Particle* next;
  int x, y;
  int startX, startY;  // where the particle returns after leaving the screen
  int width, height;   // the whole decoded image of its kind and size
  int isNear;          // 1 near (large, fast)
  int frame;
  int phase;  // 0..64, into the sine part of g_WaveTable
};

class CWeather {
 public:
  static constexpr int kParticles = 64;
  static constexpr int kNearParticles = 16;
  static constexpr int kNoKind = 3;  // nothing queued

  CWeather() = default;
  ~CWeather() { Release(); }

  // Keeps the effect-cut pointer, creates the particle list and decodes the
  // particle images. 1 (a failed image leaves only its particles undrawn).
  int Init(const int* effectCut);
  void SetEffectCut(const int* effectCut) { m_pEffectCut = effectCut; }
  // Decodes the six "IMG" resources into heap buffers: 0 when a buffer
  // cannot be made (with a warning box), else 1.
  int LoadImages();
  void ReleaseImages();
  // Frees the particle list, then the images.
  void Release();
  // The 64 particles at their start positions (after any old list is freed).
  void CreateParticles();

  // "fall" with a kind (0 snow, 1 rain, 2 petals; below 0 petals, above 2
  // snow) at full level; while the layer fades out the kind is queued.
  void Start(int kind);
  // Off as constructed: nothing running and nothing queued.
  void SwitchOff();
  // One frame over a 800x600 view: the fade, then each particle moved (when
  // advance is 1) and drawn.
  void Update(CBuffer* view, int advance);

  void SetParticleSizes();
  void SetParticleFrames();
  // The per-particle steps: a move answers 0 when the particle is not to be
  // drawn this frame.
  void StepParticle(const WeatherImage& image, Particle* p, CBuffer* pixels, int advance, CBuffer* view, int level);
  int MoveSway(const WeatherImage& image, Particle* p);
  int MoveRain(const WeatherImage& image, Particle* p);
  void DrawParticle(const WeatherImage& image, const Particle* p, CBuffer* pixels, CBuffer* view, int level);

  int m_nState = 0;  // 0 off, 1 running, 2 fading out
  int m_nLevel = 0;  // 0..255, the opacity of the whole layer
  int m_nKind = 0;   // 0 snow, 1 rain, 2 petals
  int m_nQueuedKind = kNoKind;
  Particle* m_pParticles = nullptr;  // an empty head node, then the particles
  const void* m_apResources[6] = {};  // the locked resource files: far images, then near ones
  CBuffer* m_pcPix[3] = {};           // the decoded far images by kind
  CBuffer* m_pcPixBig[3] = {};        // the decoded near images by kind
  const int* m_pEffectCut = nullptr;

  CWeather(const CWeather&) = delete;
  CWeather& operator=(const CWeather&) = delete;
};

class COverlay {
 public:
  COverlay() = default;
  ~COverlay() { Release(); }

  void SetEffectCut(const int* effectCut) { m_pEffectCut = effectCut; }
  // "filter" with a picture: loaded and shown, fading in from level 1, the
  // scroll starting at the picture's size; 1, or 0 (the layer off) when the
  // picture cannot be loaded. The speeds are set by the caller.
  int Start(const char* name);
  // The old picture released, the new one loaded.
  int Reload(const char* name);
  // "<name>.abm" decoded into a heap buffer: 0 when the file is missing or
  // the buffer cannot be made (with a warning box).
  int LoadImage(const char* name);
  void Release();
  // Off as constructed; the picture stays until the next start or cleanup.
  void SwitchOff();
  // One frame over a 800x600 view: the fade, the four tiles at the scroll
  // position, then the scroll moved on.
  void Update(CBuffer* view, int advance);

  int m_nState = 0;  // 0 off, 1 shown or fading in, 2 fading out
  int m_nLevel = 0;  // 0..255
  CBuffer* m_pcPixFr = nullptr;
  int m_nOffsetX = 0;  // the scroll position
  int m_nOffsetY = 0;
  int m_nSpeedX = 0;  // pixels a frame
  int m_nSpeedY = 0;
  const int* m_pEffectCut = nullptr;
  char m_szName[16] = {};  // the picture's name, as "filter" gave it

  COverlay(const COverlay&) = delete;
  COverlay& operator=(const COverlay&) = delete;
};
