// SPDX-License-Identifier: MIT
#include "host/recorders/video/video_module.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#ifndef KELMORI_VIDEO_MODULE_DIR
#error "KELMORI_VIDEO_MODULE_DIR: the module's install folder relative to the program's"
#endif

namespace kelmori {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleName = "kelmori-video.so";
constexpr const char* kFactoryName = "kelmori_create_video_sink_v3";

// The module and FFmpeg's libraries map a few hundred megabytes of address space. The loader
// says only that a segment could not be mapped; under a limit on the address space that is
// memory running out, which the recorder says as such.
bool address_space_ran_out(const std::string& why) {
  rlimit limit{};
  return why.find("failed to map segment") != std::string::npos &&
         getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

VideoModule::Factory load_factory() {
  std::error_code error;
  const fs::path program_folder = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) throw std::runtime_error("cannot tell where the program lies: " + error.message());
  const fs::path beside = program_folder / kModuleName;
  const fs::path installed = (program_folder / KELMORI_VIDEO_MODULE_DIR).lexically_normal();
  for (const fs::path& candidate : {beside, installed / kModuleName}) {
    if (!fs::is_regular_file(candidate, error)) continue;
    // The first module found is the one: a module that is there but does not load is an
    // error to report, not a reason to try another.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const std::string why = dlerror();
      if (address_space_ran_out(why)) throw std::bad_alloc();
      throw std::runtime_error("cannot load " + candidate.string() + ": " + why);
    }
    void* factory = dlsym(module, kFactoryName);
    if (factory == nullptr) {
      throw std::runtime_error(candidate.string() +
                               " is not the video module of this version of the program");
    }
    return reinterpret_cast<VideoModule::Factory>(factory);
  }
  // Debian ships the module in a package of its own, so that playing needs no FFmpeg.
  throw std::runtime_error(std::string("video recording needs ") + kModuleName +
                           ", which is neither next to the program nor in " + installed.string() +
                           " (on Debian, the package kelmori-video adds it)");
}

}  // namespace

VideoModule& VideoModule::load() {
  static VideoModule module(load_factory());
  return module;
}

std::unique_ptr<VideoSink> VideoModule::open(const std::string& path,
                                             const VideoSettings& settings) const {
  return std::unique_ptr<VideoSink>(m_factory(path.c_str(), &settings));
}

}  // namespace kelmori
