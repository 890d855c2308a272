// The picture file formats and their bounded decoders, shared by the graphic
// readers, the CG viewer's picture object and the sprite loader.
//
// Every file starts with the 14-byte file header and the 40-byte
// BITMAPINFOHEADER (little-endian): bfOffBits at 10, biWidth at 18, biHeight
// at 22 (positive: rows stored bottom row first), biBitCount at 28, whose low
// byte read as a signed byte is the picture kind:
//   8   palette picture: 256 B, G, R, reserved entries at 54, indices at
//       bfOffBits, rows aligned to 4 bytes
//   24  B, G, R rows aligned to 4 bytes
//   32  run-length stream at bfOffBits over width x height x 3 colour bytes,
//       top row first, with an alpha byte per pixel
//   -8  palette at 54, palette stream at bfOffBits over width x height pixels
//   1, 2, 3  frame sets: tracks (u16 at 56), frames (u16 at 58), the
//       animation table's size (u32 at 62), the frames' offsets from the file
//       start (u32 each from 66), then the animation table
//
// Run-length stream: pairs (c, n). c 0: n colour bytes 0 with alpha 0; c 255:
// n literal colour bytes follow, alpha 255; other c: one colour byte n with
// alpha c. A pixel's alpha is the one of its third (R) colour byte.
// Palette stream: (0, n) n pixels of entry 0 with alpha 0; (255, n) n literal
// indices with alpha 255; (c, n) one pixel of index n with alpha c.
//
// Nothing here reads outside the data it is given or writes outside its
// target: a stream or a row block that ends early leaves the rest of its
// target zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win.h"

constexpr int kKindPal8 = 8;
constexpr int kKindBgr24 = 24;
constexpr int kKindRle32 = 32;
constexpr int kKindPalRle = -8;
constexpr int kKindAnim = 1;     // frame 0 raw, later frames run-length
constexpr int kKindParts = 2;    // part records of a multi-part picture
constexpr int kKindAnimRle = 3;  // every frame run-length

constexpr size_t kImageHeaderSize = 54;
constexpr size_t kFileHeaderSize = 14;
// Where the palette lies after the 40-byte info header of the game's files.
constexpr size_t kPaletteOffset = 54;
constexpr size_t kPaletteBytes = 1024;
constexpr size_t kFrameOffsetsAt = 66;
constexpr size_t kPartHeaderSize = 17;  // int32 x, y, w, h and the track byte
// Widths and heights fit the 16-bit fields of the sprite records.
constexpr int kMaxPictureSide = 32767;
// No decoded picture (all frames or parts together) is larger.
constexpr uint64_t kMaxPictureBytes = uint64_t{256} << 20;

inline bool IsFrameSetKind(int kind) { return kind == kKindAnim || kind == kKindParts || kind == kKindAnimRle; }

inline uint16_t ReadLe16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The headers of a picture file, checked against the data's size.
struct ImageInfo {
  DWORD offBits = 0;
  // The end of the info header, where the palette lies (and the rows that
  // LoadBmpToBuffer reads of a file that has none): 14 + biSize for the
  // info headers that BMP writers use (40, 52, 56, 108 and 124 bytes),
  // otherwise kPaletteOffset.
  size_t headerEnd = kPaletteOffset;
  int width = 0;          // 1..kMaxPictureSide
  int height = 0;         // |biHeight|, 1..kMaxPictureSide (one frame for kinds 1, 2, 3)
  bool bottomUp = false;  // biHeight > 0
  int kind = 0;
  // Kinds 1, 2, 3.
  int tracks = 0;
  int frames = 0;
  size_t tableOffset = 0;
  DWORD tableSize = 0;
};

// For an 8-bit or 24-bit BMP whose rows are packed (biCompression other
// than BI_RGB: run-length, bit fields, JPEG, PNG), what the packing is, as a
// report names it ("run-length packed 8-bit (BI_RLE8)"); null for unpacked
// rows, the game's own kinds (whose field is not read) and data shorter
// than the headers.
const char* BmpPackingName(const BYTE* data, size_t size);
// Reads and checks the headers of `size` bytes of file data: true when the
// picture can be decoded. Refused: data shorter than the headers; a packed
// 8-bit or 24-bit BMP (BmpPackingName); a width or
// height outside 1..kMaxPictureSide; for kinds 8 and -8 a cut palette; for
// kinds 8, 24, 32 and -8 a bfOffBits past the data; a kind-32 file that
// holds the plain rows of a 32-bit BMP (HoldsPlainRows32) instead of a
// run-length stream; for kinds 1, 2, 3 a frame offset table or animation
// table past the data, a frame offset past it (for kind 2, a part header
// past it), or frames x width x height x 4 above kMaxPictureBytes (kinds 1,
// 3); any other kind (a 4-bit or 16-bit BMP, say), which no decoder knows.
bool ReadImageInfo(const BYTE* data, size_t size, ImageInfo* info);
// True when the bytes from bfOffBits on are the plain rows of a 32-bit BMP
// (four bytes a pixel, what image editors write) and not a run-length
// stream: they hold width x height x 4 bytes, and read as a stream they do
// not end where the data do, as every stream of the game's pictures does.
bool HoldsPlainRows32(const BYTE* data, size_t size, const ImageInfo& info);
// True when the pixel data of a checked picture lie whole within its `size`
// bytes; false for a file cut short, which the decoders take all the same,
// leaving what is missing 0: rows, a run-length or palette stream, or a
// frame or part that ends before the picture's last pixel.
bool PictureDataWhole(const BYTE* data, size_t size, const ImageInfo& info);
// The BITMAPINFOHEADER at offset 14 of a file of at least kImageHeaderSize
// bytes, field by field.
void ReadInfoHeader(const BYTE* data, BITMAPINFOHEADER* header);
// The offset of frame k (k below info.frames) of a checked frame set.
inline DWORD FrameOffset(const BYTE* data, int k) {
  return ReadLe32(data + kFrameOffsetsAt + 4 * static_cast<size_t>(k));
}

