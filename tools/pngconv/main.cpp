// pngconv: turns PNG pictures (any colour type and depth, with or without
// transparency) into the picture files the engine reads.
//   pngconv bmp IN.png OUT.bmp       a 24-bit BMP (backgrounds, event pictures):
//                                    every pixel opaque
//   pngconv abm IN.png OUT.abm       a picture with alpha (kind 32: characters,
//                                    window frames, icons, buttons)
//   pngconv msk IN.png OUT.msk       a rule mask: an 8-bit BMP of the levels, the
//                                    grey of a grey PNG or the luminance of any
//                                    other; every pixel opaque
//   pngconv anim OUT.abm FRAME.png... [-c CELLS]...
//                                    an animated picture (kind 3), frames of one
//                                    size; each -c is one animation
//   pngconv parts OUT.abm BASE.png [-t KIND X,Y PART.png... [-c CELLS]]...
//                                    a multi-part picture (kind 2): the base and
//                                    tracks of parts shown on it
// Sixteen-bit channels become the nearest 8-bit value; the colour of a wholly
// transparent pixel is not kept (it reads back as 0). What the engine cannot
// read is refused with the file at fault, and nothing is written: exit code
// 1; 2 on wrong usage.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "gfx/image_file.h"
#include "tools/imagegen/image_write.h"

namespace {

using imagegen::Bytes;
using imagegen::Picture;

int Fail(const std::string& message) {
  fprintf(stderr, "pngconv: %s\n", message.c_str());
  return 1;
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// ---- reading ------------------------------------------------------------------

// The state of one read, plain data only: libpng leaves a failed read by
// longjmp, which must not pass over anything with a destructor.
struct PngRead {
  FILE* file = nullptr;
  int bmpBits = 0;  // 24 or 8: also refuse a picture whose BMP of these bits the engine cannot hold
  png_uint_32 width = 0, height = 0;
  unsigned char* rgba = nullptr;  // width x height x 4 bytes R, G, B, A (malloc)
  png_bytep* rows = nullptr;      // (malloc)
  char message[256] = {};         // libpng's reason for a failure
};

enum class PngResult { kRead, kDamaged, kTooLarge, kNoMemory };

void OnPngError(png_structp png, png_const_charp text) {
  PngRead* r = static_cast<PngRead*>(png_get_error_ptr(png));
  snprintf(r->message, sizeof r->message, "%s", text);
  png_longjmp(png, 1);
}
// Warnings (an ancillary chunk's checksum, a colour profile) do not keep the
// pixels from being read.
void OnPngWarning(png_structp, png_const_charp) {}

// What the engine can hold of a picture of this size.
bool FitsTheEngine(png_uint_32 w, png_uint_32 h, int bmpBits) {
  if (w < 1 || h < 1 || w > static_cast<png_uint_32>(kMaxPictureSide) ||
      h > static_cast<png_uint_32>(kMaxPictureSide))
    return false;
  if (uint64_t{w} * h * 4 > kMaxPictureBytes) return false;
  const int width = static_cast<int>(w);
  if (bmpBits == 24) return kImageHeaderSize + RowBytes24(width) * h <= kFileBufSize;
  if (bmpBits == 8) return kImageHeaderSize + kPaletteBytes + RowBytes8(width) * h <= kFileBufSize;
  return true;
}

// The pixels of the PNG after its 8-byte signature, as 8-bit R, G, B, A.
PngResult DecodePng(PngRead* r) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, OnPngError, OnPngWarning);
  if (!png) return PngResult::kNoMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return PngResult::kNoMemory;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngResult::kDamaged;
  }
  png_init_io(png, r->file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  r->width = png_get_image_width(png, info);
  r->height = png_get_image_height(png, info);
  if (!FitsTheEngine(r->width, r->height, r->bmpBits)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngResult::kTooLarge;
  }
  // Every colour type and depth to R, G, B, A of 8 bits: palettes and grey
  // expanded, a transparent colour (tRNS) made alpha, 16 bits rounded, an
  // opaque alpha added where there is none.
  const int type = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  png_set_expand(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t stride = size_t{r->width} * 4;
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size after conversion");
  r->rgba = static_cast<unsigned char*>(malloc(stride * r->height));
  r->rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * r->height));
  if (!r->rgba || !r->rows) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngResult::kNoMemory;
  }
  for (png_uint_32 y = 0; y < r->height; y++) r->rows[y] = r->rgba + y * stride;
  png_read_image(png, r->rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return PngResult::kRead;
}

