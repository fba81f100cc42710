/*
 * Checks the bytes of an ELF library without mapping them, and gives the first problem found as
 * text. elfLibraryProblem goes from the file header to the program headers, then to the dynamic
 * section and last to the section headers. Each table is copied out by records, which tests its
 * range first, so later steps work on complete copies.
 */
#include "host/loader/elf_check.h"

#include <elf.h>

#include <cstring>
#include <vector>

namespace umbrafold::host {

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "the host knows no ELF machine code for this processor"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// True when [offset, offset + length) lies inside a file of size bytes.
bool inside(uint64_t offset, uint64_t length, uint64_t size) {
  // Subtracting after the first test avoids a sum that could wrap: offset 2^64 - 8 with length 16
  // would add up to 8 and seem to fit. An empty range at the very end of the file passes.
  return offset <= size && length <= size - offset;
}

// The count records of type T at offset, or nothing when they do not fit.
template <class T>
std::optional<std::vector<T>> records(std::span<const uint8_t> file,
                                      uint64_t offset, uint64_t count) {
  // Bounding count first keeps the product below from overflowing and the vector from growing
  // larger than the file.
  if (count > file.size() / sizeof(T) ||
      !inside(offset, count * sizeof(T), file.size()))
    return std::nullopt;
  // Copied rather than cast in place, since an offset from the file need not be aligned for T.
  std::vector<T> out(count);
  if (count > 0)
    std::memcpy(out.data(), file.data() + offset, count * sizeof(T));
  return out;
}

// The loaded segment that holds address in its file part, if any.
const Elf64_Phdr *segmentAt(const std::vector<Elf64_Phdr> &segments,
                            uint64_t address, uint64_t length) {
  // Testing address against p_vaddr first keeps the subtraction from wrapping. Only p_filesz
  // counts, so an address in the zero-filled tail of a segment is not found. The result points
  // into segments and lives no longer than that vector.
  for (const Elf64_Phdr &p : segments)
    if (p.p_type == PT_LOAD && address >= p.p_vaddr &&
        inside(address - p.p_vaddr, length, p.p_filesz))
      return &p;
  return nullptr;
}

std::optional<std::string>
dynamicProblem(std::span<const uint8_t> file,
               const std::vector<Elf64_Phdr> &segments,
               const Elf64_Phdr &dynamic) {
  auto entries = records<Elf64_Dyn>(file, dynamic.p_offset,
                                    dynamic.p_filesz / sizeof(Elf64_Dyn));
  if (!entries)
    return "its dynamic section lies past the end of the file";
  uint64_t strings = 0, stringsSize = 0, symbols = 0;
  bool ended = false;
  // Entries after DT_NULL are ignored, and of a repeated tag the last one counts.
  for (const Elf64_Dyn &d : *entries) {
    if (d.d_tag == DT_NULL) {
      ended = true;
      break;
    }
    if (d.d_tag == DT_STRTAB)
      strings = d.d_un.d_ptr;
    else if (d.d_tag == DT_STRSZ)
      stringsSize = d.d_un.d_val;
    else if (d.d_tag == DT_SYMTAB)
      symbols = d.d_un.d_ptr;
  }
  if (!ended)
    return "its dynamic section has no end";
  if (!strings || !symbols)
    return "it has no dynamic symbol table";
  // Both values are memory addresses, not file offsets, hence the search through the segments. The
  // string table is tested over its stated size; the symbol table has no count in these entries,
  // so only its first record is tested.
  if (!segmentAt(segments, strings, stringsSize) ||
      !segmentAt(segments, symbols, sizeof(Elf64_Sym)))
    return "its dynamic symbols lie past the end of the file";
  return std::nullopt;
}

std::optional<std::string> sectionProblem(std::span<const uint8_t> file,
                                          const Elf64_Ehdr &header) {
  if (header.e_shnum == 0)
    return std::nullopt; // section headers are optional for loading
  if (header.e_shentsize != sizeof(Elf64_Shdr))
    return "its section headers have an unknown size";
  auto sections = records<Elf64_Shdr>(file, header.e_shoff, header.e_shnum);
  if (!sections)
    return "its section headers lie past the end of the file";
  bool dynamicSymbols = false;
  for (const Elf64_Shdr &s : *sections) {
    // A SHT_NOBITS section, such as .bss, takes no room in the file, so its size may rightly
    // exceed what the file holds.
    if (s.sh_type != SHT_NOBITS && !inside(s.sh_offset, s.sh_size, file.size()))
      return "a section lies past the end of the file (is it cut short?)";
    dynamicSymbols |= s.sh_type == SHT_DYNSYM;
  }
  if (!dynamicSymbols)
    return "it has no dynamic symbol section";
  return std::nullopt;
}

} // namespace

std::optional<std::string> elfLibraryProblem(std::span<const uint8_t> file) {
  Elf64_Ehdr header;
  if (file.size() < sizeof header ||
      std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  std::memcpy(&header, file.data(), sizeof header);
  // The byte order is tested before e_machine is read: in the other order the value 62 of
  // EM_X86_64 would appear as 15872.
  if (header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != kByteOrder || header.e_machine != kMachine)
    return "built for another kind of machine";
  if (header.e_ident[EI_VERSION] != EV_CURRENT)
    return "an unknown ELF version";
  if (header.e_type != ET_DYN)
    return "not a shared library";
  // records steps by sizeof(Elf64_Phdr), so a table with another entry size would be read out of
  // step.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
    return "its program headers are missing or of an unknown size";
  auto segments = records<Elf64_Phdr>(file, header.e_phoff, header.e_phnum);
  if (!segments)
    return "its program headers lie past the end of the file";
  const Elf64_Phdr *dynamic = nullptr;
  bool loads = false;
  for (const Elf64_Phdr &p : *segments) {
    if (p.p_type == PT_LOAD) {
      loads = true;
      if (!inside(p.p_offset, p.p_filesz, file.size()))
        return "a segment it loads lies past the end of the file (is it cut "
               "short?)";
      // The opposite case is normal: the loader fills the memory beyond p_filesz with zeros.
      if (p.p_filesz > p.p_memsz)
        return "a segment it loads is larger in the file than in memory";
    }
    if (p.p_type == PT_DYNAMIC)
      dynamic = &p;
  }
  if (!loads)
    return "it loads no segment";
  if (!dynamic)
    return "it has no dynamic section";
  // Comes after the loop because segmentAt compares addresses with p_filesz only, and relies on
  // each loaded segment having been found inside the file.
  if (auto problem = dynamicProblem(file, *segments, *dynamic))
    return problem;
  return sectionProblem(file, header);
}

} // namespace umbrafold::host
