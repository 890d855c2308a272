// The headless driver's own tools show what a player sees and end every
// run: the whole client area captured in the full-screen scaled mode is the
// picture as presented, scaled into its rectangle between the bars; a run
// whose program lets no time pass is cut off after the set real time; the
// sound file's time is the scenario's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <string>
#include <thread>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

const char kAfterLogo[] = "wait 200\nclick right\nwait 300\n";

// A blue screen with a page of white text in the message window.
const std::string kPage = std::string("::START\n") + kMessageWindowLines +
                          "fill(0, 0, 160)\nud(0)\n"
                          "あいうえおかきくけこさしすせそ\n"
                          "wait(60000)\n"
                          "::END\n";

// The share of the game picture's pixels (every fourth of every fourth row)
// that the client capture has in about their colour where the scaling of a
// 1280x720 desktop puts them: 1.2 times as large, beside a bar 160 wide.
double ScaledAlike(const Capture& game, const Capture& client) {
  int alike = 0, all = 0;
  for (int y = 2; y < 600; y += 4)
    for (int x = 2; x < 800; x += 4) {
      const uint32_t a = game.At(x, y), b = client.At(160 + (x * 6 + 3) / 5, (y * 6 + 3) / 5);
      alike += std::abs(R(a) - R(b)) + std::abs(G(a) - G(b)) + std::abs(B(a) - B(b)) <= 48;
      all++;
    }
  return (double)alike / all;
}

int NotBlack(const Capture& c, int x0, int x1) {
  return Count(c, x0, 0, x1, c.h, [](uint32_t p) { return p != 0; });
}

// A run on a 1280x720 desktop that ended in the scaled mode with the
// captures "game.bmp" (800x600) and "client.bmp": the client capture's bars
// are black, and at least `alike` of the game picture is where the scaling
// puts it.
void ExpectScaledPicture(const KivRun& r, double alike, Capture* game, Capture* client) {
  ASSERT_EQ(r.exitCode, 0) << r.log;
  ASSERT_TRUE(Has(r.log, "mode 1")) << r.log;
  *game = LoadCapture(r.workDir + "/game.bmp");
  *client = ReadCapture(r.workDir + "/client.bmp", 1280, 720);
  ASSERT_TRUE(game->ok && client->ok);
  EXPECT_EQ(NotBlack(*client, 0, 160), 0);
  EXPECT_EQ(NotBlack(*client, 1120, 1280), 0);
  EXPECT_GT(ScaledAlike(*game, *client), alike);
}

