// The stream readers: an archive entry as libvorbisfile's data source, Ogg
// Vorbis from a loose file and from an archive member, bad and cut Ogg
// files, and RIFF WAVE files through the multimedia file calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/arc.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/foreign_files.h"
#include "tools/kvatool/kva_write.h"
#include "tools/soundgen/ogg_write.h"

namespace kiv_test {
namespace {

// Readers use channel 6's fields; the sound system need not run for them.
constexpr int kCh = 6;

// Fixture that lets the readers run on one channel's fields without starting the sound system.
// Those fields live in the global g_SoundSystem, so SetUp and TearDown reset the ones a reader
// depends on; otherwise a source archive or wave handle left by one test would steer the next.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempRoot() + "/../readers";
    // An existing folder is no error here. Files of earlier tests stay in it, and a test that
    // writes the same name replaces them.
    std::filesystem::create_directories(dir_);
    c().m_pSourceArc = nullptr;
    // Static because the channel keeps only a pointer to it after SetUp returns. 22050 frames of 4
    // bytes make the 88200 bytes per second that the Ogg tests expect from one full read.
    static WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    c().m_pFormat = &format;  // what SoundCreateChannel gives channel 6
    c().m_nDecodedFrames = 0;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own mmioClose, so a handle still set is closed
    // here. Tests that close it themselves set it to null, which prevents a second close.
    if (c().m_hWave) mmioClose(c().m_hWave, 0);
    c().m_hWave = nullptr;
    c().m_pFormat = nullptr;
    c().m_pSourceArc = nullptr;
  }
  SoundChannel& c() { return g_SoundSystem.m_aChannel[kCh]; }
  // Builds an archive from name and content pairs, writes it to the test folder and returns its
  // path, ready for CArc::Open.
  std::string Archive(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::vector<kvatool::KvaMember> members;
    for (const auto& [n, d] : files) members.push_back({n, d});
    std::string path = dir_ + "/" + name;
    WriteBytes(path, kvatool::BuildKva(members));
    return path;
  }
  std::string dir_;
};

// Test bytes that show where they came from: byte i is i * 31 + seed, cut to 8 bits, so seed 2
// gives 2, 33, 64. As 31 is odd, 256 bytes in a row all differ, and a read from a wrong offset or
// entry does not match.
std::vector<uint8_t> Counting(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 31 + seed);
  return v;
}

