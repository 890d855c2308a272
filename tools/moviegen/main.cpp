// moviegen: the sample game's movies, painted frame by frame and encoded with
// FFmpeg's own encoders.
//
//   moviegen [--marker] mpg OUT [SECONDS [WIDTH HEIGHT]]    MPEG-1 video and MP2 sound in an MPEG program stream
//   moviegen [--marker] avi OUT [SECONDS [WIDTH HEIGHT]]    Motion JPEG and 16-bit PCM in AVI
//   moviegen [--marker] silent OUT [SECONDS [WIDTH HEIGHT]] MPEG-1 video only
//   moviegen sound OUT [SECONDS]                            MP2 sound only, no picture
//
// The picture: an evening sky whose colours turn with time, a sun that rises
// across it and a sea of bands below. With --marker (for the tests, which
// tell the frames apart by it) a white square in the top-left corner blinks
// once a second, on for the first half. The sound: a slow arpeggio of soft
// bell tones.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a finished media file in one pass. main picks a muxer and AddStream opens an encoder for
// each wanted stream; a loop then makes one picture with Paint or one block of samples with Tone,
// whichever is due, and hands it to Send, which moves finished packets into the muxer. Both
// streams share one format context, while each has its own Encoder whose frame and packet are
// reused. The header has to come after the streams are set up, and the encoders are drained before
// the trailer.
constexpr int kFps = 25;
constexpr int kRate = 44100;

struct Options {
  bool marker = false;
  std::string kind, out;
  double seconds = 3.0;
  int width = 320, height = 240;
};

// One frame of the picture, B G R X bytes.
void Paint(std::vector<uint8_t>* bgrx, int w, int h, int frame, int frames, bool marker) {
  // Runs from 0 on the first frame to 1 on the last; the max keeps a one-frame movie from dividing
  // by zero.
  const double t = (double)frame / std::max(frames - 1, 1);
  // The centre starts at 0.15 of the width and 0.62 of the height, is highest (0.27) near t =
  // 0.56, and ends at 0.85 across and about 0.51 down.
  const double sunX = w * (0.15 + 0.7 * t), sunY = h * (0.62 - 0.35 * std::sin(t * M_PI * 0.9));
  const double sunR = h * 0.09;
  const int horizon = h * 2 / 3;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double r, g, b;
      if (y < horizon) {
        double k = (double)y / horizon;
        r = 60 + 180 * k * (1 - 0.4 * t) + 40 * t;
        g = 40 + 90 * k + 60 * t;
        b = 120 + 80 * (1 - k) + 40 * t;
        double dx = x - sunX, dy = y - sunY, d = std::sqrt(dx * dx + dy * dy);
        // Only rows above the horizon get here, so the sea cuts off a low sun: at t = 0 its lower
        // edge would be at 0.71 of the height, past the horizon at two thirds.
        if (d < sunR) {
          r = 255, g = 230, b = 150;
        } else if (d < sunR * 2.5) {
          // Falls from 1 at the disc's edge to 0 at 2.5 radii, so the glow fades into the sky
          // without a step.
          double glow = 1 - (d - sunR) / (sunR * 1.5);
          r += (255 - r) * glow * 0.5, g += (200 - g) * glow * 0.4;
        }
      } else {
        double k = (double)(y - horizon) / (h - horizon);
        // Bands are 6 rows high and alternate by the low bit; 0.3 a frame moves them up by 1.8
        // rows each frame.
        bool band = ((int)((y - horizon) / 6.0 + frame * 0.3) & 1) != 0;
        r = 30 + 40 * (1 - k) + (band ? 25 : 0);
        g = 60 + 50 * (1 - k) + (band ? 20 : 0);
        b = 110 + 60 * (1 - k) + (band ? 30 : 0);
        // The sun's path on the water.
        if (std::fabs(x - sunX) < sunR * (1 - k * 0.5) && band) r = 230, g = 190, b = 120;
      }
      uint8_t* p = &(*bgrx)[((size_t)y * w + x) * 4];
      p[0] = (uint8_t)std::min(255.0, b);
      p[1] = (uint8_t)std::min(255.0, g);
      p[2] = (uint8_t)std::min(255.0, r);
      p[3] = 0;
    }
  // Integer division makes this 12 frames on and 13 off: frames 0 to 11 show the square, 12 to 24
  // do not.
  if (marker && frame % kFps < kFps / 2)
    for (int y = 4; y < 4 + h / 10; y++)
      for (int x = 4; x < 4 + h / 10; x++) memset(&(*bgrx)[((size_t)y * w + x) * 4], 255, 3);
}

