#include "posix/libzip_writer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "posix/fd_streams.h"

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
  decltype(&zip_source_free) source_free = nullptr;
  decltype(&zip_open_from_source) open_from_source = nullptr;
  decltype(&zip_discard) discard = nullptr;
  decltype(&zip_file_add) file_add = nullptr;
  decltype(&zip_strerror) strerror = nullptr;
  decltype(&zip_set_file_compression) set_file_compression = nullptr;
  decltype(&zip_file_set_mtime) file_set_mtime = nullptr;
  decltype(&zip_close) close = nullptr;
  decltype(&zip_source_function) source_function = nullptr;
  decltype(&zip_source_function_create) source_function_create = nullptr;
  bool loaded = false;
  // zlib, which libzip loads with it, to deflate a large entry in parts
  // on several threads; without it libzip deflates it on one.
  decltype(&deflateInit2_) deflate_init2 = nullptr;
  decltype(&deflate) deflate_ = nullptr;
  decltype(&deflateEnd) deflate_end = nullptr;
  decltype(&deflateBound) deflate_bound = nullptr;
  decltype(&crc32) crc = nullptr;
  decltype(&crc32_combine) crc_combine = nullptr;
  bool zlib = false;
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
    z.loaded = bind(library, "zip_error_init", z.error_init) &&
               bind(library, "zip_error_fini", z.error_fini) &&
               bind(library, "zip_error_strerror", z.error_strerror) &&
               bind(library, "zip_source_buffer_create", z.source_buffer_create) &&
               bind(library, "zip_source_free", z.source_free) &&
               bind(library, "zip_open_from_source", z.open_from_source) &&
               bind(library, "zip_discard", z.discard) && bind(library, "zip_file_add", z.file_add) &&
               bind(library, "zip_strerror", z.strerror) &&
               bind(library, "zip_set_file_compression", z.set_file_compression) &&
               bind(library, "zip_file_set_mtime", z.file_set_mtime) && bind(library, "zip_close", z.close) &&
               bind(library, "zip_source_function", z.source_function) &&
               bind(library, "zip_source_function_create", z.source_function_create);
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
      void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
      z.zlib = zlib != nullptr && bind(zlib, "deflateInit2_", z.deflate_init2) &&
               bind(zlib, "deflate", z.deflate_) && bind(zlib, "deflateEnd", z.deflate_end) &&
               bind(zlib, "deflateBound", z.deflate_bound) && bind(zlib, "crc32", z.crc) &&
               bind(zlib, "crc32_combine", z.crc_combine);
    }
    return z;
  }();
  return loaded;
}

// An entry's bytes, read from their source only when the archive is
// written, a block at a time.
struct EntrySource {
  std::unique_ptr<InputSource> data;
  std::optional<std::uint64_t> size;
  // Data deflated already: its deflated size and the text's CRC.
  bool deflated = false;
  std::uint64_t deflatedSize = 0;
  std::uint32_t crc = 0;
  std::uint64_t delivered = 0;  // bytes handed to libzip since the entry was opened
};

zip_int64_t readEntry(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* entry = static_cast<EntrySource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      entry->delivered = 0;
      return entry->data->rewind() ? 0 : -1;
    case ZIP_SOURCE_READ: {
      std::size_t got = entry->data->read(static_cast<unsigned char*>(data), length);
      entry->delivered += got;
      // A reader says 0 both at its end and on a read error: an entry whose
      // size is known and that ends short (or runs long) failed, and the
      // archive must fail with it rather than be written wrong.
      std::optional<std::uint64_t> expected =
          entry->deflated ? std::optional<std::uint64_t>(entry->deflatedSize) : entry->size;
      if (expected &&
          (entry->delivered > *expected || (got == 0 && length > 0 && entry->delivered < *expected)))
        return -1;
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return -1;
      auto* stat = static_cast<zip_stat_t*>(data);
      std::memset(stat, 0, sizeof *stat);
      // With its size told, the entry needs no zip64 header.
      if (entry->size) {
        stat->size = *entry->size;
        stat->valid = ZIP_STAT_SIZE;
      }
      // libzip copies deflated data as it is when it knows all this.
      if (entry->deflated) {
        stat->comp_size = entry->deflatedSize;
        stat->crc = entry->crc;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
      if (length < 2 * sizeof(int)) return -1;
      int codes[2] = {ZIP_ER_READ, 0};
      std::memcpy(data, codes, sizeof codes);
      return sizeof codes;
    }
    case ZIP_SOURCE_FREE:
      delete entry;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      return -1;
  }
}

