/*
 * Gives each graphics test a fresh game folder under /tmp and builds the pixel lists that decoder
 * results are compared with. The headless platform starts once per run, while SetUp and TearDown
 * repoint the globals, the log and the engine's archive for each test. Message boxes are checked
 * through the log: the platform writes them there and Boxes() reads them back. The free functions
 * at the end touch none of this state.
 */
#include "tests/gfx/grp_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"

namespace grptest {
namespace {

namespace fs = std::filesystem;

// One engine serves every test: the first SetUp makes it and the environment's TearDown frees it,
// so state a test leaves in it carries over to the next.
std::unique_ptr<CKivBase> g_engine;

class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
  }
  void TearDown() override { g_engine.reset(); }
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object; don't delete it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

}  // namespace

void GrpTest::SetUp() {
  // The work blocks as the engine's set-up makes them (kept for the run).
  if (!g_pFileBuf) g_pFileBuf = static_cast<BYTE*>(calloc(kFileBufSize, 1));
  if (!g_pPackBuf) g_pPackBuf = static_cast<BYTE*>(calloc(kPackBufSize, 1));
  if (!g_engine) g_engine = std::make_unique<CKivBase>();
  savedEngine_ = g_app.m_pEngine;
  g_app.m_pEngine = g_engine.get();

  // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
  // literal.
  char pattern[] = "/tmp/kiv_grp_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  fs::create_directories(dir_ + "/GRP");
  fs::create_directories(dir_ + "/save");
  log_ = dir_ + "/events.log";
  plat::OpenLog(log_);
  snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir_.c_str());
  g_engine->m_pathRunning.Assign((dir_ + "/kiv").c_str());
  // No archive until a test packs one.
  g_engine->m_GrpArc.Open((dir_ + "/none.kva").c_str(), 0);
}

void GrpTest::TearDown() {
  // The engine outlives the folder, so its archive and the log are moved off it before the folder
  // is deleted.
  g_engine->m_GrpArc.Open((dir_ + "/none.kva").c_str(), 0);
  plat::OpenLog("");
  g_app.m_pEngine = savedEngine_;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

CKivBase* GrpTest::Engine() const { return g_engine.get(); }

void GrpTest::WriteFile(const std::string& relative, const Bytes& bytes) {
  fs::path path = fs::path(dir_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT returns from this helper only; the calling test runs on, already marked as
  // failed.
  ASSERT_TRUE(out.good()) << path;
}

void GrpTest::PackArchive(const std::vector<kvatool::KvaMember>& members) {
  WriteFile("GRP.KVA", kvatool::BuildKva(members));
  ASSERT_EQ(g_engine->m_GrpArc.Open((dir_ + "/GRP.KVA").c_str(), 0), 1);
}

void GrpTest::ResetBoxes() { plat::OpenLog(log_); }

std::vector<std::string> GrpTest::Boxes() const {
  std::vector<std::string> boxes;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("box ", 0) != 0) continue;
    line = line.substr(4);
    // Cuts at the last arrow, so one inside the box text survives: "A | b -> c -> 1" gives "A | b
    // -> c".
    size_t arrow = line.rfind(" -> ");
    if (arrow != std::string::npos) line.resize(arrow);
    boxes.push_back(line);
  }
  return boxes;
}

std::vector<uint32_t> Pixels(const uint8_t* p, int w, int h, size_t stride) {
  if (!stride) stride = static_cast<size_t>(w) * 4;
  std::vector<uint32_t> out;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v;
      // memcpy because p need not be aligned for a uint32_t.
      memcpy(&v, p + y * stride + static_cast<size_t>(x) * 4, 4);
      out.push_back(v);
    }
  return out;
}

std::vector<uint32_t> WithAlpha(const imagegen::Picture& p, int alpha) {
  std::vector<uint32_t> out;
  for (uint32_t c : p.px) out.push_back((c & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24);
  return out;
}

std::vector<uint32_t> AsDecodedRle(const imagegen::Picture& p) {
  std::vector<uint32_t> out;
  // Argb(0, 9, 9, 9) becomes 0, while Argb(1, 1, 2, 3) stays as it is.
  for (uint32_t c : p.px) out.push_back(imagegen::A(c) == 0 ? 0 : c);
  return out;
}

imagegen::Picture SmallPicture() {
  imagegen::Picture p(5, 3);
  const uint32_t px[15] = {
      Argb(255, 200, 10, 20),   Argb(255, 0, 180, 0),  Argb(0, 9, 9, 9),     Argb(128, 30, 60, 250),
      Argb(255, 255, 255, 255), Argb(0, 0, 0, 0),      Argb(1, 1, 2, 3),     Argb(254, 90, 80, 70),
      Argb(255, 0, 0, 0),       Argb(255, 12, 34, 56), Argb(255, 7, 7, 7),   Argb(255, 100, 0, 50),
      Argb(0, 0, 0, 0),         Argb(77, 5, 6, 7),     Argb(255, 0, 0, 255),
  };
  for (int i = 0; i < 15; i++) p.px[static_cast<size_t>(i)] = px[i];
  return p;
}

imagegen::IndexedPicture SmallIndexed(int w) {
  imagegen::IndexedPicture q(w, 3);
  // Entry 200 is red 200, green 55, blue 144 (400 & 255).
  for (int i = 0; i < 256; i++)
    q.palette[i] =
        static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(255 - i) << 8 | static_cast<uint32_t>((2 * i) & 255);
  // With w = 5 the rows hold 1-5, 41-45 and 81-85. Indexes stay distinct up to w = 40 and fit a
  // byte up to w = 175.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < w; x++) q.At(x, y) = static_cast<uint8_t>(1 + x + 40 * y);
  return q;
}

std::vector<uint32_t> PaletteColours(const imagegen::IndexedPicture& q, int alpha) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < q.index.size(); i++) {
    uint32_t a = alpha < 0 ? q.alpha[i] : static_cast<uint32_t>(alpha);
    out.push_back((q.palette[q.index[i]] & 0xFFFFFFu) | a << 24);
  }
  return out;
}

}  // namespace grptest