// Reads a PNG file into a picture; false after a message naming the file.
// bmpBits: 24 or 8 for a picture to become a BMP of these bits, else 0.
bool ReadPng(const std::string& path, int bmpBits, Picture* out) {
  PngRead r;
  r.bmpBits = bmpBits;
  r.file = fopen(path.c_str(), "rb");
  if (!r.file) {
    Fail(path + ": cannot read it (" + strerror(errno) + ")");
    return false;
  }
  unsigned char signature[8] = {};
  PngResult result = PngResult::kDamaged;
  bool isPng = fread(signature, 1, 8, r.file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  if (isPng) result = DecodePng(&r);
  fclose(r.file);
  if (result == PngResult::kRead) {
    *out = Picture(static_cast<int>(r.width), static_cast<int>(r.height));
    for (size_t i = 0; i < out->px.size(); i++) {
      const unsigned char* p = r.rgba + 4 * i;
      out->px[i] = imagegen::Argb(p[3], p[0], p[1], p[2]);
    }
  }
  free(r.rgba);
  free(r.rows);
  const std::string size = Size(static_cast<int>(r.width), static_cast<int>(r.height));
  if (!isPng) {
    Fail(path + ": not a PNG file");
  } else if (result == PngResult::kDamaged) {
    Fail(path + ": damaged PNG (" + r.message + ")");
  } else if (result == PngResult::kTooLarge) {
    if (r.width > static_cast<png_uint_32>(kMaxPictureSide) || r.height > static_cast<png_uint_32>(kMaxPictureSide))
      Fail(path + ": " + size + " pixels; the engine reads pictures of at most " + std::to_string(kMaxPictureSide) +
           " pixels a side");
    else if (uint64_t{r.width} * r.height * 4 > kMaxPictureBytes)
      Fail(path + ": " + size + " pixels; the engine reads pictures of at most " +
           std::to_string(kMaxPictureBytes / 4) + " pixels");
    else
      Fail(path + ": " + size + " pixels; as a BMP larger than the " + std::to_string(kFileBufSize) +
           " bytes the engine reads of a file");
  } else if (result == PngResult::kNoMemory) {
    Fail(path + ": " + size + " pixels; not enough memory to read it");
  }
  return result == PngResult::kRead;
}

// ---- writing ------------------------------------------------------------------

// Writes the file when the engine can read one of its size.
int WriteOut(const std::string& path, const Bytes& data, const std::string& from) {
  if (data.size() > kFileBufSize)
    return Fail(from + ": as " + path + " " + std::to_string(data.size()) +
                " bytes; the engine reads files of at most " + std::to_string(kFileBufSize) + " bytes");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  if (out.fail()) return Fail("cannot write " + path);
  return 0;
}

// True when every pixel is opaque; else false after a message naming the
// first one that is not and why the file cannot hold it.
bool AllOpaque(const std::string& in, const Picture& p, const char* why) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++)
      if (imagegen::A(p.At(x, y)) != 255) {
        Fail(in + ": the pixel at " + std::to_string(x) + "," + std::to_string(y) + " is not opaque (alpha " +
             std::to_string(imagegen::A(p.At(x, y))) + "), and " + why);
        return false;
      }
  return true;
}

