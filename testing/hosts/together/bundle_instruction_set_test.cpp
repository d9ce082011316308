// The shipped bundles run on any x86-64 CPU: only the engine's wide row kernels hold AVX or
// AVX-512 instructions (besides libsodium's own code for those CPUs, which libsodium calls after
// its own check). The kernels are the functions of the two files built for these instruction
// sets (lut_apply_avx2.cpp, lut_apply_avx512.cpp), called after a run-time check of the CPU.
// Anything else such a file compiles (a copy of a shared inline function, a static
// initialiser) would run on every CPU, or be taken by the linker in place of the plain copy:
// so the objects of those files must define nothing for other files but their kernel table,
// and in the bundles no other function may hold such an instruction. A bundle's functions
// come from its symbol table; its code is decoded by objdump, and an instruction is VEX- or
// EVEX-encoded when, after its legacy prefixes, it begins with C4 or C5 (VEX) or 62 (EVEX),
// which in 64-bit mode mean nothing else.
#include <kv1_test_elf.h>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kv1::test::elf_symbol;

// The files of the wide kernels.
const std::set<std::string> kernel_files = {"lut_apply_avx2.cpp", "lut_apply_avx512.cpp"};

enum class encoding { legacy, vex, evex };

// Segment, operand- and address-size, lock and repeat prefixes.
constexpr std::uint8_t legacy_prefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3};

encoding encoding_of(const std::vector<std::uint8_t>& bytes) {
  auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
    return std::find(std::begin(legacy_prefixes), std::end(legacy_prefixes), b) == std::end(legacy_prefixes);
  });
  if (first == bytes.end()) return encoding::legacy;
  if (*first == 0xC4 || *first == 0xC5) return encoding::vex;
  if (*first == 0x62) return encoding::evex;
  return encoding::legacy;
}

TEST(InstructionEncoding, PrefixesDecideTheEncoding) {
  struct example {
    std::vector<std::uint8_t> bytes;
    encoding expected;
  };
  const example examples[] = {
      {{0xC5, 0xF8, 0x77}, encoding::vex},                     // vzeroupper
      {{0xC4, 0xE2, 0x7D, 0x18, 0x06}, encoding::vex},         // vbroadcastss (%rsi),%ymm0
      {{0x62, 0xF1, 0x7C, 0x48, 0x28, 0xC1}, encoding::evex},  // vmovaps %zmm1,%zmm0
      {{0x67, 0xC5, 0xFA, 0x10, 0x00}, encoding::vex},         // address-size prefix first
      {{0x0F, 0x28, 0xC1}, encoding::legacy},                  // movaps %xmm1,%xmm0
      {{0x66, 0x0F, 0xEF, 0xC0}, encoding::legacy},            // pxor %xmm0,%xmm0
      {{0x48, 0x62, 0xC0}, encoding::legacy},                  // after REX, 62 is no EVEX prefix
      {{0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0, 0, 0, 0}, encoding::legacy},  // nopw cs:...
      {{0xE8, 0xC4, 0xC5, 0x62, 0x00}, encoding::legacy},  // call: the bytes after the opcode
      {{}, encoding::legacy},
  };
  for (const example& e : examples)
    EXPECT_EQ(encoding_of(e.bytes), e.expected) << ::testing::PrintToString(e.bytes);
}

struct instruction {
  std::uint64_t address = 0;
  std::vector<std::uint8_t> bytes;
  std::string text;
};

// One line of objdump's disassembly ("  4a10:\tc5 f8 77 \tvzeroupper"); false for the other lines.
bool parse_line(const std::string& line, instruction& out) {
  std::size_t i = line.find_first_not_of(' ');
  const std::size_t colon = line.find(":\t", i);
  if (i == std::string::npos || colon == std::string::npos || colon == i) return false;
  for (std::size_t k = i; k < colon; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(line[k]))) return false;
  out.address = std::stoull(line.substr(i, colon - i), nullptr, 16);
  const std::size_t bytes_end = line.find('\t', colon + 2);
  std::istringstream bytes(
      line.substr(colon + 2, bytes_end == std::string::npos ? std::string::npos : bytes_end - colon - 2));
  out.bytes.clear();
  std::string hex;
  while (bytes >> hex) {
    if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[1])))
      return false;
    out.bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
  }
  out.text = bytes_end == std::string::npos ? "" : line.substr(bytes_end + 1);
  return !out.bytes.empty();
}

