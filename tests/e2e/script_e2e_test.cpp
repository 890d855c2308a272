// The interpreter seen from outside: a script of faulty lines shows each
// line's box in order and the program still closes normally; a jump to a
// missing file ends the script through the built-in text; the sample game
// runs its scripts without a box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// The brand logo plays for about 3.5 s at start: the scripts run after it.
// Then the picture question of the quit is answered with its Yes button.
const char kAfterLogo[] = "wait 4000\n";
const char kQuitByYes[] = "close\nwait 300\nclick left 324 338\nwait 500\n";

// The box lines from the first of `expected` on.
std::vector<std::string> BoxesFrom(const std::string& log, const std::string& first) {
  std::vector<std::string> boxes = Boxes(log);
  for (size_t i = 0; i < boxes.size(); i++)
    if (boxes[i] == first) return std::vector<std::string>(boxes.begin() + static_cast<long>(i), boxes.end());
  return {};
}

std::string Box(const std::string& caption, const std::string& text) {
  return "box " + caption + " | " + text + " -> IDOK";
}

TEST(Script, FaultyLinesShowTheirBoxesInOrderAndTheProgramCarriesOn) {
  const std::string longName(300, 'a'), longText(300, 'b');
  const std::string longLines = "%" + longName + " = 1\n$reg = \"" + longText + "\"\n";
  const std::string script =
      "# 書き間違いのある行ばかりのスクリプト\n"
      "::START\n"
      "^macro(\"wait\")\n"
      "nop\n"
      "^endm\n"
      "%dbg = 7 / 0\n"
      "%dbg = -2147483648 / -1\n"
      "%dbg = (1 + 2\n"
      "%dbg == 3\n"
      "^if($reg <= \"a\")\n"
      "^endi\n"
      "^if(%dbg = 1)\n"
      "^endi\n" +
      longLines +
      "menu(NOSUCH)\n"
      "menu(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)\n"
      "menu(%nosuch)\n"
      "^jp(nowhere)\n"
      "^go(a, b)\n"
      "^endw\n"
      "^brk\n"
      "^gsb(NOFILE)\n"
      "^if(1 == 0)\n"
      "%dbg = 0\n"
      "::END\n";
  KivOptions o;
  o.gameDir = GameWithStart("script-faults", script);
  KivRun r = RunKiv("script-faults", std::string(kAfterLogo) + "wait 500\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const std::string first = Box("マクロ名設定エラー", "マクロ名にキーワード wait は使用できません。");
  const std::vector<std::string> expected = {
      first,
      Box("ゼロ除算エラー", "式の記述に誤りがあります。正しい値は返りません。"),
      Box("文法エラー", "閉じカッコが見つかりません。"),
      Box("KIV", "不正なオペレータ【==】が指定されています。"),
      Box("デバッグ", "文字列の関係演算に使えない演算子が使用されています。"),
      Box("デバッグ", "数値の関係演算に使えない演算子が使用されています。"),
      Box("トークン取得エラー", longName.substr(0, 255)),
      Box("デバッグ", "変数 " + longName.substr(0, 255) + " が宣言されていません。"),
      Box("文字列取得エラー", longText.substr(0, 255)),
      Box("デバッグ", "名前付き定数 NOSUCH は定義されていません。"),
      Box("デバッグ", "パラメータが多すぎます。以降のパラメータは捨てられます。"),
      Box("デバッグ", "引数リスト中の変数%nosuchは宣言されていません。"),
      Box("スクリプトエラー", "「 nowhere 」ラベルは存在しません。"),
      Box("スクリプトエラー", "^go のジャンプ先指定が間違っています。"),
      Box("デバッグ", "^wh のない ^endw が発行されました。"),
      Box("デバッグ", "^wh のない ^brk が発行されました。"),
      Box("エラー", "「 NOFILE 」スクリプトファイルは存在しません。"),
      first,  // the built-in text returned: START is loaded again and refuses the macro again
      Box("デバッグ", "^if に対応する ^endi がありません。"),
      Box("デバッグ", "::END を越えて実行されました。\\n        スクリプトの実行を終了します。"),
  };
  EXPECT_EQ(BoxesFrom(r.log, first), expected) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

// The built-in text's ^ret ends the script with the box that says so, so
// that the player is not left before a screen where nothing goes on; the
// author's line says where it ended.
TEST(Script, AJumpToAMissingFileEndsTheScriptThroughTheBuiltInText) {
  KivOptions o;
  o.gameDir = GameWithStart("script-nofile", "::START\n^go(NOFILE)\nnop\n::END\n");
  KivRun r = RunKiv("script-nofile", std::string(kAfterLogo) + "wait 300\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const std::string first = Box("エラー", "「 NOFILE 」スクリプトファイルは存在しません。");
  const std::vector<std::string> boxes = {
      first, Box("デバッグ", "^gsb / ^jsb のない ^ret が発行されました。\\n        スクリプトの実行を終了します。")};
  EXPECT_EQ(BoxesFrom(r.log, first), boxes) << r.log;
  const std::vector<std::string> lines = Lines(r.errors);
  ASSERT_FALSE(lines.empty()) << r.errors;
  EXPECT_EQ(lines.back(),
            "kiv: txt/START.TXT:2: the script ends here: no ^gsb called the missing script or label | line: "
            "^go(NOFILE)")
      << r.errors;
}

TEST(Script, TheSampleGameRunsWithoutABox) {
  KivRun r = RunKiv("script-sample", std::string(kAfterLogo) + "wait 1000\n" + kQuitByYes);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  // Nor a line for the author: no note about its scripts, no command short of arguments.
  EXPECT_EQ(r.errors, "");
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

}  // namespace
