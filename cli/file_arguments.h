// File arguments where "-" stands for standard input or output, as scripts expect. The
// program's file code works on files by name (it seeks, and checks sizes), so the stream
// passes through a private temporary file, deleted however the command ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestravuna::cli {

inline bool IsStandardStream(std::string_view argument) { return argument == "-"; }

// A file the command reads.
class InputFileArgument {
 public:
  // For "-", copies standard input whole into the private temporary directory.
  explicit InputFileArgument(std::string_view argument);
  ~InputFileArgument();
  InputFileArgument(const InputFileArgument&) = delete;
  InputFileArgument& operator=(const InputFileArgument&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool temporary_;
};

// A file the command writes.
class OutputFileArgument {
 public:
  // For "-", a new file in the private temporary directory.
  explicit OutputFileArgument(std::string_view argument);
  ~OutputFileArgument();
  OutputFileArgument(const OutputFileArgument&) = delete;
  OutputFileArgument& operator=(const OutputFileArgument&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Once the file is written whole: for "-", its bytes go to standard output.
  void Deliver() const;

 private:
  std::filesystem::path path_;
  bool temporary_;
};

}  // namespace kestravuna::cli