int ToBmp(const std::string& in, const std::string& out) {
  Picture p;
  if (!ReadPng(in, 24, &p)) return 1;
  if (!AllOpaque(in, p, "a BMP holds no transparency: make a picture with alpha (pngconv abm)")) return 1;
  return WriteOut(out, imagegen::WriteBmp24(p), in);
}

// A rule mask: each pixel's level, its grey (R = G = B) as it is, else its
// luminance, 0.299 R + 0.587 G + 0.114 B rounded; a grey palette, so that
// the mask shows as it works in a picture viewer.
int ToMsk(const std::string& in, const std::string& out) {
  Picture p;
  if (!ReadPng(in, 8, &p)) return 1;
  if (!AllOpaque(in, p, "a rule mask holds no transparency: only levels of grey")) return 1;
  imagegen::IndexedPicture q(p.w, p.h);
  for (int i = 0; i < 256; i++) q.palette[i] = static_cast<uint32_t>(i) * 0x010101u;
  for (size_t i = 0; i < p.px.size(); i++) {
    const uint32_t c = p.px[i];
    const int level = (299 * imagegen::R(c) + 587 * imagegen::G(c) + 114 * imagegen::B(c) + 500) / 1000;
    q.index[i] = static_cast<uint8_t>(level);
  }
  return WriteOut(out, imagegen::WriteBmp8(q), in);
}

int ToAbm(const std::string& in, const std::string& out) {
  Picture p;
  if (!ReadPng(in, 0, &p)) return 1;
  return WriteOut(out, imagegen::WriteAbm32(p), in);
}

// ---- frame sets ---------------------------------------------------------------

constexpr size_t kMaxCount = 65535;  // frames, tracks, animations, cells: 16-bit fields

// "0,1,2,1": numbers of 0..65535, at least one.
bool ParseCells(const std::string& text, std::vector<uint16_t>* cells) {
  cells->clear();
  size_t at = 0;
  while (true) {
    size_t end = text.find(',', at);
    std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long v = std::stoul(item);
    if (v > kMaxCount || cells->size() == kMaxCount) return false;
    cells->push_back(static_cast<uint16_t>(v));
    if (end == std::string::npos) return true;
    at = end + 1;
  }
}

std::string CellList(const std::vector<uint16_t>& cells) {
  std::string s;
  for (uint16_t c : cells) {
    if (!s.empty()) s += ',';
    s += std::to_string(c);
  }
  return s;
}

// Reads the frames and checks that each has the size of the first.
bool ReadFrames(const std::vector<std::string>& paths, std::vector<Picture>* frames) {
  for (const std::string& path : paths) {
    Picture p;
    if (!ReadPng(path, 0, &p)) return false;
    if (!frames->empty() && (p.w != frames->front().w || p.h != frames->front().h)) {
      Fail(path + ": " + Size(p.w, p.h) + " pixels, but " + paths.front() + " is " +
           Size(frames->front().w, frames->front().h) + ": the frames of one picture have one size");
      return false;
    }
    frames->push_back(std::move(p));
  }
  return true;
}

