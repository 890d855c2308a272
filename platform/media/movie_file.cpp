#include "platform/media/movie_file.h"


#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/dsound.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "platform/media/ffmpeg_lib.h"

namespace plat::media {

// What a context reads: the movie's bytes in memory, or the file through
// the layer's file calls (so that movie names follow the same path rules as
// every other data file).
struct Source {
  HANDLE file = nullptr;  // owned; null when reading bytes
  const std::vector<uint8_t>* bytes = nullptr;
  int64_t pos = 0;
};

namespace {

constexpr int kIoBuffer = 65536;
// Bytes after the scaler's last row, beyond its padding.
constexpr size_t kScratchSlack = 1024;
// The converters a sound track keeps for the inputs its frames brought.
constexpr size_t kConverters = 4;

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  Source* s = (Source*)opaque;
  if (!s->file) {
    const int64_t left = (int64_t)s->bytes->size() - s->pos;
    if (left <= 0) return AVERROR_EOF;
    const int n = (int)std::min<int64_t>(left, size);
    memcpy(buf, s->bytes->data() + s->pos, (size_t)n);
    s->pos += n;
    return n;
  }
  DWORD got = 0;
  if (!ReadFile(s->file, buf, (DWORD)size, &got, nullptr)) return AVERROR(EIO);
  return got ? (int)got : AVERROR_EOF;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  Source* s = (Source*)opaque;
  if (!s->file) {
    const int64_t size = (int64_t)s->bytes->size();
    if (whence & AVSEEK_SIZE) return size;
    int64_t to = offset;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: break;
      case SEEK_CUR: to += s->pos; break;
      case SEEK_END: to += size; break;
      default: return -1;
    }
    if (to < 0) return -1;
    return s->pos = to;
  }
  HANDLE h = s->file;
  if (whence & AVSEEK_SIZE) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(h, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    return (int64_t)high << 32 | low;
  }
  DWORD method = FILE_BEGIN;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: method = FILE_BEGIN; break;
    case SEEK_CUR: method = FILE_CURRENT; break;
    case SEEK_END: method = FILE_END; break;
    default: return -1;
  }
  LONG high = (LONG)(offset >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(h, (LONG)(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return (int64_t)(uint32_t)high << 32 | low;
}

void FreeSource(Source* s) {
  if (s->file) CloseHandle(s->file);
  delete s;
}

void FreeContext(AVFormatContext** ctx) {
  if (!*ctx) return;
  AVIOContext* io = (*ctx)->pb;
  Ff().avformat_close_input(ctx);
  if (io) {
    FreeSource((Source*)io->opaque);
    Ff().av_freep(&io->buffer);
    Ff().avio_context_free(&io);
  }
}

HANDLE OpenHandle(const std::string& name) {
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// A context over the source, which it owns from here on (freed with it),
// its header read; null when the data is no movie. With a format (that of
// another context over the same bytes) the data is not probed again.
AVFormatContext* OpenInput(Source* source, const AVInputFormat* format) {
  uint8_t* buffer = (uint8_t*)Ff().av_malloc(kIoBuffer);
  if (!buffer) {
    FreeSource(source);
    return nullptr;
  }
  AVIOContext* io = Ff().avio_alloc_context(buffer, kIoBuffer, 0, source, ReadPacket, nullptr, SeekFile);
  if (!io) {
    Ff().av_free(buffer);
    FreeSource(source);
    return nullptr;
  }
  AVFormatContext* ctx = Ff().avformat_alloc_context();
  if (!ctx) {
    Ff().av_freep(&io->buffer);
    Ff().avio_context_free(&io);
    FreeSource(source);
    return nullptr;
  }
  ctx->pb = io;
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (Ff().avformat_open_input(&ctx, nullptr, format, nullptr) < 0) {
    // avformat_open_input freed the context, not the custom reader.
    Ff().av_freep(&io->buffer);
    Ff().avio_context_free(&io);
    FreeSource(source);
    return nullptr;
  }
  return ctx;
}

AVCodecContext* OpenDecoder(const AVCodecParameters* par) {
  const AVCodec* codec = Ff().avcodec_find_decoder(par->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = Ff().avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  if (Ff().avcodec_parameters_to_context(c, par) < 0 || Ff().avcodec_open2(c, codec, nullptr) < 0) {
    Ff().avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// The scaler of the movie closed last, kept for the next one: making a
// scaler costs more than scaling a frame, and the next movie is most often
// of the same size and picture format.
std::mutex g_spareMutex;
Scaler g_spareScaler;  // g_spareMutex

Scaler TakeSpareScaler() {
  std::lock_guard<std::mutex> lock(g_spareMutex);
  return std::exchange(g_spareScaler, Scaler{});
}

void KeepSpareScaler(const Scaler& scaler) {
  if (!scaler.sws) return;
  Scaler old;
  {
    std::lock_guard<std::mutex> lock(g_spareMutex);
    old = std::exchange(g_spareScaler, scaler);
  }
  Ff().sws_freeContext(old.sws);
}

// A sound converter with the input it was made for.
struct Converter {
  SwrContext* swr = nullptr;
  AVChannelLayout layout{};
  int format = -1, rate = 0;

  bool Takes(const AVFrame* f) const {
    return swr && f->format == format && f->sample_rate == rate && !Ff().av_channel_layout_compare(&f->ch_layout, &layout);
  }
  void Free() {
    Ff().swr_free(&swr);
    Ff().av_channel_layout_uninit(&layout);
    format = -1;
    rate = 0;
  }
};

// The converter of the sound track decoded last, kept for the next one
// (most often of the same layout): making one costs more than converting a
// short track.
Converter g_spareConverter;  // g_spareMutex

// A time of the file in 100 ns units, held within kMaxStreamTime either
// way (the library gives INT64_MIN for one it cannot express).
int64_t To100ns(int64_t t, AVRational base) {
  return std::clamp<int64_t>(Ff().av_rescale_q(t, base, AVRational{1, 10000000}), -kMaxStreamTime, kMaxStreamTime);
}

}  // namespace

MovieFile::~MovieFile() { Close(); }

void MovieFile::Close() {
  // Without the libraries nothing of theirs was ever made.
  if (FfmpegLoaded()) {
    KeepSpareScaler(std::exchange(scaler_, Scaler{}));
    Ff().av_packet_free(&packet_);
    Ff().av_frame_free(&frame_);
    Ff().av_frame_free(&held_);
    Ff().avcodec_free_context(&videoCodec_);
    FreeContext(&ctx_);
  }
  video_ = audio_ = -1;
}

bool MovieFile::Open(const std::string& name) {
  // The libraries are opened with the first movie; without them no movie
  // plays, which one box says once.
  std::string missing;
  if (!LoadFfmpeg(&missing)) {
    static std::once_flag told;
    std::call_once(told, [&] {
      std::string text = "ムービーの再生に必要なライブラリが見つかりません。\n" + missing;
      MessageBoxA(GetActiveWindow(), text.c_str(), "KIV", MB_OK | MB_ICONWARNING);
    });
    Close();
    return false;
  }
  // Damaged data is handled by the results; the libraries keep quiet.
  static std::once_flag quiet;
  std::call_once(quiet, [] { Ff().av_log_set_level(AV_LOG_FATAL); });
  Close();
  name_ = name;
  Source* source = NewSource(true);
  if (!source) return false;
  ctx_ = OpenInput(source, nullptr);
  if (ctx_ && Ff().avformat_find_stream_info(ctx_, nullptr) < 0) FreeContext(&ctx_);
  if (!ctx_) {
    Close();
    return false;
  }
  int v = Ff().av_find_best_stream(ctx_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int a = Ff().av_find_best_stream(ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (v >= 0 && ctx_->streams[v]->codecpar->width > 0 && ctx_->streams[v]->codecpar->height > 0) {
    videoCodec_ = OpenDecoder(ctx_->streams[v]->codecpar);
    if (videoCodec_) video_ = v;
  }
  if (a >= 0 && Ff().avcodec_find_decoder(ctx_->streams[a]->codecpar->codec_id)) audio_ = a;
  frame_ = Ff().av_frame_alloc();
  held_ = Ff().av_frame_alloc();
  packet_ = Ff().av_packet_alloc();
  if ((video_ < 0 && audio_ < 0) || !frame_ || !held_ || !packet_) {
    Close();
    return false;
  }
  if (video_ >= 0) {
    AVStream* s = ctx_->streams[video_];
    width_ = videoCodec_->width;
    height_ = videoCodec_->height;
    AVRational rate = Ff().av_guess_frame_rate(ctx_, s, nullptr);
    timePerFrame_ =
        rate.num > 0 && rate.den > 0 ? std::min(Ff().av_rescale(10000000, rate.den, rate.num), kMaxStreamTime) : 0;
    // Only the picture stream is read from this context.
    for (unsigned i = 0; i < ctx_->nb_streams; i++)
      if ((int)i != video_) ctx_->streams[i]->discard = AVDISCARD_ALL;
  } else {
    width_ = height_ = 0;
  }
  // Microseconds to 100 ns units.
  if (ctx_->duration == AV_NOPTS_VALUE || ctx_->duration <= 0)
    duration_ = 0;
  else
    duration_ = ctx_->duration > kMaxStreamTime / 10 ? kMaxStreamTime : ctx_->duration * 10;
  draining_ = ended_ = haveFrame_ = false;
  lastTime_ = 0;
  return true;
}

Source* MovieFile::NewSource(bool first) {
  if (!first && inMemory_) return new Source{nullptr, &bytes_, 0};
  HANDLE h = OpenHandle(name_);
  if (!h) return nullptr;
  if (first) {
    // A file of up to kWholeFile bytes is read once, here.
    bytes_.clear();
    inMemory_ = false;
    DWORD high = 0;
    const DWORD size = GetFileSize(h, &high);  // INVALID_FILE_SIZE is past kWholeFile
    if (high == 0 && size <= kWholeFile) {
      bytes_.resize(size);
      DWORD got = 0;
      inMemory_ = size == 0 || (ReadFile(h, bytes_.data(), size, &got, nullptr) && got == size);
    }
    if (inMemory_) {
      CloseHandle(h);
      return new Source{nullptr, &bytes_, 0};
    }
    bytes_.clear();
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      CloseHandle(h);
      return nullptr;
    }
  }
  return new Source{h, nullptr, 0};
}

bool MovieFile::NextFrame(int64_t* time) {
  if (video_ < 0 || ended_) return false;
  for (;;) {
    int r = Ff().avcodec_receive_frame(videoCodec_, frame_);
    if (r == 0) {
      AVStream* s = ctx_->streams[video_];
      int64_t pts = frame_->best_effort_timestamp;
      int64_t t = pts == AV_NOPTS_VALUE ? lastTime_ + timePerFrame_ : To100ns(pts, s->time_base);
      if (s->start_time != AV_NOPTS_VALUE) t -= To100ns(s->start_time, s->time_base);
      lastTime_ = t = std::clamp<int64_t>(t, 0, kMaxStreamTime);
      *time = t;
      return true;
    }
    if (r != AVERROR(EAGAIN) || draining_) {
      ended_ = true;
      return false;
    }
    // Feed the decoder the next packet of the picture stream.
    for (;;) {
      int rr = Ff().av_read_frame(ctx_, packet_);
      if (rr < 0) {
        Ff().avcodec_send_packet(videoCodec_, nullptr);
        draining_ = true;
        break;
      }
      if (packet_->stream_index == video_) {
        int sr = Ff().avcodec_send_packet(videoCodec_, packet_);
        Ff().av_packet_unref(packet_);
        if (sr < 0 && sr != AVERROR(EAGAIN)) continue;  // a damaged packet: go on with the next
        break;
      }
      Ff().av_packet_unref(packet_);
    }
  }
}

void MovieFile::SeekVideo(int64_t time) {
  if (video_ < 0) return;
  AVStream* s = ctx_->streams[video_];
  int64_t ts = Ff().av_rescale_q(std::clamp<int64_t>(time, 0, kMaxStreamTime), AVRational{1, 10000000}, s->time_base);
  // A start past what the sum can hold: the furthest the stream can seek.
  if (s->start_time != AV_NOPTS_VALUE && __builtin_add_overflow(ts, s->start_time, &ts))
    ts = s->start_time > 0 ? INT64_MAX : INT64_MIN;
  if (Ff().av_seek_frame(ctx_, video_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
    // Streams without an index: from the very beginning.
    Ff().avio_seek(ctx_->pb, 0, SEEK_SET);
    Ff().avformat_seek_file(ctx_, video_, INT64_MIN, s->start_time != AV_NOPTS_VALUE ? s->start_time : 0, INT64_MAX, 0);
  }
  Ff().avcodec_flush_buffers(videoCodec_);
  draining_ = ended_ = false;
  lastTime_ = 0;
}

void MovieFile::HoldFrame() {
  if (!frame_->data[0]) return;
  Ff().av_frame_unref(held_);
  Ff().av_frame_move_ref(held_, frame_);
  haveFrame_ = true;
}

void MovieFile::DrawFrame(uint8_t* dst, int pitch, int w, int h) {
  if (!haveFrame_ || !dst || w <= 0 || h <= 0 || held_->width <= 0 || held_->height <= 0) return;
  if (!scaler_.sws) scaler_ = TakeSpareScaler();
  const int format = held_->format;
  if (!scaler_.Fits(held_->width, held_->height, format, w, h)) {
    // Another scaler (the old one is freed).
    scaler_ = Scaler{Ff().sws_getCachedContext(scaler_.sws, held_->width, held_->height, (AVPixelFormat)format, w, h,
                                               AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr),
                     held_->width, held_->height, format, w, h};
    if (!scaler_.sws) return;
  }
  // The scaler's vector code writes whole blocks of pixels: up to 60 bytes
  // past the end of a row a few pixels wide, into the pixels right of the
  // block, and past the end of the destination after its last row (which
  // corrupted the heap). It scales into rows of its own padded to 64 bytes,
  // with room after them, which are copied into the block.
  const size_t rowBytes = (size_t)w * 4, scratchPitch = (rowBytes + 63) & ~(size_t)63;
  scratch_.resize(scratchPitch * h + kScratchSlack);
  uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {(int)scratchPitch, 0, 0, 0};
  Ff().sws_scale(scaler_.sws, held_->data, held_->linesize, 0, held_->height, planes, pitches);
  for (int y = 0; y < h; y++) memcpy(dst + (size_t)y * pitch, scratch_.data() + scratchPitch * y, rowBytes);
}

bool MovieFile::DecodeSound(std::vector<int16_t>* pcm) {
  pcm->clear();
  if (audio_ < 0) return false;
  Source* source = NewSource(false);
  if (!source) return false;
  // A context of its own over the same bytes, of the format and with the
  // sound stream's parameters that the picture's context found: read from
  // the start, the bytes give it the same streams in the same order, which
  // its packets bring as they come.
  AVFormatContext* ctx = OpenInput(source, ctx_->iformat);
  AVCodecContext* c = nullptr;
  AVFrame* frame = Ff().av_frame_alloc();
  AVPacket* packet = Ff().av_packet_alloc();
  // A converter for each of the last layouts, formats and rates the frames
  // brought; the one of the frame before in use.
  std::vector<Converter> converters;
  int current = -1;
  bool ok = false;
  if (ctx && frame && packet && (c = OpenDecoder(ctx_->streams[audio_]->codecpar))) {
    ok = true;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // The converter is made for the layout, format and rate of the frames
    // themselves, and made again when a frame brings others: a stream may
    // change them part way, and what the codec announced before decoding
    // need not be what its frames hold. One made before for the same input
    // starts again from nothing (swr_init), as a new one would. A frame it
    // cannot take is skipped, and so is one at a rate no sound buffer takes
    // (the converter for such a rate alone would take seconds to make).
    auto fits = [&](const AVFrame* f) {
      if (current >= 0 && converters[current].Takes(f)) return true;
      current = -1;
      if (f->sample_rate < DSBFREQUENCY_MIN || f->sample_rate > DSBFREQUENCY_MAX || f->ch_layout.nb_channels <= 0)
        return false;
      int found = -1;
      for (size_t i = 0; i < converters.size() && found < 0; i++)
        if (converters[i].Takes(f)) found = (int)i;
      if (found < 0) {
        Converter made;
        {
          std::lock_guard<std::mutex> lock(g_spareMutex);
          if (g_spareConverter.Takes(f)) made = std::exchange(g_spareConverter, Converter{});
        }
        if (!made.swr) {
          if (Ff().av_channel_layout_copy(&made.layout, &f->ch_layout) < 0 ||
              Ff().swr_alloc_set_opts2(&made.swr, &stereo, AV_SAMPLE_FMT_S16, kSoundRate, &made.layout,
                                       (AVSampleFormat)f->format, f->sample_rate, 0, nullptr) != 0) {
            made.Free();
            return false;
          }
          made.format = f->format;
          made.rate = f->sample_rate;
        }
        if (converters.size() == kConverters) {
          converters.front().Free();
          converters.erase(converters.begin());
        }
        converters.push_back(made);
        found = (int)converters.size() - 1;
      }
      if (Ff().swr_init(converters[found].swr) != 0) {
        converters[found].Free();
        return false;
      }
      current = found;
      return true;
    };
    const size_t limit = (size_t)kMaxSoundSeconds * kSoundRate * 2;
    std::vector<int16_t> chunk;
    // One frame, or with none what the converter still holds.
    auto take = [&](const AVFrame* f) {
      if (f ? !fits(f) : current < 0) return;
      SwrContext* swr = converters[current].swr;
      int outMax = Ff().swr_get_out_samples(swr, f ? f->nb_samples : 0);
      if (outMax <= 0) return;
      chunk.resize((size_t)outMax * 2);
      uint8_t* out[1] = {(uint8_t*)chunk.data()};
      int got = Ff().swr_convert(swr, out, outMax, f ? (const uint8_t**)f->extended_data : nullptr, f ? f->nb_samples : 0);
      if (got > 0 && pcm->size() < limit)
        pcm->insert(pcm->end(), chunk.begin(), chunk.begin() + std::min<size_t>((size_t)got * 2, limit - pcm->size()));
    };
    for (unsigned i = 0; i < ctx->nb_streams; i++)
      if ((int)i != audio_) ctx->streams[i]->discard = AVDISCARD_ALL;
    while (Ff().av_read_frame(ctx, packet) >= 0 && pcm->size() < limit) {
      if (packet->stream_index == audio_ && Ff().avcodec_send_packet(c, packet) >= 0)
        while (Ff().avcodec_receive_frame(c, frame) == 0) take(frame);
      Ff().av_packet_unref(packet);
    }
    Ff().avcodec_send_packet(c, nullptr);
    while (Ff().avcodec_receive_frame(c, frame) == 0) take(frame);
    take(nullptr);
  }
  // The one used last is kept for the next track.
  if (current >= 0) {
    Converter old;
    {
      std::lock_guard<std::mutex> lock(g_spareMutex);
      old = std::exchange(g_spareConverter, std::exchange(converters[current], Converter{}));
    }
    old.Free();
  }
  for (Converter& k : converters) k.Free();
  Ff().avcodec_free_context(&c);
  Ff().av_packet_free(&packet);
  Ff().av_frame_free(&frame);
  FreeContext(&ctx);
  return ok && !pcm->empty();
}

}  // namespace plat::media
