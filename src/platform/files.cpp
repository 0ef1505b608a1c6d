/*
 * Wraps the system's file calls so that a failure becomes an Error with the text for errno, which
 * must therefore survive from the failed call to require_success. Lasting writes go through
 * OutputFile and fsync. Putting a file in place by rename or link is followed by a flush of its
 * folder, because the new name is part of the folder and not of the file.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/uuid.h"
#include "platform/descriptor.h"

namespace pos::platform {

void create_private_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  // Ends the recursion: for the relative path a/b the parents are a and then the empty path.
  if (folder.empty() || std::filesystem::is_directory(folder, ignored)) return;
  create_private_folder(folder.parent_path());
  const bool created = ::mkdir(folder.c_str(), 0700) == 0;
  // EEXIST is accepted when a folder is there by now, as when another process made it after the
  // check above.
  require_success(created || (errno == EEXIST && std::filesystem::is_directory(folder, ignored)), folder);
}

std::optional<std::string> read_file(const std::filesystem::path& file, std::size_t max_bytes) {
  const Descriptor input(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.is_open() && errno == ENOENT) return std::nullopt;
  require_success(input.is_open(), file);
  std::string bytes;
  for (char block[65536];;) {
    // A read that a signal interrupts is repeated and does not count as a failure.
    const auto count = TEMP_FAILURE_RETRY(::read(input.get(), block, sizeof block));
    require_success(count >= 0, file);
    if (count == 0) return bytes;
    bytes.append(block, count);
    // Checked after each block, so memory exceeds the limit by one block at most. With a limit of
    // 100, a file of 100 bytes passes and one of 101 fails.
    if (bytes.size() > max_bytes) throw Error("File too large: " + file.string());
  }
}

std::string read_existing_file(const std::filesystem::path& file) {
  auto bytes = read_file(file);
  // A missing file makes read_file return none without an error, so errno is set by hand to give
  // require_success its text.
  errno = ENOENT;
  require_success(bytes.has_value(), file);
  return std::move(*bytes);
}

std::uint64_t file_size(const std::filesystem::path& file) {
  struct stat facts {};
  require_success(::stat(file.c_str(), &facts) == 0, file);
  return facts.st_size;
}

void remove_file(const std::filesystem::path& file) {
  require_success(::unlink(file.c_str()) == 0 || errno == ENOENT, file);
}

OutputFile::OutputFile(std::filesystem::path file)
    : file_(std::move(file)),
      descriptor_(::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  require_success(descriptor_ >= 0, file_);
}

OutputFile::~OutputFile() {
  ::close(descriptor_);
}

void OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto count = TEMP_FAILURE_RETRY(::write(descriptor_, bytes.data(), bytes.size()));
    require_success(count >= 0, file_);
    // A write may take only part: if 4 of 10 bytes are accepted, the loop goes on with the other
    // 6.
    bytes.remove_prefix(count);
  }
}

void OutputFile::flush() {
  require_success(::fsync(descriptor_) == 0, file_);
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  OutputFile output(file);
  output.write(bytes);
  output.flush();
}

// Only the folder is flushed here, so the content of `from` must have been flushed before, as
// write_file does. Both paths must be on one file system, or rename fails.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  require_success(::rename(from.c_str(), to.c_str()) == 0, to);
  flush_to_disk(to.parent_path());
}

void create_file_once(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path draft = file.string() + "." + new_uuid();
  write_file(draft, bytes);
  // link never replaces an existing name, as rename would, so a file that is already there keeps
  // its content and counts as success.
  const bool in_place = ::link(draft.c_str(), file.c_str()) == 0 || errno == EEXIST;
  // Saved because unlink may overwrite errno before require_success reads it.
  const int link_error = errno;
  ::unlink(draft.c_str());
  errno = link_error;
  require_success(in_place, file);
  flush_to_disk(file.parent_path());
}

void flush_to_disk(const std::filesystem::path& path) {
  const Descriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  require_success(opened.is_open() && ::fsync(opened.get()) == 0, path);
}

std::optional<std::string> why_folder_refuses_writes(const std::filesystem::path& folder) {
  struct statvfs disk {};
  int reason = 0;
  if (::statvfs(folder.c_str(), &disk) != 0) {
    reason = errno;
  } else if ((disk.f_flag & ST_RDONLY) != 0) {
    // Tested before free space, so a read-only disk that is also full is reported as read-only.
    reason = EROFS;
  } else if (disk.f_bavail == 0 || (disk.f_files > 0 && disk.f_favail == 0)) {
    reason = ENOSPC;  // no room, or no file can be made (f_files is 0 where the disk does not count them)
  } else if (::access(folder.c_str(), W_OK) != 0) {
    reason = errno;
  }
  if (reason == 0) return std::nullopt;
  return std::generic_category().message(reason);
}

}  // namespace pos::platform
