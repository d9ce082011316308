// The ELF reader on a shared object built for it: the names it exports (and not those it hides
// or only uses), the libraries it needs, and damaged copies that must yield fewer names
// without a read past the end of the file.
#include <kv1_test_elf.h>
#include <kv1_test_env.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kv1::test {
namespace {

// Writes the vector's bytes exactly as they are, so a damaged copy on disk matches it byte for
// byte.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Only the two default-visibility functions may appear: the hidden one is not exported, cos is an
// undefined reference to libm, and the unnamed null symbol entry must not yield an empty name.
TEST(ElfReader, ListsTheDefinedDynamicSymbolsOnly) {
  const std::set<std::string> names = exported_names(KV1_ELF_PROBE);
  EXPECT_EQ(names.count("kv1_elf_probe_first"), 1u);
  EXPECT_EQ(names.count("kv1_elf_probe_second"), 1u);
  EXPECT_EQ(names.count("kv1_elf_probe_hidden"), 0u) << "hidden";
  EXPECT_EQ(names.count("cos"), 0u) << "used from libm, not defined";
  EXPECT_EQ(names.count(""), 0u);
}

// libm is needed because of the probe's call of cos; rfind(…, 0) == 0 checks that every entry
// starts with "lib".
TEST(ElfReader, ListsTheNeededLibraries) {
  const std::vector<std::string> needed = needed_libraries(KV1_ELF_PROBE);
  EXPECT_TRUE(contains(needed, "libm.so.6"));
  EXPECT_TRUE(contains(needed, "libc.so.6"));
  for (const std::string& library : needed) EXPECT_EQ(library.rfind("lib", 0), 0u) << library;
}

// defined_symbols also reports the static and hidden functions; the static one carries the name of
// its source file, while the exported and hidden ones carry an empty file name.
TEST(ElfReader, ListsTheDefinedSymbolsWithTheFileOfEachLocalOne) {
  const std::vector<elf_symbol> symbols = defined_symbols(KV1_ELF_PROBE);
  auto named = [&](const std::string& name) -> const elf_symbol* {
    for (const elf_symbol& s : symbols)
      if (s.name == name) return &s;
    return nullptr;
  };
  const elf_symbol* exported = named("kv1_elf_probe_second");
  const elf_symbol* file_local = named("kv1_elf_probe_static");
  const elf_symbol* hidden = named("kv1_elf_probe_hidden");
  ASSERT_NE(exported, nullptr);
  ASSERT_NE(file_local, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(exported->binding, unsigned{STB_GLOBAL});
  EXPECT_EQ(exported->file, "");
  EXPECT_TRUE(file_local->local());
  EXPECT_EQ(file_local->file, "elf_probe.c");
  EXPECT_TRUE(hidden->local()) << "a hidden function is local to the linked object";
  EXPECT_EQ(hidden->file, "") << "listed after the files' own symbols";
  for (const elf_symbol* s : {exported, file_local, hidden}) {
    EXPECT_EQ(s->type, unsigned{STT_FUNC}) << s->name;
    EXPECT_GT(s->size, 0u) << s->name;
    EXPECT_NE(s->address, 0u) << s->name;
  }
  // Different addresses show that the noinline static helper was kept as a function of its own.
  EXPECT_NE(exported->address, file_local->address);
  EXPECT_EQ(named("cos"), nullptr) << "used from libm, not defined";
}

TEST(ElfReader, ListsTheSectionNames) {
  const std::vector<std::string> names = section_names(KV1_ELF_PROBE);
  for (const char* name : {".text", ".dynsym", ".symtab", ".dynamic"})
    EXPECT_TRUE(contains(names, name)) << name;
}

// Four inputs that are not 64-bit shared objects: a missing path, a five-byte text file, a 64-byte
// image with ELF magic but the 32-bit class, and a folder. Every reader must return empty for each
// of them.
TEST(ElfReader, FilesThatAreNotSharedObjectsHaveNoNames) {
  temp_folder dir;
  write_bytes(dir / "text", {'h', 'e', 'l', 'l', 'o'});
  // Apart from the magic and the class byte, the image is all zeros.
  std::vector<std::uint8_t> elf32(64, 0);
  std::copy(ELFMAG, ELFMAG + SELFMAG, elf32.begin());
  elf32[EI_CLASS] = ELFCLASS32;
  write_bytes(dir / "elf32", elf32);
  for (const std::string& path : {dir / "missing", dir / "text", dir / "elf32", dir.path()}) {
    EXPECT_TRUE(exported_names(path).empty()) << path;
    EXPECT_TRUE(defined_symbols(path).empty()) << path;
    EXPECT_TRUE(section_names(path).empty()) << path;
    EXPECT_TRUE(needed_libraries(path).empty()) << path;
  }
}

// Cut or damaged copies of the probe: each yields a part of the intact file's names at most.
// Under AddressSanitizer a read outside the file's bytes fails the test.
TEST(ElfReader, DamagedCopiesYieldNoMoreThanTheIntactFile) {
  // Every damaged case starts from these intact bytes; the header must be complete because e_shoff
  // and e_shnum are taken from it below.
  const std::vector<std::uint8_t> intact = elf_detail::read_all(KV1_ELF_PROBE);
  ASSERT_GT(intact.size(), sizeof(Elf64_Ehdr));
  const std::set<std::string> all_names = exported_names(KV1_ELF_PROBE);
  const std::vector<std::string> all_needed = needed_libraries(KV1_ELF_PROBE);
  const std::size_t all_symbols = defined_symbols(KV1_ELF_PROBE).size();
  const std::size_t all_sections = section_names(KV1_ELF_PROBE).size();
  Elf64_Ehdr eh;
  std::memcpy(&eh, intact.data(), sizeof eh);

  // Every section header changed by `damage`.
  auto with_sections = [&](auto damage) {
    // Each section header is copied out, changed and copied back with memcpy, so no Elf64_Shdr is
    // read from the byte vector in place; the ELF header itself stays intact.
    std::vector<std::uint8_t> f = intact;
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh;
      std::memcpy(&sh, f.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
      damage(sh);
      std::memcpy(f.data() + eh.e_shoff + i * sizeof sh, &sh, sizeof sh);
    }
    return f;
  };
  // keeps_names tells whether the copy must still export kv1_elf_probe_first and need libm; only
  // the unchanged copy does.
  struct damaged {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool keeps_names;
  };
  // Cut copies lose bytes at the end, even a single one. Adding 1u << 30 moves every section a
  // gigabyte past the file. A size of ~0ull - 8 makes offset + size overflow for any offset above
  // 8. One-byte string tables leave no room for names. A link equal to e_shnum points one past the
  // last section.
  const damaged cases[] = {
      {"header only", {intact.begin(), intact.begin() + sizeof(Elf64_Ehdr)}, false},
      {"last byte cut", {intact.begin(), intact.end() - 1}, false},
      {"half", {intact.begin(), intact.begin() + static_cast<long>(intact.size() / 2)}, false},
      {"sections far past the end", with_sections([](Elf64_Shdr& sh) { sh.sh_offset += 1u << 30; }), false},
      {"sections longer than the file", with_sections([](Elf64_Shdr& sh) { sh.sh_size = ~0ull - 8; }), false},
      {"string tables of one byte", with_sections([](Elf64_Shdr& sh) {
         if (sh.sh_type == SHT_STRTAB) sh.sh_size = 1;
       }),
       false},
      {"links out of range", with_sections([&](Elf64_Shdr& sh) { sh.sh_link = eh.e_shnum; }), false},
      {"unchanged", intact, true},
  };
  // Every case overwrites the same file; SCOPED_TRACE labels each failure with the case's name.
  temp_folder dir;
  for (const damaged& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "copy", c.bytes);
    const std::set<std::string> names = exported_names(dir / "copy");
    const std::vector<std::string> needed = needed_libraries(dir / "copy");
    // A damaged copy may lose names and libraries but must never report one that the intact file
    // lacks.
    for (const std::string& name : names) EXPECT_EQ(all_names.count(name), 1u) << name;
    for (const std::string& library : needed) EXPECT_TRUE(contains(all_needed, library)) << library;
    // Comparing with keeps_names requires the damaged copies to lose the name and the unchanged
    // copy to keep it.
    EXPECT_EQ(names.count("kv1_elf_probe_first") == 1, c.keeps_names);
    EXPECT_EQ(contains(needed, "libm.so.6"), c.keeps_names);
    EXPECT_LE(defined_symbols(dir / "copy").size(), all_symbols) << "symbols";
    EXPECT_LE(section_names(dir / "copy").size(), all_sections) << "sections";
  }
}

// Picks out libstdc++, libgcc_s and libfmt in input order and leaves libc, libm and the loader
// out; the last case shows the match is on the whole name, not on a substring.
TEST(ElfReader, CppRuntimesAmongTheNeededLibraries) {
  EXPECT_EQ(cpp_runtimes_among({"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}),
            std::vector<std::string>{});
  EXPECT_EQ(cpp_runtimes_among({"libstdc++.so.6", "libc.so.6", "libgcc_s.so.1", "libfmt.so.9"}),
            (std::vector<std::string>{"libstdc++.so.6", "libgcc_s.so.1", "libfmt.so.9"}));
  // A name merely containing a runtime's name is not that runtime.
  EXPECT_EQ(cpp_runtimes_among({"libmylibstdc++.so"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace kv1::test
