// What a built 64-bit ELF shared object exports, needs and defines, read from the file itself,
// so that a bundle's test checks its dynamic symbols, needed libraries and functions without
// outside tools. Every offset the file gives is checked against its size: a truncated or
// damaged file yields fewer names (or none), never a read past its end.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv1::test {
namespace elf_detail {

// The bytes of a regular file; nothing for anything else or a file that cannot be read.
inline std::vector<std::uint8_t> read_all(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  try {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::exception&) {
    return {};
  }
}

// Whether [at, at + size) lies inside a file of `file_size` bytes.
inline bool inside(std::size_t file_size, std::uint64_t at, std::uint64_t size) {
  return at <= file_size && size <= file_size - at;
}

// The NUL-terminated string at `at` of the string table `strings`, if it ends inside the
// table and the file.
inline std::optional<std::string> string_at(const std::vector<std::uint8_t>& f, const Elf64_Shdr& strings,
                                            std::uint64_t at) {
  if (!inside(f.size(), strings.sh_offset, strings.sh_size) || at >= strings.sh_size) return std::nullopt;
  const char* begin = reinterpret_cast<const char*>(f.data() + strings.sh_offset + at);
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, strings.sh_size - at));
  if (end == nullptr) return std::nullopt;
  return std::string(begin, end);
}

// Calls visit(entry, strings) for every Entry of every section of type `type`, with the string
// table the section links to. Nothing for a file that is not a 64-bit little-endian ELF file.
template <class Entry, class Visit>
void for_each_entry(const std::vector<std::uint8_t>& f, std::uint32_t type, Visit visit) {
  if (f.size() < sizeof(Elf64_Ehdr) || std::memcmp(f.data(), ELFMAG, SELFMAG) != 0 ||
      f[EI_CLASS] != ELFCLASS64 || f[EI_DATA] != ELFDATA2LSB) {
    return;
  }
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  if (!inside(f.size(), eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr))) return;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), f.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type != type || sh.sh_link >= sections.size() || !inside(f.size(), sh.sh_offset, sh.sh_size)) {
      continue;
    }
    for (std::uint64_t n = 0; n < sh.sh_size / sizeof(Entry); ++n) {
      Entry entry;
      std::memcpy(&entry, f.data() + sh.sh_offset + n * sizeof(Entry), sizeof entry);
      if (!visit(entry, sections[sh.sh_link])) break;
    }
  }
}

}  // namespace elf_detail

// The names a shared object defines in its dynamic symbol table.
inline std::set<std::string> exported_names(const std::string& path) {
  const std::vector<std::uint8_t> f = elf_detail::read_all(path);
  std::set<std::string> names;
  elf_detail::for_each_entry<Elf64_Sym>(f, SHT_DYNSYM, [&](const Elf64_Sym& sym, const Elf64_Shdr& strings) {
    if (sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS || sym.st_name == 0) return true;
    if (auto name = elf_detail::string_at(f, strings, sym.st_name)) names.insert(*name);
    return true;
  });
  return names;
}

// The libraries a shared object names as needed in its dynamic section, in their order.
inline std::vector<std::string> needed_libraries(const std::string& path) {
  const std::vector<std::uint8_t> f = elf_detail::read_all(path);
  std::vector<std::string> names;
  elf_detail::for_each_entry<Elf64_Dyn>(f, SHT_DYNAMIC,
                                        [&](const Elf64_Dyn& entry, const Elf64_Shdr& strings) {
                                          if (entry.d_tag == DT_NULL) return false;
                                          if (entry.d_tag != DT_NEEDED) return true;
                                          if (auto name = elf_detail::string_at(f, strings, entry.d_un.d_val))
                                            names.push_back(std::move(*name));
                                          return true;
                                        });
  return names;
}

// A symbol of an ELF file's full symbol table (.symtab) that the file defines in one of its
// sections: a function, a label (no type: assembly code) or an object. A local symbol also
// names the source file it came from (the table's file entry before it). A global or weak
// one names none, since any file that saw its definition may have given the copy kept; so
// does a symbol that a link made local (hidden), which the linker lists after an unnamed file
// entry.
struct elf_symbol {
  std::string name;
  std::string file;
  std::uint64_t address = 0;
  std::uint64_t size = 0;
  unsigned type = STT_NOTYPE;
  unsigned binding = STB_LOCAL;
  bool local() const { return binding == STB_LOCAL; }
};

// The defined symbols of a file's full symbol table, in its order; nothing for a stripped
// file.
inline std::vector<elf_symbol> defined_symbols(const std::string& path) {
  const std::vector<std::uint8_t> f = elf_detail::read_all(path);
  std::vector<elf_symbol> found;
  std::string file;
  elf_detail::for_each_entry<Elf64_Sym>(f, SHT_SYMTAB, [&](const Elf64_Sym& sym, const Elf64_Shdr& strings) {
    const unsigned type = ELF64_ST_TYPE(sym.st_info);
    if (type == STT_FILE) {
      file = elf_detail::string_at(f, strings, sym.st_name).value_or("");
      return true;
    }
    if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= SHN_LORESERVE || type == STT_SECTION) return true;
    const unsigned binding = ELF64_ST_BIND(sym.st_info);
    found.push_back({elf_detail::string_at(f, strings, sym.st_name).value_or(""),
                     binding == STB_LOCAL ? file : "", sym.st_value, sym.st_size, type, binding});
    return true;
  });
  return found;
}

// The names of a file's sections, in their order.
inline std::vector<std::string> section_names(const std::string& path) {
  const std::vector<std::uint8_t> f = elf_detail::read_all(path);
  std::vector<std::string> names;
  if (f.size() < sizeof(Elf64_Ehdr) || std::memcmp(f.data(), ELFMAG, SELFMAG) != 0 ||
      f[EI_CLASS] != ELFCLASS64 || f[EI_DATA] != ELFDATA2LSB) {
    return names;
  }
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  if (eh.e_shstrndx >= eh.e_shnum ||
      !elf_detail::inside(f.size(), eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr))) {
    return names;
  }
  Elf64_Shdr strings;
  std::memcpy(&strings, f.data() + eh.e_shoff + eh.e_shstrndx * sizeof(Elf64_Shdr), sizeof strings);
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, f.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    if (auto name = elf_detail::string_at(f, strings, sh.sh_name)) names.push_back(std::move(*name));
  }
  return names;
}

// The libraries among `needed` that are a C++ runtime or {fmt} of the machine, which a bundle
// that carries its own must not need.
inline std::vector<std::string> cpp_runtimes_among(const std::vector<std::string>& needed) {
  std::vector<std::string> found;
  for (const std::string& library : needed) {
    for (const char* runtime : {"libstdc++", "libgcc_s", "libfmt"}) {
      if (library.rfind(runtime, 0) == 0) {
        found.push_back(library);
        break;
      }
    }
  }
  return found;
}

}  // namespace kv1::test