TEST_F(Readers, AnArchiveEntryReadInPlace) {
  CArc arc;
  ASSERT_EQ(arc.Open(Archive("region.kva", {{"a.bin", Counting(100, 1)}, {"b.bin", Counting(1000, 2)}}).c_str(), 0), 1);
  c().m_pSourceArc = &arc;
  EXPECT_EQ(OpenArchiveOggRegion(kCh, "missing.bin"), 0);
  // The entry is stored as "b.bin", so this also checks that the look-up ignores letter case.
  ASSERT_EQ(OpenArchiveOggRegion(kCh, "B.BIN"), 1);
  OggRegion* r = &c().m_Stream.m_Region;
  EXPECT_EQ(r->m_dwSize, 1000u);
  std::vector<uint8_t> got(1200);
  EXPECT_EQ(OggReadCallback(got.data(), 1, 600, r), 600u);
  // Whole items only: 400 bytes left are 133 items of 3 bytes.
  EXPECT_EQ(OggReadCallback(got.data() + 600, 3, 200, r), 399u);
  // The reads so far took 600 + 399 bytes, so one byte of the 1000 is left although 200 are asked
  // for.
  EXPECT_EQ(OggReadCallback(got.data() + 999, 1, 200, r), 1u);
  EXPECT_EQ(OggReadCallback(got.data(), 1, 10, r), 0u);  // at the end
  got.resize(1000);
  // The three reads laid end to end must give the entry without a gap, an overlap or a byte of the
  // neighbouring entry.
  EXPECT_EQ(got, Counting(1000, 2));
  EXPECT_EQ(OggSeekCallback(r, 0, SEEK_END), 0);
  EXPECT_EQ(OggTellCallback(r), 1000);
  // The position is now 1050 in an entry of 1000 bytes. The next read must see this as the end; an
  // unsigned 1000 - 1050 would wrap to a huge remaining size.
  EXPECT_EQ(OggSeekCallback(r, 50, SEEK_CUR), 0);  // past the end is allowed
  EXPECT_EQ(OggReadCallback(got.data(), 1, 10, r), 0u);
  EXPECT_EQ(OggSeekCallback(r, 10, SEEK_SET), 0);
  EXPECT_EQ(OggSeekCallback(r, -11, SEEK_CUR), -1);  // before the entry: refused, position kept
  // 7 is none of SEEK_SET, SEEK_CUR and SEEK_END. Like the refused seek before it, it must leave
  // the position at 10.
  EXPECT_EQ(OggSeekCallback(r, 0, 7), -1);
  EXPECT_EQ(OggTellCallback(r), 10);
  EXPECT_EQ(OggSeekCallback(r, ((ogg_int64_t)1 << 32) + 5, SEEK_SET), 0);  // the low 32 bits count
  EXPECT_EQ(OggTellCallback(r), 5);
  EXPECT_EQ(OggCloseCallback(r), 0);
  EXPECT_NE(arc.GetFile(), nullptr);  // closing a stream leaves the archive open

  // Streams on several threads read the same archive file without
  // disturbing each other.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int i = 0; i < 8; i++) {
    const std::string number = std::to_string(i);
    // Each entry has its own seed and length, from 20000 to 22331 bytes, so bytes that reach the
    // wrong thread or a wrong end of stream show in the comparison.
    files.push_back({"m" + number, Counting(20000 + i * 333, i)});
  }
  CArc shared;
  ASSERT_EQ(shared.Open(Archive("shared.kva", files).c_str(), 0), 1);
  std::vector<std::thread> threads;
  std::vector<std::vector<uint8_t>> read(8);
  for (int i = 0; i < 8; i++) {
    const KvaEntry* e = shared.GetEntry(shared.Find(files[i].first.c_str()));
    ASSERT_NE(e, nullptr);
    DWORD position = 0;
    ASSERT_TRUE(shared.GetPosition(*e, &position));
    // The loop's own values are captured by copy because they change or go out of scope while the
    // thread runs. The archive and `read` are shared by reference; `read` has its full size
    // beforehand and each thread appends only to its own element, so the results need no lock.
    threads.emplace_back([&, i, e, position] {
      // The file handle is common to all threads, but each has its own region and thus its own
      // read position, starting at 0 within the entry.
      OggRegion region{shared.GetFile(), position, 0, e->size};
      // A small chunk makes many reads that can interleave. 97 divides none of the lengths, so
      // each stream also ends on a short read: 20000 bytes are 206 chunks and 18 bytes.
      uint8_t chunk[97];
      size_t n;
      while ((n = OggReadCallback(chunk, 1, sizeof chunk, &region)) > 0) read[i].insert(read[i].end(), chunk, chunk + n);
    });
  }
  // The results may be compared only after the join, when no thread appends to them any more.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; i++) EXPECT_EQ(read[i], files[i].second) << i;
}

