// Graphic files by name: the readers (the loose folder "GRP" beside the
// program first, then the graphics archive "GRP.KVA"), the decoders into
// pixel buffers, the CG viewer's picture object, the message-window images
// and the export of a graphic file.
//
// Names are refused (treated as missing) unless MakeGamePath accepts them.
// File data that the readers return are engine heap blocks (EngineAlloc):
// the caller frees them with EngineFree.
#pragma once

#include <string>
#include <vector>

#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "platform/win.h"

class CArc;
class CKivBase;

// The loose file "<program folder>\grp\<name>", else the archive member
// <name>, else the member with the name's extension replaced by ".dat"
// (appended when it has none), unpacked. *size (when given) receives the
// byte count. Null when nothing is found, a read fails, or the file is
// larger than the file work block.
BYTE* ReadGrpFile(const char* name, DWORD* size = nullptr);
// The same without the packed form.
BYTE* LoadGrpFile(const char* name, DWORD* size = nullptr);
// "<program folder>\grp\<name>.abm", else the member "<name>.abm". The
// places looked at are added to *tried when it is given.
BYTE* ReadGrpAbmFile(const char* name, DWORD* size = nullptr, std::vector<std::string>* tried = nullptr);

// Decodes a kind-32 or kind -8 file into a 32-bit buffer already created
// (pixels outside it are skipped); other kinds leave the buffer untouched.
// 1, or 0 when the file is refused (ReadImageInfo). The data stay the
// caller's.
int DecodeAbm(const BYTE* file, DWORD size, CBuffer* buffer);
// ReadGrpFile, then its picture into the buffer: an 8-bit file through its
// palette from bfOffBits, any other as 24-bit rows from offset 54; rows
// turned top-down when biHeight is positive; the fourth bytes are left as
// they are. 1, or 0 when nothing is found or the file is refused.
int LoadBmpToBuffer(const char* name, CBuffer* buffer);
// The decoding half of LoadBmpToBuffer over file data already read.
int DecodeBmpToBuffer(const BYTE* file, DWORD size, CBuffer* buffer);
// width pixels of each row of a 24-bit (or 8-bit, through the palette)
// view into a 32-bit buffer, the width cut to both; rows < 0: a bottom-up
// source, |rows| rows from the source's last row on; rows > 0 are cut to the
// buffer's height and copied in order. Only the view's own rows are read.
void ConvertRgb24To32(CBuffer* view, int rows, int width, CBuffer* buffer);
void ConvertPal8To32(CBuffer* view, int rows, const BYTE* palette, CBuffer* buffer, int width);

// The decoded picture of the CG viewer.
class CAbmImage {
 public:
  CAbmImage();
  ~CAbmImage();
  // Decodes a file (taking ownership of its heap block, which is freed):
  // 1, or 0 when it is refused (the object then holds no picture).
  int Decode(BYTE* file, DWORD size);
  // Frees the cells (up to the -1 mark), their array and the part rectangles.
  void FreeFrames();
  // The cell count of animation n; 1 without a table, 0 for an entry that
  // is not in the table.
  int GetAnimLength(int n);
  // The rectangle (x, y, w, h) of track n of a multi-part picture when n is
  // below the frame count and the track count; null otherwise.
  PartRect* GetFrameRect(int n);

  int m_nUnused;
  int m_nKind;             // 1, 2, 3, 24, 32 or -8; 0 before decoding
  CBuffer m_Image;         // kinds 1 and 3: all frames stacked, frame k from row k x height
  BYTE** m_ppCells;        // kind 2: frames, then resting images of tracks 1.., then -1
  PartRect* m_pPartRects;  // kind 2: one a track
  BYTE* m_pAnimTable;
  WORD m_wFrames;
  WORD m_wTracks;
  DWORD m_dwAnimTableSize;
  DWORD* m_pCellBytes;  // kind 2: the size of each cell block

  CAbmImage(const CAbmImage&) = delete;
  CAbmImage& operator=(const CAbmImage&) = delete;
};

// The name window and the message-window cells, owned by the engine object.
struct ImageSlot {
  CBuffer* pTarget;  // a view over the presented screen's pixels
  CBuffer* pImage;   // heap storage
  BYTE fileHeader[kFileHeaderSize];
  BITMAPINFOHEADER info;
  int bLoaded;  // the cells: 1 once the image is in place
};

// "namewnd1.abm" into the slot. 1, or 0 (also without a box when the file
// is missing).
int LoadNameWindow(int bitsPerPixel, int height, ImageSlot* slot, HWND hWnd, BYTE* screenPixels, int width);
// "msgcell1.bmp" or "namecell1.bmp" into the slot.
int LoadCellImage(const char* fileName, int bitsPerPixel, ImageSlot* slot, HWND hWnd, BYTE* screenPixels, int width,
                  int height);
// Destroys and deletes the slot's buffers and the slot.
void FreeImageSlot(ImageSlot*& slot);

// The script's "bmp": "<name>.abm", else "<name>.bmp" (a name with a "." is
// used as it is), loose in "<program folder>\GRP" before the archive, handed
// unchanged to CKivBase::ExportBmp. Boxes when nothing is found or a loose
// file cannot be read.
void ExportGraphicFile(const char* name, CArc* archive);
