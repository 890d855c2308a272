// Private to the media family: FFmpeg's libraries, opened when the first
// movie is, so that a program that plays none never maps them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace plat::media {

// The functions the movie reader calls, by library.
#define KIV_FFMPEG_FUNCTIONS(X)                                                                                \
  X(util, av_frame_alloc) X(util, av_channel_layout_compare) X(util, av_channel_layout_copy)                   \
  X(util, av_channel_layout_uninit)                                                                            \
  X(util, av_frame_free) X(util, av_frame_move_ref) X(util, av_frame_unref) X(util, av_free) X(util, av_freep) \
  X(util, av_log_set_level) X(util, av_malloc) X(util, av_rescale) X(util, av_rescale_q)                       \
  X(codec, av_packet_alloc) X(codec, av_packet_free) X(codec, av_packet_unref) X(codec, avcodec_alloc_context3) \
  X(codec, avcodec_find_decoder) X(codec, avcodec_flush_buffers) X(codec, avcodec_free_context)                \
  X(codec, avcodec_open2) X(codec, avcodec_parameters_to_context) X(codec, avcodec_receive_frame)              \
  X(codec, avcodec_send_packet)                                                                                \
  X(format, av_find_best_stream) X(format, av_guess_frame_rate) X(format, av_read_frame)                       \
  X(format, av_seek_frame) X(format, avformat_alloc_context) X(format, avformat_close_input)                   \
  X(format, avformat_find_stream_info) X(format, avformat_open_input) X(format, avformat_seek_file)            \
  X(format, avio_alloc_context) X(format, avio_context_free) X(format, avio_seek)                              \
  X(resample, swr_alloc_set_opts2) X(resample, swr_convert) X(resample, swr_free)                              \
  X(resample, swr_get_out_samples) X(resample, swr_init)                                                       \
  X(scale, sws_freeContext) X(scale, sws_getCachedContext) X(scale, sws_scale)

struct FfmpegLib {
#define KIV_FFMPEG_MEMBER(lib, name) decltype(&::name) name = nullptr;
  KIV_FFMPEG_FUNCTIONS(KIV_FFMPEG_MEMBER)
#undef KIV_FFMPEG_MEMBER
};

// The libraries, opened on the first call (any thread); null when one of
// them or one of its functions is missing, with what is missing in *missing.
const FfmpegLib* LoadFfmpeg(std::string* missing = nullptr);
// The libraries once LoadFfmpeg has opened them.
const FfmpegLib& Ff();
bool FfmpegLoaded();

}  // namespace plat::media
