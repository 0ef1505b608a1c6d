// Files that only this user can read and that survive a power cut. Failures carry the system's text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pos::platform {

// Creates the folder and its missing parents; an existing one is left as it is.
void create_private_folder(const std::filesystem::path& folder);

// None when the file does not exist. Fails when it is longer than `max_bytes`.
std::optional<std::string> read_file(const std::filesystem::path& file, std::size_t max_bytes = SIZE_MAX);

// Like `read_file`, but a missing file is a failure too.
std::string read_existing_file(const std::filesystem::path& file);

std::uint64_t file_size(const std::filesystem::path& file);

// A missing file is no failure.
void remove_file(const std::filesystem::path& file);

// A file that is written piece by piece. Creating it empties an existing one.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path file);
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();

  void write(std::string_view bytes);
  // Returns once all that was written is on the disk.
  void flush();

 private:
  std::filesystem::path file_;
  int descriptor_;
};

// Replaces the content, and returns once it is on the disk. A crash can leave part of it.
void write_file(const std::filesystem::path& file, std::string_view bytes);

// Puts `from` in the place of `to` in one step, and returns once that is on the disk.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the file, whole or not at all, unless it exists.
void create_file_once(const std::filesystem::path& file, std::string_view bytes);

// Returns once the file, or the folder's list of names, is on the disk.
void flush_to_disk(const std::filesystem::path& path);

// The system's reason why nothing can be made or changed in the folder, such as "No space left on device"
// or "Read-only file system"; none when the folder shows no reason.
std::optional<std::string> why_folder_refuses_writes(const std::filesystem::path& folder);

}  // namespace pos::platform
