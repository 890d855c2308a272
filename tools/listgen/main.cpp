// listgen: writes a gallery list file from a text recipe.
//   listgen cg RECIPE OUT   a CG list: lines "NAME GROUP"; consecutive lines
//                           of one group form one item (a picture and its
//                           variants, in viewing order)
//   listgen hm RECIPE OUT   a scene list: lines "NAME SCENE"
// NAME is the picture or scene name (at most 31 bytes, ASCII), which is also
// the name of its unlock variable. "#" starts a comment. A CG list is its
// 48-byte entries {name[32], seen 0, group, 0, 0} followed by the entry
// count and the item count; a scene list its entries {name[32], unlocked 0,
// 0, 0, scene} followed by the entry count. Words are 32-bit little-endian.
// A list that holds more than the screens show is written whole, with a
// warning: a screen reaches 10 pages of 9 thumbnails (90 items or scenes),
// and the scene replay reads only the lowest byte of its count.
// Exit code 0 on success, 1 on failure, 2 on wrong usage.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Word(std::string& out, int32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "cg" && std::string(argv[1]) != "hm")) {
    fprintf(stderr, "usage: listgen cg|hm RECIPE OUT\n");
    return 2;
  }
  const bool cg = std::string(argv[1]) == "cg";
  std::ifstream recipe(argv[2]);
  if (!recipe) {
    fprintf(stderr, "listgen: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string out, line;
  int lineNo = 0, entries = 0, items = 0;
  int32_t previousGroup = 0;
  while (std::getline(recipe, line)) {
    lineNo++;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string name;
    long number = 0;
    if (!(in >> name)) continue;
    if (!(in >> number) || name.size() > 31) {
      fprintf(stderr, "listgen: %s:%d: expected NAME (at most 31 bytes) and a number\n", argv[2], lineNo);
      return 1;
    }
    name.resize(32, '\0');
    out += name;
    Word(out, 0);
    if (cg) {
      if (entries == 0 || number != previousGroup) items++;
      previousGroup = static_cast<int32_t>(number);
      Word(out, previousGroup);
      Word(out, 0);
      Word(out, 0);
    } else {
      Word(out, 0);
      Word(out, 0);
      Word(out, static_cast<int32_t>(number));
    }
    entries++;
  }
  Word(out, entries);
  if (cg) Word(out, items);
  constexpr int kShown = 90;  // 10 pages of 9
  if (cg && items > kShown)
    fprintf(stderr, "listgen: warning: %s: %d items; the CG gallery shows at most %d (10 pages of 9), so item %d and "
            "those after it cannot be reached\n", argv[2], items, kShown, kShown + 1);
  if (!cg) {
    const int read = entries & 0xFF;
    if (read != entries)
      fprintf(stderr, "listgen: warning: %s: %d scenes; the scene replay reads only the lowest byte of the count, "
              "so it takes %d of them\n", argv[2], entries, read);
    if (read > kShown)
      fprintf(stderr, "listgen: warning: %s: %d scenes; the scene replay shows at most %d (10 pages of 9), so scene "
              "%d and those after it cannot be reached\n", argv[2], read, kShown, kShown + 1);
  }
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.good()) {
    fprintf(stderr, "listgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
