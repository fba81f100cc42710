/*
 * Loads a module file, finds its descriptor and gives access to the servers in its table.
 * ModuleFile::open checks the bytes before dlopen runs, then the descriptor, and calls startup
 * last. What startup returns is kept in serverData_ and handed to each activation and to shutdown.
 * The descriptor and its records live in the loaded image, so they are valid only while the
 * ModuleFile exists.
 */
#include "host/loader/module_file.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

#include "host/io/whole_file.h"
#include "host/loader/elf_check.h"

namespace umbrafold::host {

namespace {

// Being [[noreturn]], it lets fileBytes end in a catch block without a return value.
[[noreturn]] void refuse(const std::string &path, const std::string &why) {
  throw ModuleError("cannot load module '" + path + "': " + why);
}

// More than any module of plug-ins takes; a larger file is no module.
constexpr std::size_t kMaxModuleBytes = std::size_t(1) << 30;

std::vector<uint8_t> fileBytes(const std::string &path) {
  try {
    return readWholeFile(path, kMaxModuleBytes, Pipes::Refused);
  } catch (const WholeFileError &e) {
    if (e.kind() == WholeFileError::Kind::NotAFile)
      refuse(path, "not a regular file");
    refuse(path, e.kind() == WholeFileError::Kind::CannotOpen
                     ? "cannot open it (" + e.reason() + ")"
                     : std::string(e.what()));
  }
}

// More records than any module has: a table without its end record stops
// here rather than running off into memory.
constexpr int maxServers = 4096;

} // namespace

std::unique_ptr<ModuleFile> ModuleFile::open(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    refuse(path, "no such file");
  if (!S_ISREG(info.st_mode))
    refuse(path, "not a regular file");
  // The bytes are freed as soon as the check is done; problem owns its text and does not refer to
  // them.
  if (auto problem = elfLibraryProblem(fileBytes(path)))
    refuse(path, "not a loadable module (" + *problem + ")");
  // A path without a slash would make dlopen search the library path.
  std::string loadPath =
      path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL keeps
  // one module's symbols from serving libraries loaded later.
  void *handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *err = dlerror();
    refuse(path, std::string("not a loadable module (") +
                     (err ? err : "unknown error") + ")");
  }
  auto *d = static_cast<const ModuleDescriptor *>(
      dlsym(handle, MOD_DESCRIPTOR_SYMBOL));
  // Until a ModuleFile owns the handle, each refusal must close it first. fail does not return,
  // since refuse throws, so the tests below may rely on those before them.
  auto fail = [&](const std::string &why) {
    dlclose(handle);
    refuse(path, why);
  };
  if (!d)
    fail("it has no module descriptor");
  if (d->sysSync != MOD_SYSSYNC)
    fail("wrong sync word in its descriptor");
  if (d->sysVersion != MOD_SYSVER)
    fail("unsupported descriptor version " + std::to_string(d->sysVersion));
  if (!d->serverDefs)
    fail("its descriptor lists no servers");
  // From here the destructor closes the handle, so calling fail after this point would close it
  // twice.
  std::unique_ptr<ModuleFile> module(new ModuleFile(path, handle, d));
  if (d->startup)
    module->serverData_ = d->startup();
  return module;
}

ModuleFile::ModuleFile(std::string path, void *handle,
                       const ModuleDescriptor *d)
    : path_(std::move(path)), handle_(handle), descriptor_(d) {}

ModuleFile::~ModuleFile() {
  // Runs before dlclose, which may unmap the code of shutdown and the descriptor itself.
  if (descriptor_->shutdown)
    descriptor_->shutdown(serverData_);
  dlclose(handle_);
}

// The names are copied, so the list stays usable after the module is unloaded. A null className
// ends the table; a null name is listed as an empty string.
std::vector<ServerInfo> ModuleFile::servers() const {
  std::vector<ServerInfo> list;
  const ServerRecord *r = descriptor_->serverDefs;
  for (int i = 0; i < maxServers && r[i].className; ++i)
    list.push_back({r[i].className, r[i].name ? r[i].name : ""});
  return list;
}

// The first match wins. A record with a null name is passed over, even when an empty name is asked
// for.
const ServerRecord *ModuleFile::find(const std::string &className,
                                     const std::string &name) const {
  const ServerRecord *r = descriptor_->serverDefs;
  for (int i = 0; i < maxServers && r[i].className; ++i)
    if (className == r[i].className && r[i].name && name == r[i].name)
      return &r[i];
  return nullptr;
}

bool ModuleFile::hasServer(const std::string &className,
                           const std::string &name) const {
  return find(className, name) != nullptr;
}

int ModuleFile::activate(const std::string &className, const std::string &name,
                         int version, GlobalFunc *global, void *local) const {
  const ServerRecord *r = find(className, name);
  // A record without an activate function gives the same result as a missing server.
  if (!r || !r->activate)
    return AFUNC_BADAPP;
  return r->activate(version, global, local, serverData_);
}

} // namespace umbrafold::host