// anim OUT FRAME... [-c CELLS]...
int ToAnim(const std::string& out, const std::vector<std::string>& args, int (*usage)()) {
  std::vector<std::string> paths;
  std::vector<imagegen::Animation> anims;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "-c") {
      imagegen::Animation a;
      if (i + 1 == args.size() || !ParseCells(args[++i], &a.cells)) return usage();
      anims.push_back(a);
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.empty()) return usage();
  if (paths.size() > kMaxCount) return Fail(out + ": " + std::to_string(paths.size()) + " frames; at most 65535");
  if (anims.size() > kMaxCount) return Fail(out + ": more than 65535 animations");
  std::vector<Picture> frames;
  if (!ReadFrames(paths, &frames)) return 1;
  if (uint64_t{frames.size()} * frames[0].px.size() * 4 > kMaxPictureBytes)
    return Fail(out + ": " + std::to_string(frames.size()) + " frames of " + Size(frames[0].w, frames[0].h) +
                " pixels, more than the " + std::to_string(kMaxPictureBytes / 4) + " pixels the engine reads");
  // Without -c: one animation over every frame in order.
  if (anims.empty()) {
    anims.emplace_back();
    for (size_t k = 0; k < frames.size(); k++) anims[0].cells.push_back(static_cast<uint16_t>(k));
  }
  for (size_t n = 0; n < anims.size(); n++)
    for (uint16_t c : anims[n].cells)
      if (c >= frames.size())
        return Fail("animation " + std::to_string(n) + " (-c " + CellList(anims[n].cells) + ") names frame " +
                    std::to_string(c) + ", but there are " + std::to_string(frames.size()) + " (0 to " +
                    std::to_string(frames.size() - 1) + ")");
  // The track count of an animated picture is its number of animations.
  return WriteOut(out, imagegen::WriteAbmAnim(kKindAnimRle, frames, static_cast<int>(anims.size()), anims),
                  paths.front());
}

// One track of a multi-part picture as given on the command line.
struct Track {
  int type = 0;  // 1 blink, 2 lip sync, 0 a loop
  int x = 0, y = 0;
  std::vector<std::string> paths;
  std::vector<uint16_t> cells;  // 0 the base's own pixels, k the k-th part
  bool cellsGiven = false;
};

bool ParsePlace(const std::string& text, int* x, int* y) {
  size_t comma = text.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == text.size() || comma > 5 ||
      text.size() - comma - 1 > 5 || text.find_first_not_of("0123456789,") != std::string::npos ||
      text.find(',', comma + 1) != std::string::npos)
    return false;
  *x = std::stoi(text.substr(0, comma));
  *y = std::stoi(text.substr(comma + 1));
  return true;
}

// parts OUT BASE [-t KIND X,Y PART... [-c CELLS]]...
int ToParts(const std::string& out, const std::vector<std::string>& args, int (*usage)()) {
  if (args.empty() || args[0] == "-t" || args[0] == "-c") return usage();
  const std::string basePath = args[0];
  std::vector<Track> tracks;
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] == "-t") {
      if (i + 2 >= args.size()) return usage();
      Track t;
      const std::string& kind = args[i + 1];
      if (kind == "blink")
        t.type = 1;
      else if (kind == "lips")
        t.type = 2;
      else if (kind == "loop")
        t.type = 0;
      else
        return usage();
      if (!ParsePlace(args[i + 2], &t.x, &t.y)) return usage();
      tracks.push_back(t);
      i += 2;
    } else if (args[i] == "-c") {
      if (tracks.empty() || tracks.back().cellsGiven || i + 1 == args.size() ||
          !ParseCells(args[++i], &tracks.back().cells))
        return usage();
      tracks.back().cellsGiven = true;
    } else if (!tracks.empty() && !tracks.back().cellsGiven) {
      tracks.back().paths.push_back(args[i]);
    } else {
      return usage();
    }
  }
  for (const Track& t : tracks)
    if (t.paths.empty()) return usage();
  // The track byte of each part tells one track from the next: 256 values.
  if (tracks.size() > 255) return Fail(out + ": more than 255 tracks");

  std::vector<imagegen::Part> parts(1);
  if (!ReadPng(basePath, 0, &parts[0].pixels)) return 1;
  const int baseW = parts[0].pixels.w, baseH = parts[0].pixels.h;
  uint64_t bytes = uint64_t{parts[0].pixels.px.size()} * 4;
  // Animation 0 belongs to the base, animation t to track t; cells of
  // track t count from the first frame of all: 0 the base's own pixels in
  // the track's rectangle, then the parts in file order.
  std::vector<imagegen::Animation> anims = {{0, {0}}};
  for (size_t t = 0; t < tracks.size(); t++) {
    const Track& track = tracks[t];
    const size_t first = parts.size();
    std::vector<Picture> frames;
    if (!ReadFrames(track.paths, &frames)) return 1;
    const int w = frames[0].w, h = frames[0].h;
    if (track.x + w > baseW || track.y + h > baseH)
      return Fail(track.paths[0] + ": " + Size(w, h) + " pixels at " + std::to_string(track.x) + "," +
                  std::to_string(track.y) + " pass the edge of " + basePath + " (" + Size(baseW, baseH) + ")");
    // Each track also keeps a resting image of its rectangle's size.
    bytes += uint64_t{frames[0].px.size()} * 4 * (frames.size() + 1);
    for (Picture& p : frames) parts.push_back({track.x, track.y, static_cast<int>(t + 1), std::move(p)});
    if (parts.size() > kMaxCount) return Fail(out + ": more than 65535 pictures in all");
    imagegen::Animation a{track.type, {}};
    if (track.cellsGiven) {
      for (uint16_t c : track.cells) {
        if (c > track.paths.size())
          return Fail("track " + std::to_string(t + 1) + " (-c " + CellList(track.cells) + ") names part " +
                      std::to_string(c) + ", but it has " + std::to_string(track.paths.size()) + " (1 to " +
                      std::to_string(track.paths.size()) + ", 0 the base)");
        a.cells.push_back(static_cast<uint16_t>(c == 0 ? 0 : first + c - 1));
      }
    } else {
      a.cells.push_back(0);
      for (size_t k = 0; k < track.paths.size(); k++) a.cells.push_back(static_cast<uint16_t>(first + k));
    }
    anims.push_back(a);
  }
  if (bytes > kMaxPictureBytes)
    return Fail(out + ": the base and the parts hold " + std::to_string(bytes / 4) + " pixels, more than the " +
                std::to_string(kMaxPictureBytes / 4) + " the engine reads");
  return WriteOut(out, imagegen::WriteAbmParts(parts, static_cast<int>(anims.size()), anims), basePath);
}

