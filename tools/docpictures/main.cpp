// docpictures: the pictures of the script reference (docs/), made by the
// program itself. It sets up a small game of two test cards and a rule mask
// made by pngconv from a grey PNG, plays every screen transition of "ud" in
// the headless driver and captures each at its middle; the captures become
// small PNGs. With "check" it makes them in the work folder and compares
// them with the ones in the folder given, as a test.
//   docpictures make  KIV PNGCONV SETUP_INI WORK_DIR OUT_DIR
//   docpictures check KIV PNGCONV SETUP_INI WORK_DIR DOCS_PICTURES_DIR
// Exit code 0 on success, 1 on a failure (said on standard error), 2 on
// wrong usage.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/imagegen/image_write.h"

namespace fs = std::filesystem;

namespace {

using imagegen::Argb;
using imagegen::Bytes;
using imagegen::Picture;

bool Fail(const std::string& message) {
  fprintf(stderr, "docpictures: %s\n", message.c_str());
  return false;
}

// ---- the transitions ------------------------------------------------------------------

// A transition of "ud" and when its middle is: the script line after the
// two pictures are set, and the milliseconds from its start to the capture.
struct Transition {
  int type;
  std::string line;
  int middleMs;
  int lastsMs;  // until it has surely ended
};

std::vector<Transition> Transitions() {
  std::vector<Transition> list;
  auto timed = [&](int type, int middle, int lasts) {
    list.push_back({type, "ud(" + std::to_string(type) + ", 1000)", middle, lasts});
  };
  timed(1, 500, 1000);
  // The rule mask runs at twice the rate: 2000 ms given, 1000 ms taken.
  list.push_back({2, "ud(2, \"docradial\", 2000)", 500, 1000});
  // Blinds: twelve frame updates of 33 ms; stripes: one a frame until the
  // stripes of 12 pixels have crossed the 800 columns or the 600 rows.
  for (int type = 10; type <= 13; type++) list.push_back({type, "ud(" + std::to_string(type) + ")", 200, 600});
  for (int type = 15; type <= 18; type++)
    list.push_back({type, "ud(" + std::to_string(type) + ")", type <= 16 ? 1330 : 1030, 3000});
  for (int type = 19; type <= 39; type++) {
    // The two-phase transitions run at twice the rate too: the old picture
    // transformed further and further, then the new one less and less. At
    // their middle the picture is gone (the squeezes are black): they are
    // shown halfway through their first phase.
    const bool twoPhase = type == 31 || type == 32 || (type >= 34 && type <= 38);
    timed(type, twoPhase ? 125 : 500, 1000);
  }
  return list;
}

std::string PictureName(int type) {
  char name[16];
  snprintf(name, sizeof name, "ud%02d.png", type);
  return name;
}

// ---- the game's pictures ------------------------------------------------------------------

// The old picture: a night-blue card with light diagonal bands and a yellow
// disc on its left half.
Picture OldCard() {
  Picture p(800, 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const bool band = ((x + y) / 60) % 2 == 0;
      uint32_t c = band ? Argb(255, 24, 40, 96) : Argb(255, 40, 72, 150);
      const int dx = x - 240, dy = y - 300;
      if (dx * dx + dy * dy < 150 * 150) c = Argb(255, 250, 210, 60);
      p.At(x, y) = c;
    }
  return p;
}

// The new picture: a cream card with a grid of 100-pixel squares and a red
// square on its right half.
Picture NewCard() {
  Picture p(800, 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      uint32_t c = Argb(255, 246, 236, 214);
      if (x % 100 < 4 || y % 100 < 4) c = Argb(255, 150, 120, 90);
      if (x >= 470 && x < 690 && y >= 190 && y < 410) c = Argb(255, 200, 40, 50);
      p.At(x, y) = c;
    }
  return p;
}

// The grey picture an author paints for a radial wipe: black at the centre,
// white at the corners.
Picture RadialGrey() {
  Picture p(800, 600);
  const double corner = std::hypot(400.0, 300.0);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const int v = static_cast<int>(std::lround(std::hypot(x + 0.5 - 400, y + 0.5 - 300) / corner * 255));
      p.At(x, y) = Argb(255, v, v, v);
    }
  return p;
}

// ---- PNG ---------------------------------------------------------------------------