// An entry's text deflated as it is written, in parts of their own, each
// ended with a full flush so that it needs nothing of the one before: one
// after another they make one deflate stream, as pigz makes them, closed
// by an empty last block. A few parts are deflated at once on threads of
// their own while the text goes on being written; finished ones go to a
// scratch file in order. The same parts whatever the threads, so the same
// text gives the same archive. Without zlib, or not to be compressed, the
// text goes to the scratch file as it is.
class DeflatingEntry : public exporting::ZipEntryStream {
 public:
  DeflatingEntry(const Libzip& z, System& system, bool compress)
      : z_(z),
        compress_(compress),
        deflate_(compress && z.zlib),
        scratch_(system.createScratchFile(system.temporaryDirectory())) {
    if (scratch_ == nullptr) {
      setFailure("cannot make a scratch file for the archive: " + system.lastFailure());
      return;
    }
    scratch_->stream().setDosLineEnds(false);
    // The text comes about five times as fast as one thread deflates it.
    threads_ = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    part_ = std::make_unique<Part>();
    if (deflate_) crc_ = static_cast<std::uint32_t>(z_.crc(0, nullptr, 0));
  }
  ~DeflatingEntry() override {
    for (std::unique_ptr<Part>& part : running_)
      if (part->worker.joinable()) part->worker.join();
  }
  DeflatingEntry(const DeflatingEntry&) = delete;
  DeflatingEntry& operator=(const DeflatingEntry&) = delete;

  bool close() override {
    if (closed_) return ok_;
    closed_ = true;
    bool written = OutputStream::close() && scratch_ != nullptr;
    if (written && deflate_) {
      if (!part_->text.empty()) start();
      while (!running_.empty()) retire();
      scratch_->stream().writeWithoutLineFeeds(std::string_view("\x03\x00", 2));  // the empty last block
    }
    ok_ = written && failure_.empty() && scratch_->stream().close();
    return ok_;
  }