// The sound at sample i (stereo, the same on both sides), -1..1.
double Tone(long i) {
  static const double kNotes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25};
  const long noteLen = kRate / 4;
  // A note lasts 11025 samples, so the six repeat after 1.5 seconds. k counts from the note's
  // start and restarts the decay, which is down to about 0.12 when the next note begins.
  long n = i / noteLen, k = i % noteLen;
  double f = kNotes[n % 6], env = std::exp(-(double)k / (kRate * 0.12));
  double s = std::sin(2 * M_PI * f * i / kRate) + 0.3 * std::sin(4 * M_PI * f * i / kRate);
  // The two sines sum to at most 1.3, so the result stays within 0.39 and fits 16 bits once
  // scaled.
  return 0.3 * env * s;
}

int Fail(const char* what) {
  fprintf(stderr, "moviegen: %s\n", what);
  return 1;
}

// The stream belongs to the format context; the other three are released by Free.
struct Encoder {
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
};

bool AddStream(AVFormatContext* fmt, Encoder* e, AVCodecID id, const Options& o) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return false;
  e->stream = avformat_new_stream(fmt, nullptr);
  e->codec = avcodec_alloc_context3(codec);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->stream || !e->codec || !e->frame || !e->packet) return false;
  AVCodecContext* c = e->codec;
  if (codec->type == AVMEDIA_TYPE_VIDEO) {
    c->width = o.width;
    c->height = o.height;
    c->time_base = AVRational{1, kFps};
    c->framerate = AVRational{kFps, 1};
    c->gop_size = kFps / 2;
    c->pix_fmt = id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->bit_rate = 1200000;
    if (id == AV_CODEC_ID_MJPEG) {
      // With this flag the encoder works at the fixed quantiser 4 set below instead of aiming at
      // the bit rate.
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * 4;
    }
  } else {
    c->sample_rate = kRate;
    c->sample_fmt = id == AV_CODEC_ID_MP2 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->bit_rate = 192000;
    c->time_base = AVRational{1, kRate};
  }
  // Has to be set before the encoder is opened, since that is when it decides where its headers
  // go.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return false;
  // Copied after opening, so that the muxer also gets what the encoder filled in.
  if (avcodec_parameters_from_context(e->stream->codecpar, c) < 0) return false;
  e->stream->time_base = c->time_base;
  return true;
}