TEST_F(Readers, OggFromALooseFileAndFromAnArchiveMemberDecodeAlike) {
  // Exactly one second of the channel's format.
  std::vector<uint8_t> ogg = Ogg(Tone(22050, 2, 1.0, 600), 22050, 2);
  WriteBytes(dir_ + "/Tone.OGG", ogg);
  CArc arc;
  ASSERT_EQ(arc.Open(Archive("tone.kva", {{"tone.ogg", ogg}}).c_str(), 0), 1);
  std::vector<uint8_t> decoded[2];
  for (int source = 0; source < 2; source++) {
    // Has to be set on each pass, before the open: closing the stream clears it, as checked at the
    // end of the loop.
    c().m_pSourceArc = source ? &arc : nullptr;
    // The loose name is Windows-shaped and in another letter case.
    std::string path = source ? "tone.ogg" : dir_ + "\\tone.ogg";
    ASSERT_EQ(OpenOggStream(path.c_str(), kCh), 0) << source;
    c().m_nDecodedFrames = 0;
    ASSERT_EQ(ReadOggStream(kCh, 0, 0), 88200) << source;
    // Copied now because the later reads reuse the channel's decode buffer.
    decoded[source].assign(c().m_abDecode, c().m_abDecode + 88200);
    EXPECT_EQ(c().m_nDecodedFrames, 22050);
    EXPECT_EQ(ReadOggStream(kCh, 0, 0), 0) << source;  // nothing after one whole second
    // Seeking counts in frames, reading in bytes: from frame 22000 there are 50 of 22050 frames
    // left, which are 200 bytes.
    ASSERT_EQ(SeekOggStream(kCh, 22000), 1);
    EXPECT_EQ(ReadOggStream(kCh, 0, 0), 200);
    EXPECT_EQ(CloseOggStream(kCh), 1);
    EXPECT_EQ(c().m_Stream.m_pFile, nullptr);
    EXPECT_EQ(c().m_pSourceArc, nullptr);
  }
  EXPECT_EQ(decoded[0], decoded[1]);
  // Equality of the two sources would not show an error common to both, so the samples are also
  // compared with a separate decode of the same Ogg data.
  std::vector<int16_t> ref = Decode(ogg);
  EXPECT_EQ(memcmp(decoded[0].data(), ref.data(), 88200), 0);
}

TEST_F(Readers, AStreamOfAnotherFormatNeverFillsMoreThanAHalf) {
  // 44100 Hz stereo on a 22050 Hz channel: plays too fast, stays in bounds.
  std::vector<uint8_t> ogg = Ogg(Tone(44100, 2, 1.5, 600), 44100, 2);
  WriteBytes(dir_ + "/fast.ogg", ogg);
  ASSERT_EQ(OpenOggStream((dir_ + "/fast.ogg").c_str(), kCh), 0);
  EXPECT_EQ(ReadOggStream(kCh, 0, 0), 88200);
  EXPECT_EQ(ReadOggStream(kCh, 0, 0), 88200);
  EXPECT_EQ(ReadOggStream(kCh, 0, 0), 88200);
  // 1.5 seconds at 44100 Hz are 66150 frames or 264600 bytes, exactly three reads of 88200, so
  // this fourth read must return 0.
  EXPECT_EQ(ReadOggStream(kCh, 0, 0), 264600 - 3 * 88200);
  // With the stream used up, no decoded bytes may be held over for a later read.
  EXPECT_EQ(c().m_nCarryBytes, 0);
  CloseOggStream(kCh);
}

