// Ogg Vorbis and RIFF WAVE writers for 16-bit PCM. Header-only so that the
// tests can make sound files too.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace soundgen {

// Encodes interleaved 16-bit samples (frames x channels) as one Ogg Vorbis
// stream of VBR quality -0.1 .. 1. The stream decodes to exactly as many
// frames as were given.
inline bool EncodeOggVorbis(const std::vector<int16_t>& pcm, int channels, long rate, float quality,
                            std::vector<uint8_t>* out, int serial = 1) {
  // Clearing first means a failed setup leaves the output empty rather than holding old bytes.
  out->clear();
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "soundgen");
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  // A page only points into memory owned by the stream state, so its bytes are copied out before
  // the next libogg call.
  auto append = [out](const ogg_page& page) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing, unlike pageout, emits pages that are not yet full, so the three headers end their
  // page and audio starts on a new one, as Vorbis requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) append(page);

  // The division drops an incomplete last frame: 5 stereo samples give 2 frames.
  const size_t frames = channels > 0 ? pcm.size() / (size_t)channels : 0;
  size_t pos = 0;
  // 2500 frames go in as 1024, 1024 and 452, then a round with n == 0 marks the end of the stream.
  // That round still drains the encoder before the loop breaks, or the last blocks would be lost.
  for (;;) {
    const size_t n = std::min<size_t>(1024, frames - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, (int)n);
      for (size_t i = 0; i < n; i++)
        for (int c = 0; c < channels; c++) buffer[c][i] = pcm[(pos + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, (int)n);
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is taken here because the bitrate manager hands them out below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) append(page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &page)) append(page);
  // The block and DSP state go before vi, which the DSP state still points to.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

// A RIFF WAVE file of 16-bit PCM: "fmt " of 16 bytes, then "data".
inline std::vector<uint8_t> MakeWave(const std::vector<int16_t>& pcm, int channels, uint32_t rate) {
  // Appends the low n bytes of x, lowest first: 0x1234 with n = 2 gives 34 12.
  auto le = [](std::vector<uint8_t>& v, uint32_t x, int n) {
    for (int i = 0; i < n; i++) v.push_back((uint8_t)(x >> (8 * i)));
  };
  const uint32_t data = (uint32_t)pcm.size() * 2;
  std::vector<uint8_t> w;
  for (char c : {'R', 'I', 'F', 'F'}) w.push_back((uint8_t)c);
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the "fmt " chunk and 8
  // for the "data" header make 36.
  le(w, 36 + data, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) w.push_back((uint8_t)c);
  le(w, 16, 4);
  le(w, 1, 2);
  le(w, (uint32_t)channels, 2);
  le(w, rate, 4);
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  le(w, rate * (uint32_t)channels * 2, 4);
  le(w, (uint32_t)channels * 2, 2);
  le(w, 16, 2);
  for (char c : {'d', 'a', 't', 'a'}) w.push_back((uint8_t)c);
  le(w, data, 4);
  for (int16_t s : pcm) le(w, (uint16_t)s, 2);
  return w;
}

}  // namespace soundgen