int Usage() {
  fprintf(stderr,
          "usage: pngconv bmp IN.png OUT.bmp    a 24-bit BMP (a background, an event picture): every pixel opaque\n"
          "       pngconv abm IN.png OUT.abm    a picture with transparency (a character, a window, a button)\n"
          "       pngconv msk IN.png OUT.msk    a rule mask for ud: the grey of each pixel (the luminance of a\n"
          "           colour) is its level, 0 changing first and 255 last; every pixel opaque\n"
          "       pngconv anim OUT.abm FRAME.png... [-c CELLS]...\n"
          "           an animated picture: frames of one size; each -c CELLS (frame numbers from 0, as 0,1,2,1)\n"
          "           is one animation, the first shown first (the script's anmnum switches); without -c one\n"
          "           animation of every frame in order\n"
          "       pngconv parts OUT.abm BASE.png [-t KIND X,Y PART.png... [-c CELLS]]...\n"
          "           a picture with parts that move on their own: the base, and tracks of parts of one size\n"
          "           placed at X,Y in it. KIND blink (eyes, at random times), lips (a mouth, while the voice\n"
          "           speaks) or loop (always). CELLS: 0 the base's own pixels there, 1 the track's first part,\n"
          "           ...; without -c 0,1,...,n. A part takes the place of the base's pixels in its rectangle\n"
          "           (draw it whole), except in the third track, whose parts are laid over the base\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 3, argv + argc);
  if (command == "bmp" && argc == 4) return ToBmp(argv[2], argv[3]);
  if (command == "abm" && argc == 4) return ToAbm(argv[2], argv[3]);
  if (command == "msk" && argc == 4) return ToMsk(argv[2], argv[3]);
  if (command == "anim") return ToAnim(argv[2], args, Usage);
  if (command == "parts") return ToParts(argv[2], args, Usage);
  return Usage();
}