TEST_F(Readers, BadAndCutOggFiles) {
  const std::string bad = U8(u8"box エラー | PCMデータのオープンに失敗しました。 -> IDOK");
  WriteBytes(dir_ + "/text.ogg", std::vector<uint8_t>(5000, 'x'));
  std::vector<uint8_t> ogg = Ogg(Tone(22050, 2, 2.0, 600), 22050, 2);
  CArc arc;
  ASSERT_EQ(arc.Open(Archive("bad.kva", {{"text.ogg", std::vector<uint8_t>(5000, 'x')}, {"good.ogg", ogg}}).c_str(),
                     0), 1);
  size_t boxes = BoxCount();
  EXPECT_EQ(OpenOggStream((dir_ + "/missing.ogg").c_str(), kCh), -1);  // quietly
  EXPECT_EQ(BoxCount(), boxes);
  EXPECT_EQ(OpenOggStream((dir_ + "/text.ogg").c_str(), kCh), -1);
  EXPECT_EQ(Boxes(boxes), std::vector<std::string>{bad});
  EXPECT_EQ(c().m_Stream.m_pFile, nullptr);
  // Counted anew so that the next check sees only the box of the archive member, not that of the
  // loose file.
  boxes = BoxCount();
  c().m_pSourceArc = &arc;
  EXPECT_EQ(OpenOggStream("text.ogg", kCh), -1);
  EXPECT_EQ(Boxes(boxes), std::vector<std::string>{bad});
  EXPECT_EQ(c().m_pSourceArc, nullptr);  // the next loose file is not looked for in the archive
  c().m_pSourceArc = &arc;
  EXPECT_EQ(OpenOggStream("nothere.ogg", kCh), -1);
  EXPECT_EQ(c().m_pSourceArc, nullptr);

  // Cut short: what is there decodes, and the stream ends early.
  for (double part : {0.6, 0.05}) {
    // The cut is a share of the compressed bytes, not of the playing time, so the test asks only
    // for less than the full two seconds.
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + (ptrdiff_t)(ogg.size() * part));
    WriteBytes(dir_ + "/cut.ogg", cut);
    c().m_pSourceArc = nullptr;
    // A very short piece may end before the stream can be opened at all. Either outcome is
    // accepted, but a stream that opens must end.
    if (OpenOggStream((dir_ + "/cut.ogg").c_str(), kCh) != 0) continue;
    int total = 0, n;
    while ((n = ReadOggStream(kCh, 0, 0)) > 0) total += n;
    EXPECT_LT(total, 2 * 88200) << part;
    CloseOggStream(kCh);
  }
}

// RIFF WAVE files in the channel's own format (2 channels, 22050 Hz, 16 bits).
using foreign::Chunk;
using foreign::Riff;
// Format chunk content with the rate, channels and width of the channel set in SetUp, so the wave
// data should come through byte for byte. Only the tag and the extra bytes vary.
std::vector<uint8_t> Fmt(uint16_t tag, const std::vector<uint8_t>& extra = {}, bool withSize = false) {
  return foreign::WaveFormat(tag, 2, 22050, 16, extra, withSize);
}

