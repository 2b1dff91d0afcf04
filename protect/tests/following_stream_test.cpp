// The check of a compressed container reads the file behind its writer: it sees every byte
// in order, waits for bytes not yet written, and never reads what the writer has not
// announced, even when the file already holds more.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "protect/detail/following_stream.h"
#include "test_support/bytes.h"
#include "test_support/temp_folder.h"

namespace kestravuna {
namespace {

test_support::Bytes ReadAll(FollowingStream& stream) {
  test_support::Bytes read;
  std::vector<std::uint8_t> buffer(777);  // not a divisor of the pieces
  for (std::int64_t got = 0; (got = stream.Read(buffer)) > 0;) {
    read.insert(read.end(), buffer.begin(), buffer.begin() + got);
  }
  return read;
}

TEST(FollowingStreamTest, ReadsEveryByteInOrderBehindTheWriter) {
  const test_support::TempFolder folder;
  const auto path = folder.path() / "wachsend";
  const test_support::Bytes sent = test_support::RandomBytes(300'000, 9);
  WriteProgress progress;
  test_support::Bytes received;
  platform::File file = platform::File::Create(path);
  std::jthread reader([&] {
    FollowingStream stream(path, progress);
    received = ReadAll(stream);
  });
  for (std::size_t at = 0; at < sent.size(); at += 4096) {
    const auto piece = std::span(sent).subspan(at, std::min<std::size_t>(4096, sent.size() - at));
    file.Write(piece);
    progress.Advance(piece.size());
  }
  progress.Finish();
  reader.join();
  EXPECT_EQ(received, sent);
}

TEST(FollowingStreamTest, EndsWhereTheWriterFinishedThoughTheFileHoldsMore) {
  const test_support::TempFolder folder;
  const auto path = folder.path() / "laenger";
  const test_support::Bytes bytes = test_support::RandomBytes(10'000, 4);
  platform::File::Create(path).Write(bytes);
  WriteProgress progress;
  progress.Advance(6'000);
  progress.Finish();
  FollowingStream stream(path, progress);
  EXPECT_EQ(ReadAll(stream), test_support::Bytes(bytes.begin(), bytes.begin() + 6'000));
}

TEST(FollowingStreamTest, AWriterThatFinishesBeforeWritingEndsTheReadWithoutAFile) {
  const test_support::TempFolder folder;
  WriteProgress progress;
  progress.Finish();
  FollowingStream stream(folder.path() / "nie-angelegt", progress);
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(stream.Read(buffer), 0);
}

}  // namespace
}  // namespace kestravuna