// Every VEX- or EVEX-encoded instruction of the file's code, with the count of instructions
// seen in all (so that a disassembly that shows nothing is told apart from a clean one).
struct wide_code {
  std::vector<instruction> wide;
  std::size_t instructions = 0;
};

wide_code wide_instructions(const std::string& path) {
  wide_code found;
  // All bytes of an instruction on its line.
  const std::string command =
      std::string("LC_ALL=C '") + TAVRIN_OBJDUMP + "' -d --insn-width=15 '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return found;
  std::string line;
  char chunk[4096];
  instruction insn;
  while (std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr) {
    line += chunk;
    if (line.empty() || line.back() != '\n') continue;
    line.pop_back();
    if (parse_line(line, insn)) {
      ++found.instructions;
      if (encoding_of(insn.bytes) != encoding::legacy) found.wide.push_back(insn);
    }
    line.clear();
  }
  return found;
}

std::string readable(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : symbol;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A function of the product's wide kernels: local to one of their files and named in their
// anonymous namespace in kv1::detail (its functions, their clones and cold parts, and the
// lambdas inside them). A copy of a shared inline function that the link took from such a
// file is listed under that file too, but under its own name; the file's static initialiser
// is no kernel either.
bool is_kernel(const elf_symbol& s) {
  return s.local() && kernel_files.count(s.file) != 0 &&
         (starts_with(s.name, "_ZN3kv16detail12_GLOBAL__N_1") ||
          starts_with(s.name, "_ZZN3kv16detail12_GLOBAL__N_1"));
}

// Code of libsodium (linked into the OFX bundle) for AVX2 and AVX-512 CPUs, which libsodium
// calls only after its own check of the CPU (sodium_init): its objects built per instruction
// set (libavx2_la-*, libavx512f_la-*), its AVX assembly (sandy2x), and the functions of these
// that the link made local, which name no file.
bool is_libsodium_wide_code(const elf_symbol& s) {
  if (starts_with(s.file, "libavx2_la-") || starts_with(s.file, "libavx512f_la-") ||
      s.file == "libsodium_la-sandy2x.o")
    return true;
  if (!s.file.empty()) return false;
  const auto ends_with = [&](const char* suffix) {
    const std::string tail(suffix);
    return s.name.size() > tail.size() && s.name.compare(s.name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends_with("_avx2") || ends_with("_avx512f") ||
         s.name.find("curve25519_sandy2x") != std::string::npos;
}

// Where an instruction lies: the function whose bytes hold it, else the nearest label or
// function before it (hand-written assembly marks its code with labels and functions of no
// size). `code` is sorted by address.
const elf_symbol* code_at(const std::vector<elf_symbol>& code, std::uint64_t address) {
  auto after = std::upper_bound(code.begin(), code.end(), address,
                                [](std::uint64_t a, const elf_symbol& s) { return a < s.address; });
  if (after == code.begin()) return nullptr;
  const elf_symbol* nearest = &*(after - 1);
  // Functions around this one may hold it (a function of the kernels holds its cold parts'
  // labels, aliases share an address): the closest one that holds it, a kernel first.
  const elf_symbol* holder = nullptr;
  for (auto it = after; it != code.begin() && after - it < 64;) {
    --it;
    if (it->type == STT_FUNC && address - it->address < it->size) {
      if (is_kernel(*it)) return &*it;
      if (holder == nullptr) holder = &*it;
    }
  }
  return holder != nullptr ? holder : nearest;
}

void expect_wide_code_in_kernels_only(const std::string& bundle) {
  SCOPED_TRACE(bundle);
  std::vector<elf_symbol> code;
  for (const elf_symbol& s : kv1::test::defined_symbols(bundle))
    if ((s.type == STT_FUNC || s.type == STT_NOTYPE) && !s.name.empty()) code.push_back(s);
  ASSERT_GT(code.size(), 1000u) << "the bundle keeps its symbol table";
  std::stable_sort(code.begin(), code.end(),
                   [](const elf_symbol& a, const elf_symbol& b) { return a.address < b.address; });
  const wide_code disassembly = wide_instructions(bundle);
  ASSERT_GT(disassembly.instructions, 10000u) << "objdump (" << TAVRIN_OBJDUMP << ") disassembled the bundle";

  // Per kernel file, how many of its instructions are VEX and EVEX.
  std::map<std::string, std::map<encoding, std::size_t>> kernels;
  // Per other function, its count of wide instructions and the first of them.
  std::map<std::string, std::pair<std::size_t, std::string>> outside;
  for (const instruction& insn : disassembly.wide) {
    const elf_symbol* in = code_at(code, insn.address);
    if (in != nullptr && is_kernel(*in)) {
      ++kernels[in->file][encoding_of(insn.bytes)];
      continue;
    }
    if (in != nullptr && is_libsodium_wide_code(*in)) continue;
    const std::string where =
        in == nullptr ? "(no symbol)"
                      : readable(in->name) + " [" + (in->file.empty() ? "no file" : in->file) + "]";
    auto& entry = outside[where];
    if (entry.first++ == 0) entry.second = insn.text;
  }
  for (const auto& [where, seen] : outside)
    ADD_FAILURE() << where << ": " << seen.first << " AVX/AVX-512 instruction(s), e.g. " << seen.second;
  // The kernels' own code is seen, so a check that finds nothing found it by looking.
  EXPECT_GT(kernels["lut_apply_avx2.cpp"][encoding::vex], 100u);
  EXPECT_GT(kernels["lut_apply_avx512.cpp"][encoding::evex], 100u);
}

TEST(BundleInstructionSets, OnlyTheWideKernelsOfTheAfterEffectsBundleHoldAvx) {
  expect_wide_code_in_kernels_only(TAVRIN_AEX_BUNDLE);
}

TEST(BundleInstructionSets, OnlyTheWideKernelsOfTheOfxBundleHoldAvx) {
  expect_wide_code_in_kernels_only(TAVRINOFX_BUNDLE);
}

// The objects of the kernel files as the engine's library holds them, before any link: a
// function or variable they define for other files (an inline function's or variable's copy,
// global or weak) is one the linker may keep for callers on every CPU, whichever copy it
// keeps in today's bundles; a static initialiser runs when the plug-in loads. Each defines
// its kernel table for other files and nothing else.
TEST(BundleInstructionSets, TheKernelObjectsShareNothingButTheirKernelTable) {
  if (TAVRIN_SANITIZED) GTEST_SKIP() << "sanitizers give every object a constructor and symbols of their own";
  const std::pair<const char*, const char*> objects[] = {
      {TAVRIN_AVX2_OBJECT, "kv1::detail::avx2_kernels"},
      {TAVRIN_AVX512_OBJECT, "kv1::detail::avx512_kernels"},
  };
  for (const auto& [object, table] : objects) {
    SCOPED_TRACE(object);
    const std::vector<elf_symbol> symbols = kv1::test::defined_symbols(object);
    ASSERT_FALSE(symbols.empty()) << "the object is read";
    bool has_table = false;
    for (const elf_symbol& s : symbols) {
      if (s.local()) continue;
      if (readable(s.name) == table) {
        has_table = true;
        continue;
      }
      ADD_FAILURE() << "defined for other files: " << readable(s.name)
                    << (s.binding == STB_WEAK     ? " (weak)"
                        : s.binding == STB_GLOBAL ? " (global)"
                                                  : " (unique)");
    }
    EXPECT_TRUE(has_table) << table;
    for (const std::string& section : kv1::test::section_names(object))
      EXPECT_FALSE(starts_with(section, ".init_array") || starts_with(section, ".ctors"))
          << "a static initialiser: " << section;
  }
}

}  // namespace