  bool compress() const { return compress_; }
  bool deflated() const { return deflate_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t deflatedSize() const { return scratch_->stream().bytesWritten(); }
  std::uint32_t crc() const { return crc_; }
  const std::string& why() const { return failure_.empty() ? failure() : failure_; }
  std::unique_ptr<ScratchFile> takeScratch() { return std::move(scratch_); }
  const std::string& path() const { return scratch_->path(); }

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override {
    if (scratch_ == nullptr) {
      errorText = "no scratch file for the archive";
      return Status::kFailed;
    }
    size_ += size;
    if (!deflate_) {
      scratch_->stream().writeWithoutLineFeeds(std::string_view(data, size));
      return Status::kOk;
    }
    while (size > 0) {
      std::size_t take = std::min(size, kPart - part_->text.size());
      part_->text.append(data, take);
      data += take;
      size -= take;
      if (part_->text.size() == kPart) start();
    }
    return Status::kOk;
  }

 private:
  static constexpr std::size_t kPart = std::size_t{1} << 20;

  struct Part {
    std::string text;
    std::string deflated;
    std::uint32_t crc = 0;
    bool ok = false;
    std::thread worker;
  };

  // Deflates the part filled on a thread of its own; with enough running,
  // first writes out the oldest.
  void start() {
    if (running_.size() >= threads_) retire();
    Part* part = part_.get();
    part->worker = std::thread([this, part] { deflatePart(*part); });
    running_.push_back(std::move(part_));
    part_ = std::make_unique<Part>();
    part_->text.reserve(kPart);
  }

  void retire() {
    std::unique_ptr<Part> part = std::move(running_.front());
    running_.pop_front();
    part->worker.join();
    if (!part->ok && failure_.empty()) failure_ = "zlib could not deflate the text";
    scratch_->stream().writeWithoutLineFeeds(part->deflated);
    crc_ =
        static_cast<std::uint32_t>(z_.crc_combine(crc_, part->crc, static_cast<z_off_t>(part->text.size())));
  }

  void deflatePart(Part& part) const {
    z_stream stream{};
    part.crc = static_cast<std::uint32_t>(
        z_.crc(0, reinterpret_cast<const Bytef*>(part.text.data()), static_cast<uInt>(part.text.size())));
    // The fastest deflate: a book's text shrinks to a third with it.
    if (z_.deflate_init2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                         static_cast<int>(sizeof(z_stream))) != Z_OK)
      return;
    part.deflated.resize(z_.deflate_bound(&stream, static_cast<uLong>(part.text.size())) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(part.text.data());
    stream.avail_in = static_cast<uInt>(part.text.size());
    stream.next_out = reinterpret_cast<Bytef*>(part.deflated.data());
    stream.avail_out = static_cast<uInt>(part.deflated.size());
    int status = z_.deflate_(&stream, Z_FULL_FLUSH);
    part.ok = status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0;
    part.deflated.resize(stream.total_out);
    z_.deflate_end(&stream);
  }

  const Libzip& z_;
  bool compress_;
  bool deflate_;
  std::unique_ptr<ScratchFile> scratch_;
  unsigned threads_ = 1;
  std::unique_ptr<Part> part_;
  std::deque<std::unique_ptr<Part>> running_;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  std::string failure_;
  bool closed_ = false;
  bool ok_ = false;
};

// The archive's own file, which libzip writes through this source: the
// export's file itself, written beside its place and put there as any
// export is, or else the run's scratch file; either is removed on an
// interrupt. Given a file's name, libzip would write to a temporary file
// of its own beside it, which an interrupt during the writing would leave
// behind. The writes are gathered into large ones; libzip goes back only
// to rewrite an entry's header.
class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile() {
    if (fd_ >= 0 && !borrowed_) ::close(fd_);
  }
  // The file opened by name when the writing begins, and closed after it.
  void writeTo(std::string path) { path_ = std::move(path); }
  // An empty file opened already, left open, its offset at the archive's end.
  void writeInto(int fd) {
    fd_ = fd;
    borrowed_ = true;
  }
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  static zip_int64_t call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ArchiveFile*>(state)->take(data, length, command);
  }

 private:
  static constexpr std::size_t kGathered = std::size_t{1} << 20;

  zip_int64_t take(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      // There is nothing to read: the archive is made anew.
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_READ:
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
      case ZIP_SOURCE_FREE:  // the writer owns this
      case ZIP_SOURCE_REMOVE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) return failed(ZIP_ER_INVAL, 0);
        auto* stat = static_cast<zip_stat_t*>(data);
        std::memset(stat, 0, sizeof *stat);
        stat->size = 0;
        stat->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_BEGIN_WRITE:
        if (!borrowed_) fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) return failed(ZIP_ER_OPEN, errno);
        at_ = end_ = 0;
        gathered_.clear();
        gatheredAt_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        if (at_ != gatheredAt_ + gathered_.size() && !flush()) return -1;
        if (gathered_.empty()) gatheredAt_ = at_;
        gathered_.append(static_cast<const char*>(data), length);
        at_ += length;
        end_ = std::max(end_, at_);
        if (gathered_.size() >= kGathered && !flush()) return -1;
        return static_cast<zip_int64_t>(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        zip_source_args_seek_t seek;
        if (length < sizeof seek) return failed(ZIP_ER_INVAL, 0);
        std::memcpy(&seek, data, sizeof seek);
        zip_int64_t base = seek.whence == SEEK_SET   ? 0
                           : seek.whence == SEEK_CUR ? static_cast<zip_int64_t>(at_)
                                                     : static_cast<zip_int64_t>(end_);
        if (base + seek.offset < 0) return failed(ZIP_ER_INVAL, 0);
        at_ = static_cast<std::uint64_t>(base + seek.offset);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(at_);
      case ZIP_SOURCE_COMMIT_WRITE: {
        bool written = flush();
        if (borrowed_) {
          if (!written) return -1;
          return ::lseek(fd_, static_cast<off_t>(end_), SEEK_SET) >= 0 ? 0 : failed(ZIP_ER_WRITE, errno);
        }
        int closed = ::close(fd_);
        fd_ = -1;
        if (!written) return -1;
        return closed == 0 ? 0 : failed(ZIP_ER_WRITE, errno);
      }
      case ZIP_SOURCE_ROLLBACK_WRITE:
        if (fd_ >= 0 && !borrowed_) ::close(fd_);
        if (!borrowed_) fd_ = -1;
        gathered_.clear();
        return 0;
      case ZIP_SOURCE_ERROR: {
        if (length < 2 * sizeof(int)) return -1;
        int codes[2] = {error_, systemError_};
        std::memcpy(data, codes, sizeof codes);
        return sizeof codes;
      }
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
      default:
        return failed(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  // Writes what is gathered where it belongs.
  bool flush() {
    std::size_t done = 0;
    while (done < gathered_.size()) {
      ssize_t wrote = ::pwrite(fd_, gathered_.data() + done, gathered_.size() - done,
                               static_cast<off_t>(gatheredAt_ + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        failed(ZIP_ER_WRITE, wrote < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<std::size_t>(wrote);
    }
    gathered_.clear();
    gatheredAt_ = at_;
    return true;
  }

  zip_int64_t failed(int error, int systemError) {
    error_ = error;
    systemError_ = systemError;
    return -1;
  }

  std::string path_;
  int fd_ = -1;
  bool borrowed_ = false;  // fd_ is the export's, not to be closed here
  std::uint64_t at_ = 0;   // where the next write goes
  std::uint64_t end_ = 0;  // the size written so far
  std::string gathered_;   // writes from gatheredAt_ on, not yet in the file
  std::uint64_t gatheredAt_ = 0;
  int error_ = 0;
  int systemError_ = 0;
};

// The archive is written by libzip on zip_close, each entry read from
// where it is kept only then: into the export's file when that is an
// empty file of its own (as it is beside the export's place, whatever the
// file system), so that putting it in place is a rename; otherwise (a
// pipe, a device) to a scratch file, then copied to the output a block at
// a time.
class LibzipWriter : public exporting::ZipWriter {
 public:
  LibzipWriter(const Libzip& z, System& system) : z_(z), system_(system) {
    // zip_open_from_source's tables the loading filled already.
    file_ = std::make_unique<ArchiveFile>();
    zip_error_t error;
    z_.error_init(&error);
    zip_source_t* source = z_.source_function_create(ArchiveFile::call, file_.get(), &error);
    archive_ = source == nullptr ? nullptr : z_.open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive_ == nullptr) {
      if (source != nullptr) z_.source_free(source);
      failure_ = std::string("the zip library could not start an archive: ") + z_.error_strerror(&error);
    }
    z_.error_fini(&error);
  }
  ~LibzipWriter() override {
    if (archive_ != nullptr) z_.discard(archive_);
  }
  LibzipWriter(const LibzipWriter&) = delete;
  LibzipWriter& operator=(const LibzipWriter&) = delete;

  bool add(const std::string& name, std::string data, bool compress) override {
    auto* state = new EntrySource{std::make_unique<MemoryInputSource>(std::move(data)), std::nullopt};
    state->size = state->data->size();
    return addSource(name, state, compress);
  }

  std::unique_ptr<exporting::ZipEntryStream> entryStream(bool compress) override {
    return std::make_unique<DeflatingEntry>(z_, system_, compress);
  }

  bool addWritten(const std::string& name, std::unique_ptr<exporting::ZipEntryStream> written) override {
    auto* entry = dynamic_cast<DeflatingEntry*>(written.get());
    if (entry == nullptr) return ZipWriter::addWritten(name, std::move(written));
    if (!entry->close()) {
      if (failure_.empty()) failure_ = "cannot keep the text for the archive: " + entry->why();
      return false;
    }
    std::unique_ptr<InputSource> data = system_.openInput(entry->path());
    if (data == nullptr) {
      if (failure_.empty()) failure_ = "cannot read back the text kept for the archive";
      return false;
    }
    auto* state = new EntrySource{std::move(data), entry->size()};
    if (entry->deflated()) {
      state->deflated = true;
      state->deflatedSize = entry->deflatedSize();
      state->crc = entry->crc();
    }
    kept_.push_back(entry->takeScratch());
    return addSource(name, state, entry->compress());
  }

  bool finish(std::string& archive, std::string& reason) override {
    StringOutputStream out(false);
    if (!finishTo(out, reason)) return false;
    archive = out.contents();
    return true;
  }

  bool finishTo(OutputStream& out, std::string& reason) override {
    if (archive_ == nullptr || !failure_.empty()) {
      reason = failure_.empty() ? "the zip library could not start an archive" : failure_;
      return false;
    }
    auto* file = dynamic_cast<FdOutputStream*>(&out);
    int fd = file == nullptr ? -1 : file->emptyFileDescriptor();
    if (fd >= 0) {
      file_->writeInto(fd);
    } else {
      scratch_ = system_.createScratchFile(system_.temporaryDirectory());
      if (scratch_ == nullptr) {
        reason = "cannot make a scratch file for the archive: " + system_.lastFailure();
        return false;
      }
      file_->writeTo(scratch_->path());
    }
    if (z_.close(archive_) != 0) {
      reason = z_.strerror(archive_);
      return false;
    }
    archive_ = nullptr;
    kept_.clear();
    if (fd >= 0) return true;
    std::unique_ptr<InputSource> made = system_.openInput(scratch_->path());
    if (made == nullptr) {
      reason = "cannot read back the archive made: " + system_.lastFailure();
      return false;
    }
    unsigned char block[1 << 16];
    for (std::size_t got; (got = made->read(block, sizeof block)) > 0;)
      out.writeWithoutLineFeeds(std::string_view(reinterpret_cast<const char*>(block), got));
    return true;
  }

 private:
  // Adds the entry read from state (which the archive then owns).
  bool addSource(const std::string& name, EntrySource* state, bool compress) {
    if (archive_ == nullptr || !failure_.empty()) {
      delete state;
      return false;
    }
    zip_source_t* entry = z_.source_function(archive_, readEntry, state);
    if (entry == nullptr) delete state;
    zip_int64_t index = entry == nullptr ? -1 : z_.file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (entry != nullptr) z_.source_free(entry);  // frees state too
      failure_ = z_.strerror(archive_);
      return false;
    }
    auto at = static_cast<zip_uint64_t>(index);
    // The fastest deflate, as the large entries have it. A fixed time, so
    // that the same text gives the same archive.
    if (z_.set_file_compression(archive_, at, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 1 : 0) !=
            0 ||
        z_.file_set_mtime(archive_, at, 946684800, 0) != 0) {
      failure_ = z_.strerror(archive_);
      return false;
    }
    return true;
  }

  const Libzip& z_;
  System& system_;
  std::vector<std::unique_ptr<ScratchFile>> kept_;  // the written entries, till the archive is made
  std::unique_ptr<ScratchFile> scratch_;
  std::unique_ptr<ArchiveFile> file_;  // what archive_ writes through, dropped after it
  zip_t* archive_ = nullptr;
  std::string failure_;
};

}  // namespace

std::unique_ptr<exporting::ZipWriter> makeLibzipWriter(System& system) {
  const Libzip& z = libzip();
  if (!z.loaded) return exporting::makeStoredZipWriter();
  return std::make_unique<LibzipWriter>(z, system);
}

}  // namespace icaddlint
