// A loaded module file: its descriptor, its servers and their activation.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostapi/module.h"

namespace umbrafold::host {

// Thrown when a file cannot be used as a module; the message names the file
// and the reason.
class ModuleError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct ServerInfo {
  std::string className;
  std::string name;
};

class ModuleFile {
public:
  // Loads the file, checks its descriptor and calls its startup.
  static std::unique_ptr<ModuleFile> open(const std::string &path);
  // Calls shutdown and unloads the file.
  ~ModuleFile();
  ModuleFile(const ModuleFile &) = delete;
  ModuleFile &operator=(const ModuleFile &) = delete;

  const std::string &path() const { return path_; }
  const ModuleDescriptor &descriptor() const { return *descriptor_; }
  std::vector<ServerInfo> servers() const;
  bool hasServer(const std::string &className, const std::string &name) const;

  // Activates the server of that class and name; its result, or
  // AFUNC_BADAPP when the module has no such server.
  int activate(const std::string &className, const std::string &name,
               int version, GlobalFunc *global, void *local) const;

private:
  ModuleFile(std::string path, void *handle, const ModuleDescriptor *d);
  const ServerRecord *find(const std::string &className,
                           const std::string &name) const;

  std::string path_;
  void *handle_;
  const ModuleDescriptor *descriptor_;
  void *serverData_ = nullptr;
};

} // namespace umbrafold::host