// A 32-bit top-down pixel area (B, G, R, fourth byte).
struct Target32 {
  BYTE* pixels;
  size_t stride;
  int width;
  int height;
};

// The run-length stream of w x h pixels at stream[0..size) into t; pixels
// outside t are skipped. Returns false when the stream ended before the
// last pixel (the pixels after it are written 0).
bool DecodeRle32(const BYTE* stream, size_t size, int w, int h, const Target32& t);
// The palette stream of w x h pixels into t: B, G, R of the palette entry,
// fourth byte the pixel's alpha.
bool DecodePalRle32(const BYTE* stream, size_t size, const BYTE* palette, int w, int h, const Target32& t);
// The palette stream of `count` pixels into an index plane and an alpha plane.
bool DecodePalRlePlanes(const BYTE* stream, size_t size, size_t count, BYTE* index, BYTE* alpha);

// Rows of an uncompressed picture (w x h pixels, 3 or 1 bytes each, rows
// srcStride bytes apart) starting at data[offset] of `size` bytes, turned
// top-down when bottomUp, into t. 24-bit: B, G, R; 8-bit with a palette:
// the entry's B, G, R. setAlpha: the fourth byte becomes 255, else it is
// left as it is. Rows past the data are written 0 (B, G, R).
void CopyBgrRows(const BYTE* data, size_t size, size_t offset, int w, int h, size_t srcStride, bool bottomUp,
                 bool setAlpha, const Target32& t);
void CopyPal8Rows(const BYTE* data, size_t size, size_t offset, const BYTE* palette, int w, int h, bool bottomUp,
                  bool setAlpha, const Target32& t);
// 8-bit indices into a top-down w x h plane (w bytes a row).
void CopyIndexRows(const BYTE* data, size_t size, size_t offset, int w, int h, bool bottomUp, BYTE* plane);

// The frames of a checked kind-1 or kind-3 file into a strip of
// info.frames x info.height rows (frame k from row k x height): kind 1's
// frame 0 raw and opaque, every other frame from its run-length stream.
void DecodeFrameStrip(const BYTE* data, size_t size, const ImageInfo& info, const Target32& strip);

inline size_t RowBytes24(int w) { return (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3); }
inline size_t RowBytes8(int w) { return (static_cast<size_t>(w) + 3) & ~static_cast<size_t>(3); }

// One entry of an animation table: records {u8, u8 type, u16 count,
// u16 cells[count]} back to back.
struct AnimEntry {
  int type = 0;
  int count = 0;  // cut to the cells that lie in the table
  const BYTE* cells = nullptr;
  int Cell(int i) const { return ReadLe16(cells + 2 * static_cast<size_t>(i)); }
};
// Entry n (from 0) of a table of `size` bytes; false when the table ends first.
bool FindAnimEntry(const BYTE* table, size_t size, int n, AnimEntry* entry);

// A part's rectangle within the whole picture.
struct PartRect {
  int32_t x, y, w, h;
};

// A decoded multi-part (kind 2) picture: the frames' 32-bit blocks (each of
// its part's w x h pixels), then the resting image of each track 1 ..
// tracks - 1 (that track's rectangle cut from frame 0), from EngineAlloc.
// Cells listed in animation 0 have the rectangles of the tracks 1 and up,
// except track 3, cleared to 0 within their own size.
struct PartsPicture {
  std::vector<BYTE*> cells;
  std::vector<DWORD> cellBytes;
  std::vector<PartRect> rects;  // one a track: the rectangle of its last frame
  PartsPicture() = default;
  ~PartsPicture();
  // Hands the blocks over: the picture no longer frees them.
  void Release();
  PartsPicture(const PartsPicture&) = delete;
  PartsPicture& operator=(const PartsPicture&) = delete;
};
// Decodes a checked kind-2 file. False (nothing kept) when a part is larger
// than kMaxPictureSide on a side, the parts together pass kMaxPictureBytes, or
// a block cannot be allocated.
bool DecodeParts(const BYTE* data, size_t size, const ImageInfo& info, PartsPicture* out);