// Passes one frame to the encoder and writes out the packets that are ready, which may be none or
// several. A null frame starts the drain, which ends with AVERROR_EOF; EAGAIN only means that more
// input is needed.
bool Send(AVFormatContext* fmt, Encoder* e, AVFrame* frame) {
  if (avcodec_send_frame(e->codec, frame) < 0) return false;
  for (;;) {
    int r = avcodec_receive_packet(e->codec, e->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Writing the header may change the stream's time base. If it becomes 1/90000, picture 25 in
    // units of 1/25 becomes 90000.
    av_packet_rescale_ts(e->packet, e->codec->time_base, e->stream->time_base);
    e->packet->stream_index = e->stream->index;
    // This call takes over the packet's data and leaves the packet blank, so it can be reused
    // without an unref.
    if (av_interleaved_write_frame(fmt, e->packet) < 0) return false;
  }
}

void Free(Encoder* e) {
  avcodec_free_context(&e->codec);
  av_frame_free(&e->frame);
  av_packet_free(&e->packet);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc > 1 && strcmp(argv[1], "--marker") == 0) {
    o.marker = true;
    argv++;
    argc--;
  }
  if (argc < 3) return Fail("usage: moviegen [--marker] mpg|avi|silent|sound OUT [SECONDS [WIDTH HEIGHT]]");
  av_log_set_level(AV_LOG_ERROR);
  o.kind = argv[1];
  o.out = argv[2];
  if (argc > 3) o.seconds = atof(argv[3]);
  if (argc > 5) o.width = atoi(argv[4]), o.height = atoi(argv[5]);
  // Text that is no number reads as 0 and is refused here too. The sides must be even because
  // 4:2:0 chroma has half the width and height.
  if (o.seconds <= 0 || o.width < 16 || o.height < 16 || o.width % 2 || o.height % 2) return Fail("bad size");
  const bool avi = o.kind == "avi";
  const bool withVideo = o.kind != "sound";
  const bool withSound = o.kind != "silent";
  if (o.kind != "mpg" && !avi && o.kind != "silent" && o.kind != "sound") return Fail("unknown kind");

  AVFormatContext* fmt = nullptr;
  avformat_alloc_output_context2(&fmt, nullptr, avi ? "avi" : "mpeg", o.out.c_str());
  if (!fmt) return Fail("no muxer");
  Encoder video, sound;
  if (withVideo && !AddStream(fmt, &video, avi ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG1VIDEO, o))
    return Fail("video encoder");
  if (withSound && !AddStream(fmt, &sound, avi ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2, o))
    return Fail("sound encoder");
  if (avio_open(&fmt->pb, o.out.c_str(), AVIO_FLAG_WRITE) < 0) return Fail("cannot write the file");
  if (avformat_write_header(fmt, nullptr) < 0) return Fail("header");

  const int frames = (int)std::lround(o.seconds * kFps);
  const long samples = std::lround(o.seconds * kRate);
  std::vector<uint8_t> bgrx((size_t)o.width * o.height * 4);
  SwsContext* sws = nullptr;
  long sample = 0;
  int frame = 0;
  bool ok = true;
  // Interleaved by time: a picture, then the sound up to its time.
  while (ok && ((withVideo && frame < frames) || (withSound && sample < samples))) {
    // At 0 the picture goes first. Picture 1 is due at 0.04 s, so two blocks of 1152 samples
    // (0.026 s each) come before it. Once one stream is finished, the other runs on alone.
    const bool videoNext =
        withVideo && frame < frames && (!withSound || sample >= samples || (double)frame / kFps <= (double)sample / kRate);
    if (videoNext) {
      AVFrame* f = video.frame;
      f->format = video.codec->pix_fmt;
      f->width = o.width;
      f->height = o.height;
      // Allocates on the first round only; the format and size must be set by then.
      if (!f->data[0] && av_frame_get_buffer(f, 0) < 0) return Fail("frame");
      // The encoder may still hold a reference to the last picture; this gives the frame its own
      // buffer in that case, so that painting does not alter it.
      if (av_frame_make_writable(f) < 0) return Fail("frame");
      Paint(&bgrx, o.width, o.height, frame, frames, o.marker);
      sws = sws_getCachedContext(sws, o.width, o.height, AV_PIX_FMT_BGR0, o.width, o.height, video.codec->pix_fmt,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
      const uint8_t* src[1] = {bgrx.data()};
      int pitch[1] = {o.width * 4};
      sws_scale(sws, src, pitch, 0, o.height, f->data, f->linesize);
      f->pts = frame++;
      ok = Send(fmt, &video, f);
    } else {
      AVFrame* f = sound.frame;
      // PCM encoders report a frame size of 0, as they take blocks of any length.
      int n = sound.codec->frame_size > 0 ? sound.codec->frame_size : 1152;
      f->format = sound.codec->sample_fmt;
      f->nb_samples = n;
      av_channel_layout_copy(&f->ch_layout, &sound.codec->ch_layout);
      f->sample_rate = kRate;
      if (!f->data[0] && av_frame_get_buffer(f, 0) < 0) return Fail("frame");
      if (av_frame_make_writable(f) < 0) return Fail("frame");
      int16_t* s = (int16_t*)f->data[0];
      for (int i = 0; i < n; i++) {
        // The last block is filled up with silence: 3 seconds are 132300 samples, sent as 115
        // blocks (132480), so the last 180 are zero.
        int16_t v = sample + i < samples ? (int16_t)std::lround(Tone(sample + i) * 32767) : 0;
        s[2 * i] = s[2 * i + 1] = v;
      }
      f->pts = sample;
      sample += n;
      ok = Send(fmt, &sound, f);
    }
  }
  // Encoders can hold frames back; without this drain the end of the movie would be lost.
  if (withVideo) ok = ok && Send(fmt, &video, nullptr);
  if (withSound) ok = ok && Send(fmt, &sound, nullptr);
  ok = ok && av_write_trailer(fmt) == 0;
  sws_freeContext(sws);
  // An Encoder that was never set up holds null pointers, which these free functions accept.
  Free(&video);
  Free(&sound);
  // Closed before the context is freed, because pb is reached through it.
  avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok ? 0 : Fail("encoding failed");
}
