// A temporary game folder for the graphic readers: g_szBaseDir points at it,
// the work blocks and an engine object exist (its graphics archive is the
// folder's "GRP.KVA" once a test packs one), and the message boxes shown are
// logged (the platform runs headless).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/imagegen/image_write.h"
#include "tools/kvatool/kva_write.h"

class CKivBase;

namespace grptest {

using Bytes = std::vector<uint8_t>;
using imagegen::Argb;

// Texts of the log are UTF-8: expected box texts are written as u8 literals.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class GrpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file below the game folder (folders are made).
  void WriteFile(const std::string& relative, const Bytes& bytes);
  // A loose graphic file in "GRP".
  void WriteGrp(const std::string& name, const Bytes& bytes) { WriteFile("GRP/" + name, bytes); }
  // Writes "GRP.KVA" with these members and opens it as the engine's archive.
  void PackArchive(const std::vector<kvatool::KvaMember>& members);
  // "CAPTION | TEXT" of every box since the test began (or the last reset).
  std::vector<std::string> Boxes() const;
  void ResetBoxes();
  CKivBase* Engine() const;

  std::string dir_;
  std::string log_;
  CKivBase* savedEngine_ = nullptr;
};

// The 32-bit pixels (0xAARRGGBB) of a top-down block.
std::vector<uint32_t> Pixels(const uint8_t* p, int w, int h, size_t stride = 0);
inline std::vector<uint32_t> Pixels(const imagegen::Picture& p) { return p.px; }
// The pixels a 24-bit or 8-bit file gives: the fourth byte set to `alpha`.
std::vector<uint32_t> WithAlpha(const imagegen::Picture& p, int alpha);
// A picture of alpha-run pixels: its alpha 0 pixels become all 0, as a
// run-length stream decodes them.
std::vector<uint32_t> AsDecodedRle(const imagegen::Picture& p);

// A 5x3 test picture: opaque, transparent and half-transparent pixels.
imagegen::Picture SmallPicture();
// An 8-bit picture of `w` x 3 with a palette whose entry i is (i, 255-i, 2i).
imagegen::IndexedPicture SmallIndexed(int w);
// The palette colours of an indexed picture with the fourth byte `alpha`
// (or, when alpha is negative, the picture's own alpha).
std::vector<uint32_t> PaletteColours(const imagegen::IndexedPicture& q, int alpha);

}  // namespace grptest