// On a 16:9 desktop the 800x600 picture is scaled to 960x720 and sits
// between two bars 160 pixels wide.
TEST(Driver, TheClientCaptureOfTheScaledModeIsThePictureAsPresented) {
  const std::string game = GameWithStart("driver-scaled", kPage);
  ASSERT_EQ(system(("mkdir -p '" + game + "/save'").c_str()), 0);
  std::ofstream(game + "/save/system.dat", std::ios::binary) << SettingsWith(0, 1);  // display mode 1
  KivOptions o;
  o.gameDir = game;
  o.env = {{"KIV_DESKTOP", "1280x720"}};
  KivRun r = RunKiv("driver-scaled", std::string(kAfterLogo) + "wait 2000\ncapture game.bmp\ncapture client.bmp client\n" +
                                         "key Return\nwait 300\nend\n",
                    o);
  Capture game800, client;
  ExpectScaledPicture(r, 0.95, &game800, &client);
  if (::testing::Test::HasFatalFailure()) return;
  // Every game pixel is where the scaling puts it: the picture's blue up to
  // its corners, its text where the game picture has it.
  const auto blue = [](uint32_t c) { return B(c) > 120 && R(c) < 40 && G(c) < 40; };
  for (int y : {1, 50, 360, 718})
    for (int x : {161, 300, 1118}) EXPECT_TRUE(blue(client.At(x, y))) << x << "," << y;
  // The line of text: where the game picture has it, times 1.2, beside the
  // left bar (its bright pixels' bounds, as scaling blurs its edges).
  struct Bounds {
    int x0 = 99999, y0 = 99999, x1 = -1, y1 = -1;
    void Add(int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
  };
  Bounds inGame, inClient;
  for (int y = 465; y < 510; y++)
    for (int x = 40; x < 700; x++)
      if (White(game800.At(x, y))) inGame.Add(x, y);
  for (int y = 558; y < 612; y++)
    for (int x = 208; x < 1000; x++)
      if (Brightness(client.At(x, y)) > 3 * 0xC8) inClient.Add(x, y);
  ASSERT_GE(inGame.x1, 0) << "no text on the game picture";
  EXPECT_NEAR(inClient.x0, 160 + inGame.x0 * 6 / 5, 3);
  EXPECT_NEAR(inClient.x1, 160 + inGame.x1 * 6 / 5, 3);
  EXPECT_NEAR(inClient.y0, inGame.y0 * 6 / 5, 3);
  EXPECT_NEAR(inClient.y1, inGame.y1 * 6 / 5, 3);
}

// The same after the settings switched the window to the scaled mode: the
// client area was the window's 800x600 before.
TEST(Driver, TheClientCaptureAfterASwitchFromTheSettingsIsTheScaledPicture) {
  KivOptions o;
  o.gameDir = GameWithStart("driver-switch", "::START\nmode(1)\nfnt(20, 0xFFFFFF, 2, 0x402010)\n^gsb(SETUP)\n"
                                             "^go(TITLE)\n::END\n");
  o.env = {{"KIV_DESKTOP", "1280x720"}};
  // The title's settings button; the settings' "full screen (scaled)".
  KivRun r = RunKiv("driver-switch", std::string(kAfterLogo) + "wait 3000\nclick left 400 246\nwait 2500\n" +
                                         "click left 421 120\nwait 2500\ncapture game.bmp\n" +
                                         "capture client.bmp client\nend\n",
                    o);
  Capture game800, client;
  ExpectScaledPicture(r, 0.9, &game800, &client);
}

// The menu command is taken in before the next command: the version box
// it opens (answered at once, as the driver answers every box) comes before
// the capture, which shows the brand logo under it. A relative capture path
// is taken from the scenario's folder, not from where the program runs.
TEST(Driver, AMenuCommandIsTakenInBeforeTheNextCommand) {
  const std::string folder = WorkDir("driver-menu-scenario");
  std::ofstream(folder + "/s.txt") << "wait 500\nmenu 111\ncapture logo.bmp\nend\n";
  KivOptions o;
  o.env = {{"KIV_SCENARIO", folder + "/s.txt"}};
  KivRun r = RunKiv("driver-menu", "", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const std::vector<std::string> expected = {
      "caption TidewalkLumora", "menu 111", "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001",
      "capture logo.bmp",       "session end", "exit 0"};
  EXPECT_EQ(Lines(r.log), expected);
  const Capture logo = LoadCapture(folder + "/logo.bmp");
  ASSERT_TRUE(logo.ok) << "no logo.bmp beside the scenario";
  EXPECT_GT(Count(logo, 0, 0, 800, 600, [](uint32_t c) { return B(c) > R(c) + 20; }), 200000) << "not the logo's blue";
  EXPECT_TRUE(ReadFile(r.workDir + "/logo.bmp").empty()) << "written where the program runs";
  EXPECT_TRUE(ReadFile(r.gameDir + "/logo.bmp").empty()) << "written into the game";
}

// A script loop that never waits lets (almost) no virtual time pass: each
// pass of the main loop runs ten thousand turns of it and lets one
// millisecond pass. The scenario's wait never ends, and the run is cut off
// after the set real time all the same (here 3 s instead of the 60 s a run
// is given by default). A game that waits as games do runs its scenario to
// the end under the same setting.
TEST(Driver, ARunThatLetsNoTimePassIsCutOff) {
  std::string loop = "::START\nvar%n\n%n = 0\n^wh(1 == 1)\n";
  for (int i = 0; i < 50; i++) loop += "%n = %n + 1\n";
  loop += "^endw\n::END\n";
  const struct {
    const char* name;
    std::string start;
    bool cutOff;
  } cases[] = {{"driver-stall", loop, true}, {"driver-no-stall", "::START\nwait(60000)\n::END\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KivOptions o;
    o.gameDir = GameWithStart(c.name, c.start);
    o.env = {{"KIV_CUTOFF", "3"}};
    o.timeoutSeconds = 60;
    const auto start = std::chrono::steady_clock::now();
    KivRun r = RunKiv(c.name, std::string(kAfterLogo) + "wait 5000\ncapture last.bmp\nend\n", o);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (c.cutOff) {
      EXPECT_EQ(r.exitCode, 3) << r.log;
      EXPECT_EQ(Last(r.log), "exit timeout") << r.log;
      EXPECT_FALSE(Has(r.log, "capture last.bmp")) << r.log;
      EXPECT_LT(seconds.count(), 40);
    } else {
      // Its scenario runs to the end (the program then has the same short
      // time to close, which a loaded machine may not give it).
      EXPECT_TRUE(Has(r.log, "capture last.bmp")) << r.log;
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.log;
    }
  }
}

// The sound file (KIV_AUDIO_OUT) begins with the scenario, whatever the
// program's start-up took: a sound the click starts is heard in the file
// from about the click's time on.
TEST(Driver, TheSoundFileKeepsTheScenariosTime) {
  KivOptions o;
  o.gameDir = GameWithStart("driver-sound-time", std::string("::START\n") + kMessageWindowLines +
                                                     "あいうえお\n"
                                                     "seon(\"se01\", 0, 0)\n"
                                                     "wait(60000)\n"
                                                     "::END\n");
  const std::string wav = WorkDir("driver-sound-time") + "/sound.wav";
  o.env["KIV_AUDIO_OUT"] = wav;
  KivRun r = RunKiv("driver-sound-time", "wait 4500\nclick left 400 300\nwait 2000\nend\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::vector<int16_t> samples = WavSamples(ReadFile(wav));
  size_t first = 0;
  while (first < samples.size() && samples[first] > -300 && samples[first] < 300) first++;
  ASSERT_LT(first, samples.size()) << "the sound is in the file";
  const long ms = (long)(first / 2 * 1000 / 44100);
  EXPECT_GE(ms, 4500);  // the click comes 4.5 s into the scenario, after the logo
  EXPECT_LT(ms, 4800);
}

// The sdl driver with no display a person can see (no DISPLAY, no
// WAYLAND_DISPLAY: SDL takes its off-screen driver) says so in one line
// naming the headless driver and ends with an error at once, instead of
// running for ever with no window; that line is the first one, also where
// the display libraries cannot even look for a display (no XDG_RUNTIME_DIR).
// Asked for by name (SDL_VIDEODRIVER), that driver is the user's choice: the
// program runs, and a request to end ends it.
TEST(Driver, TheSdlDriverWithoutADisplaySaysSoAndEnds) {
  const struct {
    const char* name;
    const char* videoDriver;
    bool runtimeDir;
  } cases[] = {{"driver-no-display", nullptr, true},
               {"driver-no-display-no-runtime-dir", nullptr, false},
               {"driver-offscreen-asked", "offscreen", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KivOptions o;
    o.env = {{"KIV_DRIVER", "sdl"}};
    o.unset = {"DISPLAY", "WAYLAND_DISPLAY", "KIV_SCENARIO"};
    if (c.videoDriver) o.env["SDL_VIDEODRIVER"] = c.videoDriver;
    else o.unset.push_back("SDL_VIDEODRIVER");
    if (!c.runtimeDir) o.unset.push_back("XDG_RUNTIME_DIR");
    KivProcess p = StartKiv(c.name, "", o);
    if (!c.videoDriver) {
      KivRun r = WaitKiv(p, 30);
      EXPECT_EQ(r.exitCode, 1) << r.errors;
      std::vector<std::string> lines;
      for (const std::string& line : Lines(r.errors))
        if (line.rfind("kiv:", 0) == 0) lines.push_back(line);
      ASSERT_EQ(lines.size(), 1u) << r.errors;
      EXPECT_NE(lines[0].find("KIV_DRIVER=headless"), std::string::npos) << lines[0];
      EXPECT_EQ(Lines(r.errors).front(), lines[0]) << r.errors;
      continue;
    }
    // Running: its window's caption is set once the window is made.
    for (int i = 0; i < 600 && !Has(ReadFile(p.logPath), "caption TidewalkLumora"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(p.pid, SIGTERM);
    KivRun r = WaitKiv(p, 60);
    EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;
    EXPECT_TRUE(Has(r.log, "session end")) << r.log;
  }
}

}  // namespace
