#include "compress/zstd_stream.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <new>
#include <string>
#include <vector>

namespace kestravuna {

namespace {

// Raises the error of a failed zstd call: memory the library could not get is no damage of the
// data, and is reported as what it is.
[[noreturn]] void ThrowFailure(std::size_t code) {
  if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) throw std::bad_alloc();
  throw EZstdError(std::string("Die komprimierten Daten sind beschädigt (") +
                   ZSTD_getErrorName(code) + ").");
}

}  // namespace

struct ZstdEncoder::Context {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ~Context() { ZSTD_freeCCtx(context); }
};

ZstdEncoder::ZstdEncoder(ByteStream& destination, int level, int workers)
    : destination_(destination), context_(std::make_unique<Context>()) {
  if (context_->context == nullptr) throw std::bad_alloc();
  ZSTD_CCtx_setParameter(context_->context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context_->context, ZSTD_c_checksumFlag, 0);  // the seal authenticates
  // A library built without threads refuses the workers and compresses on this thread.
  ZSTD_CCtx_setParameter(context_->context, ZSTD_c_nbWorkers, workers);
  // Each worker's job buffers its input and output; the library's default for level 3 (8 MiB
  // jobs) takes about 100 MiB with two workers, 1 MiB jobs under half of that, for a container
  // under one percent larger.
  ZSTD_CCtx_setParameter(context_->context, ZSTD_c_jobSize, 1 << 20);
  output_.resize(ZSTD_CStreamOutSize());
}

ZstdEncoder::~ZstdEncoder() = default;

void ZstdEncoder::Drain(std::span<const std::uint8_t> data, bool last) {
  ZSTD_inBuffer input{data.data(), data.size(), 0};
  for (;;) {
    ZSTD_outBuffer output{output_.data(), output_.size(), 0};
    const std::size_t left = ZSTD_compressStream2(context_->context, &output, &input,
                                                  last ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(left)) ThrowFailure(left);
    if (output.pos > 0 && destination_.Write(std::span(output_).first(output.pos)) !=
                              static_cast<std::int64_t>(output.pos)) {
      throw EZstdOutputRefused();
    }
    // Done once the input is taken, and at the end once the frame is flushed whole.
    if (last ? left == 0 : input.pos == input.size) return;
  }
}

void ZstdEncoder::Write(std::span<const std::uint8_t> data) { Drain(data, false); }

void ZstdEncoder::Finish() { Drain({}, true); }

bool DecodeZstd(ByteStream& source,
                const std::function<void(std::span<const std::uint8_t>)>& sink) {
  struct DecoderContext {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    ~DecoderContext() { ZSTD_freeDCtx(context); }
  } decoder;
  if (decoder.context == nullptr) throw std::bad_alloc();
  // A frame may not ask for a larger window than a writer of ours uses (level 3: 2 MiB, and 8
  // MiB of long-distance matching at most), so a forged frame cannot claim gigabytes.
  ZSTD_DCtx_setParameter(decoder.context, ZSTD_d_windowLogMax, 23);
  std::vector<std::uint8_t> in(ZSTD_DStreamInSize());
  std::vector<std::uint8_t> out(ZSTD_DStreamOutSize());
  std::size_t pending = 1;  // what the frame still needs; 0 once it is whole
  for (;;) {
    const std::int64_t got = source.Read(in);
    if (got < 0) return false;
    if (got == 0) break;
    if (pending == 0) throw EZstdError("Hinter den komprimierten Daten folgen weitere Bytes.");
    ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
    while (input.pos < input.size) {
      if (pending == 0) throw EZstdError("Hinter den komprimierten Daten folgen weitere Bytes.");
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      pending = ZSTD_decompressStream(decoder.context, &output, &input);
      if (ZSTD_isError(pending)) ThrowFailure(pending);
      if (output.pos > 0) sink(std::span(out).first(output.pos));
    }
    // The decoder may hold output back while its input buffer is empty.
    while (pending != 0) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      ZSTD_inBuffer none{nullptr, 0, 0};
      pending = ZSTD_decompressStream(decoder.context, &output, &none);
      if (ZSTD_isError(pending)) ThrowFailure(pending);
      if (output.pos == 0) break;
      sink(std::span(out).first(output.pos));
    }
  }
  if (pending != 0) throw EZstdError("Die komprimierten Daten enden vor ihrem Ende.");
  return true;
}

}  // namespace kestravuna
