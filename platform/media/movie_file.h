// Private to the media family: one movie file read with libavformat, its
// picture decoded frame by frame into 32-bit pixels and its sound track
// decoded whole into 16-bit stereo at the mixer's rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace plat::media {

constexpr int kSoundRate = 44100;
// The longest sound track kept; the rest of a longer one stays silent.
constexpr int64_t kMaxSoundSeconds = 10 * 60;
// The latest stream time (100 ns units, about three and a half years): a
// damaged header's duration or frame time past it is held at it, and so is
// a position sought past it, so that the clock's sums stay in range.
constexpr int64_t kMaxStreamTime = int64_t{1} << 50;
// A movie file of up to this many bytes is read whole when it is opened,
// and its contexts read it from memory.
constexpr DWORD kWholeFile = 1 << 20;

struct Source;

// A scaler with the sizes and picture format it was made for: the library
// keeps its own form of some formats (the 32-bit output among them), by
// which it would not know the scaler again and would make a new one.
struct Scaler {
  SwsContext* sws = nullptr;
  int srcW = 0, srcH = 0, srcFormat = -1, dstW = 0, dstH = 0;
  bool Fits(int sw, int sh, int sf, int dw, int dh) const {
    return sws && sw == srcW && sh == srcH && sf == srcFormat && dw == dstW && dh == dstH;
  }
};

class MovieFile {
 public:
  MovieFile() = default;
  ~MovieFile();
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  // A file by the layer's path rules (CP932 name). False when it cannot be
  // opened or holds neither a picture nor a sound track.
  bool Open(const std::string& name);
  bool HasVideo() const { return video_ >= 0; }
  bool HasAudio() const { return audio_ >= 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // 100 ns units; 0 when unknown.
  int64_t TimePerFrame() const { return timePerFrame_; }
  int64_t Duration() const { return duration_; }

  // The next picture in decoding order, with its time (100 ns from the
  // start); false after the last one.
  bool NextFrame(int64_t* time);
  // Back to the key frame at or before time (the next NextFrame gives it).
  void SeekVideo(int64_t time);
  // Keeps the picture NextFrame gave as the one to draw (the next
  // NextFrame decodes into another).
  void HoldFrame();
  // The held picture scaled into a w x h block of 32-bit B, G, R, X pixels
  // with the given pitch.
  void DrawFrame(uint8_t* dst, int pitch, int w, int h);

  // The whole sound track as 16-bit stereo at kSoundRate (a context of its
  // own reads it, so the picture keeps its position).
  bool DecodeSound(std::vector<int16_t>* pcm);

 private:
  // What a new context reads (null when the file cannot be opened): the
  // first after Open reads a small file whole.
  Source* NewSource(bool first);
  void Close();

  std::string name_;
  std::vector<uint8_t> bytes_;  // the whole file when inMemory_
  bool inMemory_ = false;
  AVFormatContext* ctx_ = nullptr;
  AVCodecContext* videoCodec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* held_ = nullptr;
  AVPacket* packet_ = nullptr;
  Scaler scaler_;
  std::vector<uint8_t> scratch_;  // the scaled picture, before it is copied out
  int video_ = -1;
  int audio_ = -1;
  int width_ = 0;
  int height_ = 0;
  int64_t timePerFrame_ = 0;
  int64_t duration_ = 0;
  int64_t lastTime_ = 0;
  bool draining_ = false;
  bool ended_ = false;
  bool haveFrame_ = false;
};

}  // namespace plat::media
