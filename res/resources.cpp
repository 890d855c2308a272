// Platform code is compiled without the engine's CP932 literals: texts here
// are UTF-8.
//
// The program's resources: menu 101, the About dialog 151 and the files
// embedded from this folder (icon 131, the cursor, special glyphs, weather
// particle images).
#include "platform/internal/resource.h"
#include "platform/user.h"
#include "res/embedded.h"

namespace {

using plat::DialogItemTemplate;
using plat::MenuItemTemplate;

const MenuItemTemplate kMenu101[] = {
    {MenuItemTemplate::kPopup, 0, "システム", 0},
    {MenuItemTemplate::kItem, 112, "タイトルに戻る", 0},
    {MenuItemTemplate::kItem, 113, "ゲームの終了", 0},
    {MenuItemTemplate::kEnd, 0, nullptr, 0},
    {MenuItemTemplate::kPopup, 0, "ヘルプ", 0},
    {MenuItemTemplate::kItem, 111, "バージョン情報 ...", 0},
    {MenuItemTemplate::kItem, 33001, "オフィシャルＨＰへ", 0},
    {MenuItemTemplate::kEnd, 0, nullptr, 0},
};

// 135 x 50 dialog units, "System" 8 point.
const DialogItemTemplate kDialog151Items[] = {
    {DialogItemTemplate::kIcon, -1, nullptr, 131, 10, 10, 20, 20},
    {DialogItemTemplate::kStatic, 1011, "TidewalkLumora", 0, 40, 8, 90, 8},
    {DialogItemTemplate::kStatic, 1012, "Ver.1.00", 0, 40, 18, 90, 8},
    {DialogItemTemplate::kStatic, 1013, "(c) Tidewalk", 0, 40, 28, 60, 8},
    {DialogItemTemplate::kDefPushButton, 1001, "OK", 0, 100, 32, 30, 14},
};
const plat::DialogTemplate kDialog151 = {
    "バージョン情報", "System", 8, 0, 0, 135, 50, 0, kDialog151Items,
    (int)(sizeof(kDialog151Items) / sizeof(kDialog151Items[0])),
};

#define KIV_INT_TYPE(t) ((WORD)(ULONG_PTR)(t))

const plat::ResourceEntry kTable[] = {
    {KIV_INT_TYPE(RT_MENU), nullptr, 101, nullptr, kMenu101, sizeof(kMenu101) / sizeof(kMenu101[0])},
    {KIV_INT_TYPE(RT_DIALOG), nullptr, 151, nullptr, &kDialog151, sizeof(kDialog151)},
#define KIV_EMBED(typeId, typeName, nameId, nameText, symbol) \
  {typeId, typeName, nameId, nameText, kiv_res::symbol, kiv_res::symbol##_size},
#include "res/embedded.inc"
#undef KIV_EMBED
};

}  // namespace

extern "C" const plat::ResourceEntry* KivResourceTable(size_t* count) {
  *count = sizeof(kTable) / sizeof(kTable[0]);
  return kTable;
}
