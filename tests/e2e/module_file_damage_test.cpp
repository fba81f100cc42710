// Damaged module files are refused with their name and the reason before
// the dynamic loader maps them; a file cut short would otherwise crash the
// host with a bus error inside the loader.
#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "host/loader/elf_check.h"
#include "host/loader/module_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;

// Feeds cut and patched copies of the built module to the ELF check and to the loader. The first
// test runs elfLibraryProblem on bytes in memory, where nullopt means no problem was found; the
// second writes each damaged copy to disk and expects ModuleFile::open to throw. The built file
// itself is only read.
std::vector<uint8_t> moduleBytes() {
  return fileBytes(UMBRAFOLD_DEFAULT_MODULE);
}

TEST(ModuleFileDamage, TheBuiltModulePassesAndEveryCutIsFound) {
  const std::vector<uint8_t> module = moduleBytes();
  ASSERT_GT(module.size(), 4096u);
  EXPECT_EQ(elfLibraryProblem(module), std::nullopt);
  // Limits the loop to at most 211 lengths whatever the file size, and the + 1 keeps the step
  // above zero. For 100000 bytes the step is 474, giving lengths 0, 474 and so on up to 99540.
  const size_t step = module.size() / 211 + 1;
  for (size_t size = 0; size < module.size(); size += step)
    EXPECT_NE(elfLibraryProblem({module.data(), size}), std::nullopt) << size;
  // The stepped loop can miss the smallest cut, a single lost byte, so it is tried separately.
  EXPECT_NE(elfLibraryProblem({module.data(), module.size() - 1}),
            std::nullopt);
}

TEST(ModuleFileDamage, DamagedFilesAreRefusedWithNameAndReason) {
  const std::vector<uint8_t> module = moduleBytes();
  Elf64_Ehdr header;
  std::memcpy(&header, module.data(), sizeof header);
  // Each call patches a fresh copy, so the damages do not add up. The size must match the width of
  // the header field.
  auto patched = [&](size_t offset, const void *value, size_t size) {
    std::vector<uint8_t> bytes = module;
    std::memcpy(bytes.data() + offset, value, size);
    return bytes;
  };
  const uint16_t otherMachine = EM_ARM;
  // As e_phoff this puts the program header table 4096 bytes beyond the end of the file.
  const uint64_t farAway = module.size() + 4096;
  const uint16_t executable = ET_EXEC;
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *reason;
  } cases[] = {
      {"first4k.p", {module.begin(), module.begin() + 4096}, "past the end"},
      {"half.p",
       {module.begin(), module.begin() + long(module.size() / 2)},
       "past the end"},
      {"arm.p", patched(offsetof(Elf64_Ehdr, e_machine), &otherMachine, 2),
       "another kind of machine"},
      {"headers.p", patched(offsetof(Elf64_Ehdr, e_phoff), &farAway, 8),
       "program headers"},
      {"exec.p", patched(offsetof(Elf64_Ehdr, e_type), &executable, 2),
       "not a shared library"},
      {"text.p", {'h', 'e', 'l', 'l', 'o'}, "not an ELF file"},
  };
  const fs::path dir = fs::temp_directory_path() /
                       ("umbrafold-damaged-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto &c : cases) {
    const fs::path file = dir / c.name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before open reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(c.bytes.data()),
               std::streamsize(c.bytes.size()));
    try {
      ModuleFile::open(file.string());
      ADD_FAILURE() << c.name << " loaded";
    } catch (const ModuleError &e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
  fs::remove_all(dir);
}

} // namespace
} // namespace umbrafold::host