TEST_F(Readers, WaveFilesThroughTheMultimediaFileCalls) {
  const std::vector<uint8_t> data = Counting(20000, 5);
  // The data chunk claims 1000 bytes but holds 300, the case where the header cannot be taken at
  // its word.
  std::vector<uint8_t> truncated = Riff("WAVE", {Chunk("fmt ", Fmt(1)), Chunk("data", Counting(300, 5), 1000)});
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    // The results expected of OpenWaveFile and SeekWaveData. A missing data chunk shows only at
    // the seek; where the open fails, the seek value is not used.
    HRESULT open, seek;
    size_t bytes;  // data bytes the file holds
  } cases[] = {
      {"plain PCM", Riff("WAVE", {Chunk("fmt ", Fmt(1)), Chunk("data", data)}), S_OK, S_OK, 20000},
      {"another format with extra bytes", Riff("WAVE", {Chunk("fmt ", Fmt(0x11, {1, 2, 3, 4}, true)), Chunk("data", data)}),
       S_OK, S_OK, 20000},
      {"odd chunks before", Riff("WAVE", {Chunk("LIST", {1, 2, 3}), Chunk("fmt ", Fmt(1)), Chunk("junk", {9}),
                                          Chunk("data", data)}),
       S_OK, S_OK, 20000},
      {"data cut short", truncated, S_OK, S_OK, 300},
      {"no data chunk", Riff("WAVE", {Chunk("fmt ", Fmt(1))}), S_OK, E_FAIL, 0},
      {"short format", Riff("WAVE", {Chunk("fmt ", std::vector<uint8_t>(14, 1)), Chunk("data", data)}), E_FAIL, 0, 0},
      {"no format", Riff("WAVE", {Chunk("data", data)}), E_FAIL, 0, 0},
      {"not a wave", Riff("AVI ", {Chunk("fmt ", Fmt(1)), Chunk("data", data)}), E_FAIL, 0, 0},
      {"not RIFF", std::vector<uint8_t>(100, 'R'), E_FAIL, 0, 0},
      {"empty", {}, E_FAIL, 0, 0},
  };
  for (const auto& c : cases) {
    std::string path = dir_ + "/case.wav";
    WriteBytes(path, c.file);
    ASSERT_EQ(OpenWaveFile(path.c_str(), kCh), c.open) << c.what;
    if (FAILED(c.open)) {
      // Written with this-> because the loop variable `c` hides the fixture's c(). A failed open
      // must leave no handle, as this path skips the close below.
      EXPECT_EQ(this->c().m_hWave, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(SeekWaveData(kCh), c.seek) << c.what;
    if (SUCCEEDED(c.seek)) {
      // After the seek, cksize is the count of data bytes still to read. For the cut file it must
      // be the 300 present, not the claimed 1000.
      EXPECT_EQ(this->c().m_ckData.cksize, c.bytes) << c.what;
      // Read on through the file's buffer, to the end of the data.
      std::vector<uint8_t> got(30000, 0xEE);
      DWORD n = 0;
      ASSERT_EQ(ReadWaveData(kCh, 30000, 0, got.data(), &n), S_OK) << c.what;
      EXPECT_EQ(n, c.bytes) << c.what;
      EXPECT_EQ(memcmp(got.data(), data.data(), c.bytes), 0) << c.what;
      // Reading at the end is no failure: the call succeeds and reports 0 bytes.
      EXPECT_EQ(ReadWaveData(kCh, 30000, 0, got.data(), &n), S_OK);
      EXPECT_EQ(n, 0u);
      // Back at the start, a read behind 40 bytes already there fills up to `wanted`.
      ASSERT_EQ(SeekWaveData(kCh), S_OK);
      std::fill(got.begin(), got.end(), 0xEE);
      ASSERT_EQ(ReadWaveData(kCh, 100, 40, got.data(), &n), S_OK);
      // The count includes the 40 bytes already there, so it is 100 although only 60 came from the
      // file.
      EXPECT_EQ(n, std::min<size_t>(100, c.bytes));
      EXPECT_EQ(got[39], 0xEE);
      EXPECT_EQ(memcmp(got.data() + 40, data.data(), std::min<size_t>(60, c.bytes - 40)), 0) << c.what;
      // Only the bytes taken from the file are subtracted: 20000 becomes 19940, and 300 becomes
      // 240.
      EXPECT_EQ(this->c().m_ckData.cksize, c.bytes - 60);
    }
    mmioClose(this->c().m_hWave, 0);
    this->c().m_hWave = nullptr;
  }
  EXPECT_EQ(OpenWaveFile((dir_ + "/missing.wav").c_str(), kCh), E_FAIL);
}

TEST_F(Readers, WaveSamplesOfOtherWidthsBecomeTheChannelsSixteenBits) {
  // A stereo ramp through silence, loud and negative samples.
  const std::vector<double> samples = {0.0, 0.0, 0.5, -0.5, 0.999, -0.999, 0.25, -1.0};
  std::vector<int16_t> want16;
  // The cast drops the fraction, so 0.5 becomes 16383, and -1.0 becomes -32767 rather than the
  // lowest 16-bit value.
  for (double v : samples) want16.push_back((int16_t)(v * 32767));
  const std::vector<uint8_t> pcm16 = foreign::PcmSamples(samples, 16);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int precision;  // steps of 16 bits the sample may differ by
  } cases[] = {
      {"8-bit", foreign::Wave(foreign::WaveFormat(1, 2, 22050, 8), foreign::PcmSamples(samples, 8)), 512},
      {"24-bit", foreign::Wave(foreign::WaveFormat(1, 2, 22050, 24), foreign::PcmSamples(samples, 24)), 2},
      {"32-bit", foreign::Wave(foreign::WaveFormat(1, 2, 22050, 32), foreign::PcmSamples(samples, 32)), 2},
      {"24-bit, extensible",
       foreign::Wave(foreign::WaveFormat(0xFFFE, 2, 22050, 24, foreign::ExtensiblePcm(24, 3), true),
                     foreign::PcmSamples(samples, 24)),
       2},
      {"16-bit", foreign::Wave(foreign::WaveFormat(1, 2, 22050, 16), pcm16), 0},
  };
  // Taken before both groups of files: the accepted ones must add no box, and the refused ones are
  // then counted from the same mark.
  const size_t boxes = BoxCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_ + "/width.wav";
    WriteBytes(path, c.file);
    ASSERT_EQ(OpenWaveFile(path.c_str(), kCh), S_OK);
    ASSERT_EQ(SeekWaveData(kCh), S_OK);
    // Larger than the 16 bytes the eight samples need, so a write past the converted data hits the
    // 0xEE filling.
    std::vector<uint8_t> got(64, 0xEE);
    auto sample = [&](size_t at) { return (int16_t)(got[at] | got[at + 1] << 8); };
    DWORD n = 0;
    ASSERT_EQ(ReadWaveData(kCh, 64, 0, got.data(), &n), S_OK);
    // The count is in converted bytes, two per sample, whatever the file's width: the 24-bit file
    // holds 24 bytes of data but also reports 16.
    EXPECT_EQ(n, 2 * samples.size());
    EXPECT_EQ(got[n], 0xEE);
    // One step of an 8-bit sample is 256 steps of 16 bits, so its tolerance of 512 allows two such
    // steps. The 16-bit file must match exactly.
    for (size_t i = 0; i < samples.size(); i++) EXPECT_NEAR(sample(2 * i), want16[i], c.precision) << i;
    EXPECT_EQ(this->c().m_ckData.cksize, 0u);
    // Looping: from the start again, behind the 6 bytes already there.
    ASSERT_EQ(SeekWaveData(kCh), S_OK);
    // 12 wanted with 6 present leaves room for three samples, which land at bytes 6, 8 and 10. The
    // file position must advance by the source width, not by these 6 bytes.
    ASSERT_EQ(ReadWaveData(kCh, 12, 6, got.data(), &n), S_OK);
    EXPECT_EQ(n, 12u);
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(sample(6 + 2 * i), want16[i], c.precision) << i;
    mmioClose(this->c().m_hWave, 0);
    this->c().m_hWave = nullptr;
  }
  EXPECT_EQ(BoxCount(), boxes);
  // Samples that would play as noise are refused with the open failure.
  const std::vector<uint8_t> adpcmExtra = {0xF4, 0x07, 7, 0, 0, 1, 0, 0};
  const std::vector<uint8_t> floats(64, 0x3E);
  // The tag alone does not decide: 0x11 opens in the test above with 16-bit samples and is refused
  // here with 4-bit ones, and the last file has the plain PCM tag but a width of 12 bits.
  const std::vector<std::vector<uint8_t>> refused = {
      foreign::Wave(foreign::WaveFormat(2, 2, 22050, 4, adpcmExtra, true, 2048), std::vector<uint8_t>(4096, 0x77)),
      foreign::Wave(foreign::WaveFormat(0x11, 1, 22050, 4, {0xF9, 0x01}, true, 512), std::vector<uint8_t>(512, 1)),
      foreign::Wave(foreign::WaveFormat(3, 2, 22050, 32, {}, true), floats),
      foreign::Wave(foreign::WaveFormat(1, 2, 22050, 12), floats),
  };
  for (const auto& file : refused) {
    std::string path = dir_ + "/refused.wav";
    WriteBytes(path, file);
    EXPECT_EQ(OpenWaveFile(path.c_str(), kCh), E_FAIL);
    EXPECT_EQ(this->c().m_hWave, nullptr);
  }
  // Exactly one box for each refused file, all with the same text.
  EXPECT_EQ(Boxes(boxes),
            std::vector<std::string>(refused.size(), U8(u8"box エラー | PCMデータのオープンに失敗しました。 -> IDOK")));
}

}  // namespace
}  // namespace kiv_test