// Writes an 8-bit RGB (or grey) PNG; false after a message.
bool WritePng(const std::string& path, const Picture& p, bool grey) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return Fail("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return Fail("cannot write " + path);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row;
  for (int y = 0; y < p.h; y++) {
    row.clear();
    for (int x = 0; x < p.w; x++) {
      const uint32_t c = p.At(x, y);
      if (grey) {
        row.push_back(static_cast<uint8_t>(imagegen::R(c)));
      } else {
        row.insert(row.end(), {static_cast<uint8_t>(imagegen::R(c)), static_cast<uint8_t>(imagegen::G(c)),
                               static_cast<uint8_t>(imagegen::B(c))});
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0 || Fail("cannot write " + path);
}

// Reads a PNG as opaque 8-bit R, G, B; false after a message.
bool ReadPng(const std::string& path, Picture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return Fail(path + ": " + image.message);
  image.format = PNG_FORMAT_BGRA;
  Picture p(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, p.px.data(), 0, nullptr)) return Fail(path + ": " + image.message);
  for (uint32_t& c : p.px) c |= 0xFF000000u;
  *out = std::move(p);
  return true;
}

// ---- captures ------------------------------------------------------------------------

// A capture of the driver: a 24-bit BMP, bottom row first.
bool ReadCapture(const std::string& path, Picture* out) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  if (file.size() < 54 || le32(18) != 800 || le32(22) != 600 || file[28] != 24)
    return Fail(path + ": no capture of 800x600 pixels");
  const size_t offset = le32(10), stride = 800 * 3;
  if (offset > file.size() || file.size() - offset < stride * 600) return Fail(path + ": cut short");
  Picture p(800, 600);
  for (int y = 0; y < 600; y++) {
    const uint8_t* row = file.data() + offset + static_cast<size_t>(599 - y) * stride;
    for (int x = 0; x < 800; x++) p.At(x, y) = Argb(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  *out = std::move(p);
  return true;
}

// A quarter of the size: each pixel the mean of 4 x 4.
Picture Quarter(const Picture& p) {
  Picture q(p.w / 4, p.h / 4);
  for (int y = 0; y < q.h; y++)
    for (int x = 0; x < q.w; x++) {
      int r = 0, g = 0, b = 0;
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
          const uint32_t c = p.At(4 * x + i, 4 * y + j);
          r += imagegen::R(c), g += imagegen::G(c), b += imagegen::B(c);
        }
      q.At(x, y) = Argb(255, (r + 8) / 16, (g + 8) / 16, (b + 8) / 16);
    }
  return q;
}

// ---- the run --------------------------------------------------------------------------

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return !out.fail() || Fail("cannot write " + path.string());
}

bool WriteBytes(const fs::path& path, const Bytes& bytes) {
  return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Runs a program with its arguments and environment; its exit code, or -1
// when it does not start or outlasts the time given (it is then killed).
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               const fs::path& errors, int seconds) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The script and the scenario: for each transition the old card is cut in,
// the script pauses; Return lets it set the new card and start the
// transition, which is captured at its middle.
void ScriptAndScenario(const std::vector<Transition>& list, const fs::path& captures, std::string* script,
                       std::string* scenario) {
  *script = "::START\r\nmode(1)\r\nspr(1)\r\n";
  *scenario = "wait 5000\n";
  for (const Transition& t : list) {
    *script += "bgon(\"docold\", 0, 0)\r\nud(0)\r\npause\r\nbgon(\"docnew\", 0, 0)\r\n" + t.line + "\r\n";
    *scenario += "key Return down\nkey Return up\nwait " + std::to_string(t.middleMs) + "\ncapture " +
                 (captures / (std::to_string(t.type) + ".bmp")).string() + "\nwait " +
                 std::to_string(t.lastsMs - t.middleMs + 500) + "\n";
  }
  *script += ":end\r\npause\r\n^jp(end)\r\n::END\r\n";
  *scenario += "end\n";
}

// Makes every picture into `out`; false after a message.
bool Make(const std::string& kiv, const std::string& pngconv, const std::string& setupIni, const fs::path& work,
          const fs::path& out) {
  std::error_code ec;
  fs::remove_all(work, ec);
  const fs::path game = work / "game", captures = work / "captures";
  for (const fs::path& dir : {game / "GRP", game / "txt", captures, out}) {
    fs::create_directories(dir, ec);
    if (ec) return Fail("cannot make " + dir.string());
  }
  // The program reads the game beside its own file.
  fs::copy_file(kiv, game / "kiv", ec);
  if (ec) return Fail("cannot copy " + kiv + " into " + game.string());
  fs::copy_file(setupIni, game / "setup.ini", ec);
  if (ec) return Fail("cannot copy " + setupIni);
  if (!WriteBytes(game / "GRP" / "docold.bmp", imagegen::WriteBmp24(OldCard())) ||
      !WriteBytes(game / "GRP" / "docnew.bmp", imagegen::WriteBmp24(NewCard())))
    return false;
  // The rule mask as an author makes it: a grey PNG through pngconv.
  const fs::path radial = work / "radial.png";
  if (!WritePng(radial.string(), RadialGrey(), true)) return false;
  if (RunProgram({pngconv, "msk", radial.string(), (game / "GRP" / "docradial.msk").string()}, {},
                 work / "pngconv.txt", 60) != 0)
    return Fail("pngconv msk failed; see " + (work / "pngconv.txt").string());
  if (!WritePng((out / "radial-mask.png").string(), Quarter(RadialGrey()), true)) return false;

  const std::vector<Transition> list = Transitions();
  std::string script, scenario;
  ScriptAndScenario(list, captures, &script, &scenario);
  if (!WriteFile(game / "txt" / "START.TXT", script) || !WriteFile(work / "scenario.txt", scenario)) return false;
  // The run's home and configuration folder lie in the work folder, reached
  // through a link in a short private folder in /tmp: the font library loses
  // memory while it reads its configuration when XDG_CONFIG_HOME is long
  // (about 93 characters or more), as a work folder deep below the build
  // tree makes it, and the sanitizer build fails the run for it.
  char shortDir[] = "/tmp/kiv-docpictures-XXXXXX";
  if (!mkdtemp(shortDir)) return Fail("cannot make a folder in /tmp");
  const fs::path home = fs::path(shortDir) / "r";
  fs::create_directory_symlink(fs::absolute(work), home, ec);
  if (ec) {
    fs::remove_all(shortDir, ec);
    return Fail("cannot make the link " + home.string());
  }
  const std::vector<std::pair<std::string, std::string>> env = {
      {"KIV_DRIVER", "headless"},
      {"KIV_SCENARIO", (work / "scenario.txt").string()},
      {"KIV_LOG", (work / "events.log").string()},
      {"XDG_RUNTIME_DIR", work.string()},
      {"KIV_REGISTRY", (work / "registry.ini").string()},
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
  };
  const int code = RunProgram({(game / "kiv").string()}, env, work / "stderr.txt", 900);
  fs::remove_all(shortDir, ec);  // the link, not the work folder
  if (code != 0)
    return Fail("the program ended with " + std::to_string(code) + "; see " + (work / "events.log").string() +
                " and " + (work / "stderr.txt").string());
  for (const Transition& t : list) {
    Picture capture;
    if (!ReadCapture((captures / (std::to_string(t.type) + ".bmp")).string(), &capture)) return false;
    if (!WritePng((out / PictureName(t.type)).string(), Quarter(capture), false)) return false;
  }
  return true;
}

// Made and committed pictures agree: the same size, and colours within a few
// steps (the blend kernels may take a path of their own on another
// processor, a step or two apart).
bool Same(const fs::path& made, const fs::path& committed) {
  Picture a, b;
  if (!ReadPng(made.string(), &a) || !ReadPng(committed.string(), &b)) return false;
  if (a.w != b.w || a.h != b.h)
    return Fail(committed.string() + " is " + std::to_string(b.w) + "x" + std::to_string(b.h) + ", made " +
                std::to_string(a.w) + "x" + std::to_string(a.h));
  size_t far = 0;
  for (size_t i = 0; i < a.px.size(); i++) {
    const int d = std::max({std::abs(imagegen::R(a.px[i]) - imagegen::R(b.px[i])),
                            std::abs(imagegen::G(a.px[i]) - imagegen::G(b.px[i])),
                            std::abs(imagegen::B(a.px[i]) - imagegen::B(b.px[i]))});
    far += d > 6;
  }
  if (far * 200 > a.px.size())
    return Fail(committed.string() + " differs from what the program shows now (" + std::to_string(far) +
                " pixels of " + std::to_string(a.px.size()) + "): make the pictures again (the docs_pictures target)");
  return true;
}

bool Check(const std::string& kiv, const std::string& pngconv, const std::string& setupIni, const fs::path& work,
           const fs::path& docs) {
  const fs::path made = work / "pictures";
  if (!Make(kiv, pngconv, setupIni, work / "run", made)) return false;
  bool ok = true;
  std::vector<std::string> names = {"radial-mask.png"};
  for (const Transition& t : Transitions()) names.push_back(PictureName(t.type));
  for (const std::string& name : names) ok = Same(made / name, docs / name) && ok;
  for (const auto& entry : fs::directory_iterator(docs))
    if (std::find(names.begin(), names.end(), entry.path().filename().string()) == names.end())
      ok = Fail(entry.path().string() + " is no picture this tool makes") && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 || (std::string(argv[1]) != "make" && std::string(argv[1]) != "check")) {
    fprintf(stderr,
            "usage: docpictures make  KIV PNGCONV SETUP_INI WORK_DIR OUT_DIR\n"
            "       docpictures check KIV PNGCONV SETUP_INI WORK_DIR DOCS_PICTURES_DIR\n");
    return 2;
  }
  const bool check = std::string(argv[1]) == "check";
  const bool ok =
      check ? Check(argv[2], argv[3], argv[4], argv[5], argv[6]) : Make(argv[2], argv[3], argv[4], argv[5], argv[6]);
  return ok ? 0 : 1;
}
