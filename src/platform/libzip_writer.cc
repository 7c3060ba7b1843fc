#include "platform/libzip_writer.h"

#include <dlfcn.h>
#include <zip.h>

#include <list>
#include <string>

namespace icaddlint {

namespace {

// libzip is loaded the first time an EPUB is made, not when the program
// starts: with the libraries it needs it is larger than the program, and a
// run that makes no EPUB should neither wait for it nor need it.
struct Libzip {
  decltype(&zip_error_init) error_init = nullptr;
  decltype(&zip_error_fini) error_fini = nullptr;
  decltype(&zip_error_strerror) error_strerror = nullptr;
  decltype(&zip_source_buffer_create) source_buffer_create = nullptr;
  decltype(&zip_source_keep) source_keep = nullptr;
  decltype(&zip_source_free) source_free = nullptr;
  decltype(&zip_source_buffer) source_buffer = nullptr;
  decltype(&zip_source_open) source_open = nullptr;
  decltype(&zip_source_read) source_read = nullptr;
  decltype(&zip_source_close) source_close = nullptr;
  decltype(&zip_source_error) source_error = nullptr;
  decltype(&zip_open_from_source) open_from_source = nullptr;
  decltype(&zip_discard) discard = nullptr;
  decltype(&zip_file_add) file_add = nullptr;
  decltype(&zip_strerror) strerror = nullptr;
  decltype(&zip_set_file_compression) set_file_compression = nullptr;
  decltype(&zip_file_set_mtime) file_set_mtime = nullptr;
  decltype(&zip_close) close = nullptr;
  bool loaded = false;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const Libzip& libzip() {
  static const Libzip loaded = [] {
    Libzip z;
    void* library = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) library = dlopen("libzip.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return z;
    z.loaded = bind(library, "zip_error_init", z.error_init) && bind(library, "zip_error_fini", z.error_fini) &&
               bind(library, "zip_error_strerror", z.error_strerror) &&
               bind(library, "zip_source_buffer_create", z.source_buffer_create) &&
               bind(library, "zip_source_keep", z.source_keep) && bind(library, "zip_source_free", z.source_free) &&
               bind(library, "zip_source_buffer", z.source_buffer) && bind(library, "zip_source_open", z.source_open) &&
               bind(library, "zip_source_read", z.source_read) && bind(library, "zip_source_close", z.source_close) &&
               bind(library, "zip_source_error", z.source_error) &&
               bind(library, "zip_open_from_source", z.open_from_source) && bind(library, "zip_discard", z.discard) &&
               bind(library, "zip_file_add", z.file_add) && bind(library, "zip_strerror", z.strerror) &&
               bind(library, "zip_set_file_compression", z.set_file_compression) &&
               bind(library, "zip_file_set_mtime", z.file_set_mtime) && bind(library, "zip_close", z.close);
    // zip_open_from_source fills two static tables of what a source must
    // support on its first call, one after the other and unguarded: two
    // threads making their first EPUB at once could see the second still
    // empty and get a read-only archive. One archive opened here, once,
    // fills them before any worker can race on them.
    if (z.loaded) {
      zip_error_t error;
      z.error_init(&error);
      zip_source_t* source = z.source_buffer_create(nullptr, 0, 0, &error);
      zip_t* archive = source == nullptr ? nullptr : z.open_from_source(source, ZIP_TRUNCATE, &error);
      if (archive != nullptr) z.discard(archive);  // frees the source too
      else if (source != nullptr) z.source_free(source);
      z.error_fini(&error);
    }
    return z;
  }();
  return loaded;
}

// Every entry is written on zip_close, from memory held till then; the
// archive itself is made in memory too, to be written where the run wants.
class LibzipWriter : public exporting::ZipWriter {
 public:
  explicit LibzipWriter(const Libzip& z) : z_(z) {
    zip_error_t error;
    z_.error_init(&error);
    source_ = z_.source_buffer_create(nullptr, 0, 0, &error);
    if (source_ != nullptr) {
      z_.source_keep(source_);
      archive_ = z_.open_from_source(source_, ZIP_TRUNCATE, &error);
      // On failure the reference the archive would have taken is still ours.
      if (archive_ == nullptr) z_.source_free(source_);
    }
    if (archive_ == nullptr) failure_ = std::string("the zip library could not start an archive: ") + z_.error_strerror(&error);
    z_.error_fini(&error);
  }
  ~LibzipWriter() override {
    if (archive_ != nullptr) z_.discard(archive_);
    if (source_ != nullptr) z_.source_free(source_);
  }
  LibzipWriter(const LibzipWriter&) = delete;
  LibzipWriter& operator=(const LibzipWriter&) = delete;

  bool add(const std::string& name, std::string data, bool compress) override {
    if (archive_ == nullptr) return false;
    const std::string& kept = data_.emplace_back(std::move(data));
    zip_source_t* entry = z_.source_buffer(archive_, kept.data(), kept.size(), 0);
    zip_int64_t index = entry == nullptr ? -1 : z_.file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (entry != nullptr) z_.source_free(entry);
      failure_ = z_.strerror(archive_);
      return false;
    }
    auto at = static_cast<zip_uint64_t>(index);
    // The fastest deflate: a book's text shrinks to a third with it, and a
    // harder one would take longer than the rest of the export. A fixed
    // time, so that the same text gives the same archive.
    if (z_.set_file_compression(archive_, at, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 1 : 0) != 0 ||
        z_.file_set_mtime(archive_, at, 946684800, 0) != 0) {
      failure_ = z_.strerror(archive_);
      return false;
    }
    return true;
  }

  bool finish(std::string& archive, std::string& reason) override {
    if (archive_ == nullptr || !failure_.empty()) {
      reason = failure_.empty() ? "the zip library could not start an archive" : failure_;
      return false;
    }
    if (z_.close(archive_) != 0) {
      reason = z_.strerror(archive_);
      return false;
    }
    archive_ = nullptr;
    data_.clear();
    if (z_.source_open(source_) != 0) {
      reason = z_.error_strerror(z_.source_error(source_));
      return false;
    }
    archive.clear();
    char block[1 << 16];
    for (zip_int64_t got; (got = z_.source_read(source_, block, sizeof block)) > 0;)
      archive.append(block, static_cast<std::size_t>(got));
    z_.source_close(source_);
    return true;
  }

 private:
  const Libzip& z_;
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::list<std::string> data_;  // kept in place until the archive is closed
  std::string failure_;
};

}  // namespace

std::unique_ptr<exporting::ZipWriter> makeLibzipWriter() {
  const Libzip& z = libzip();
  if (!z.loaded) return exporting::makeStoredZipWriter();
  return std::make_unique<LibzipWriter>(z);
}

}  // namespace icaddlint
