// kvatool: makes and reads the game's KVA archives and Huffman-packed blocks.
//   kvatool pack OUT.KVA FILES...   members named after the files, in order
//   kvatool list IN.KVA             one line a member: name, tab, size
//   kvatool extract IN.KVA DIR      every member into DIR
//   kvatool huff IN OUT             packs IN into a Huffman block
//   kvatool unhuff IN OUT           unpacks a Huffman block
// The engine looks members up by their CP932 names: file names (UTF-8 here)
// are stored in CP932, and listed and extracted in UTF-8 again.
// Exit code 0 on success, 1 on failure (with a message), 2 on wrong usage.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/arc.h"
#include "gfx/huffman.h"
#include "tools/kvatool/huff_pack.h"
#include "tools/kvatool/kva_write.h"

namespace {

namespace fs = std::filesystem;

// The engine's largest work block: no block it reads unpacks to more.
constexpr size_t kMaxUnpacked = 122882048;

int Fail(const std::string& message) {
  fprintf(stderr, "kvatool: %s\n", message.c_str());
  return 1;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The stream buffer throws when the system refuses a read.
  try {
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return !in.bad();
}

// The text in another character set; false when a character has no form
// there (or the text is not of the first set).
bool Recode(const char* to, const char* from, const std::string& text, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  bool ok = true;
  while (ok && inLeft > 0) {
    char buffer[256];
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    // glibc counts characters converted in a non-reversible way: refuse them.
    ok = r == static_cast<size_t>(-1) ? errno == E2BIG : r == 0;
  }
  iconv_close(cd);
  return ok;
}

// A member's name as this system shows it (its CP932 bytes as they are when
// they do not convert).
std::string ShownName(const std::string& cp932) {
  std::string shown;
  return Recode("UTF-8", "CP932", cp932, &shown) ? shown : cp932;
}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return !out.fail();
}

int Pack(const std::string& outPath, const std::vector<std::string>& files) {
  std::vector<kvatool::KvaMember> members;
  for (const std::string& file : files) {
    kvatool::KvaMember m;
    const std::string name = fs::path(file).filename().string();
    std::error_code ec;
    if (fs::is_directory(file, ec)) return Fail(file + " is a folder: name the files to pack");
    if (!Recode("CP932", "UTF-8", name, &m.name))
      return Fail("the name \"" + name + "\" has a character that CP932 lacks: the engine could not look it up");
    if (!ReadWhole(file, &m.data)) return Fail("cannot read " + file);
    members.push_back(std::move(m));
  }
  std::string error;
  if (!kvatool::CheckMembers(members, &error)) return Fail(ShownName(error));
  std::vector<uint8_t> archive = kvatool::BuildKva(members);
  if (!WriteWhole(outPath, archive.data(), archive.size())) return Fail("cannot write " + outPath);
  return 0;
}

bool OpenArchive(CArc& arc, const std::string& path) {
  if (arc.Open(path.c_str(), 0)) return true;
  Fail(path + " is missing or not a readable archive");
  return false;
}

std::string EntryName(const KvaEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

int List(const std::string& path) {
  CArc arc;
  if (!OpenArchive(arc, path)) return 1;
  for (unsigned i = 0; i < arc.GetCount(); i++) {
    const KvaEntry* e = arc.GetEntry(static_cast<int>(i));
    printf("%s\t%u\n", ShownName(EntryName(*e)).c_str(), e->size);
  }
  return 0;
}

// Names from the archive become file names only when they name a file of
// the folder itself.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

int Extract(const std::string& path, const std::string& dir) {
  CArc arc;
  if (!OpenArchive(arc, path)) return 1;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) return Fail("cannot make the folder " + dir);
  int result = 0;
  for (unsigned i = 0; i < arc.GetCount(); i++) {
    const KvaEntry* e = arc.GetEntry(static_cast<int>(i));
    std::string name;
    if (!Recode("UTF-8", "CP932", EntryName(*e), &name)) {
      result = Fail("member " + std::to_string(i) + " has a name that is not CP932: skipped");
      continue;
    }
    if (!IsPlainName(name)) {
      result = Fail("member " + std::to_string(i) + " has a name that is no plain file name: skipped");
      continue;
    }
    // Read by entry, not by name: names that differ only in case are
    // different members here.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[e->size ? e->size : 1]);
    if (!buffer) {
      result = Fail("member " + name + " is too large");
      continue;
    }
    DWORD position = 0;
    if (!arc.GetPosition(*e, &position)) {
      result = Fail("member " + name + " is damaged: its position passes 4 GB");
      continue;
    }
    if (e->size > 0 && arc.ReadAt(position, buffer.get(), e->size) != static_cast<int>(e->size)) {
      result = Fail("member " + name + " lies past the end of the archive");
      continue;
    }
    if (!WriteWhole((fs::path(dir) / name).string(), buffer.get(), e->size)) {
      result = Fail("cannot write " + name);
    }
  }
  return result;
}

int Huff(const std::string& in, const std::string& out) {
  std::vector<uint8_t> data;
  if (!ReadWhole(in, &data)) return Fail("cannot read " + in);
  if (data.size() > 0xFFFFFFFFu) return Fail(in + " is larger than a block can hold");
  std::vector<uint8_t> block = kvatool::HuffPack(data);
  if (!WriteWhole(out, block.data(), block.size())) return Fail("cannot write " + out);
  return 0;
}

int Unhuff(const std::string& in, const std::string& out) {
  std::vector<uint8_t> block;
  if (!ReadWhole(in, &block)) return Fail("cannot read " + in);
  if (block.size() < 4) return Fail(in + " is not a packed block");
  size_t size = block[0] | block[1] << 8 | block[2] << 16 | static_cast<size_t>(block[3]) << 24;
  if (size > kMaxUnpacked) return Fail(in + " claims more bytes than the engine unpacks");
  std::vector<uint8_t> data(size);
  if (HuffmanDecode(block.data(), block.size(), data.data(), data.size()) != static_cast<int>(size)) {
    return Fail(in + " is cut short or damaged");
  }
  if (!WriteWhole(out, data.data(), data.size())) return Fail("cannot write " + out);
  return 0;
}

int Usage() {
  fprintf(stderr,
          "usage: kvatool pack OUT.KVA FILES...  an archive of the files, each a member named after it\n"
          "       kvatool list IN.KVA            the members: name, tab, size\n"
          "       kvatool extract IN.KVA DIR     every member into the folder DIR\n"
          "       kvatool huff IN OUT            packs IN into a Huffman block, the form the engine unpacks:\n"
          "                                      a script as SCR/NAME.scr or the member NAME.SCR of SCR.KVA,\n"
          "                                      a picture as the member NAME.dat of GRP.KVA\n"
          "       kvatool unhuff IN OUT          unpacks a Huffman block\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "pack" && args.size() >= 2)
    return Pack(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (command == "list" && args.size() == 1) return List(args[0]);
  if (command == "extract" && args.size() == 2) return Extract(args[0], args[1]);
  if (command == "huff" && args.size() == 2) return Huff(args[0], args[1]);
  if (command == "unhuff" && args.size() == 2) return Unhuff(args[0], args[1]);
  return Usage();
}
