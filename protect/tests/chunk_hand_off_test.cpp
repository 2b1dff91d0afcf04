// The hand-off between the encrypted protect's writer and its check: every byte arrives in
// order, the writer waits for a reader that is behind, and a reader that gives up never holds
// the writer up.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "protect/detail/chunk_hand_off.h"
#include "test_support/bytes.h"

namespace kestravuna {
namespace {

TEST(ChunkHandOffTest, EveryByteArrivesInOrderThroughABoundedQueue) {
  const test_support::Bytes sent = test_support::RandomBytes(1'000'000, 5);
  ChunkHandOff handOff(2);
  test_support::Bytes received;
  std::jthread reader([&] {
    HandOffStream stream(handOff);
    std::vector<std::uint8_t> buffer(777);  // not a divisor of the pieces
    for (std::int64_t got = 0; (got = stream.Read(buffer)) > 0;) {
      received.insert(received.end(), buffer.begin(), buffer.begin() + got);
    }
  });
  for (std::size_t at = 0; at < sent.size(); at += 4096) {
    handOff.Push(std::span(sent).subspan(at, std::min<std::size_t>(4096, sent.size() - at)));
  }
  handOff.Close();
  reader.join();
  EXPECT_EQ(received, sent);
}

TEST(ChunkHandOffTest, AReaderThatGaveUpNeverHoldsTheWriterUp) {
  ChunkHandOff handOff(1);
  std::jthread reader([&] {
    HandOffStream stream(handOff);
    std::vector<std::uint8_t> buffer(10);
    (void)stream.Read(buffer);
    handOff.Abandon();
  });
  const std::vector<std::uint8_t> piece(100, 'x');
  // Far more pieces than the queue holds: with the reader gone, each is dropped at once.
  for (int i = 0; i < 1000; ++i) handOff.Push(piece);
  handOff.Close();
}

}  // namespace
}  // namespace kestravuna
